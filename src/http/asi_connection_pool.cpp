// ASIHTTPRequest's kept-alive connections: the records of the class-wide pool, which
// request uses which connection, expiry of idle ones, and the count of running streams
// behind the network activity indicator. Everything here runs under `connectionsLock`.
#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/http_read_stream.h"
#include "src/http/asi_class_state.h"
#include "src/http/asi_http_request.h"

using asi_detail::classState;

namespace {

// Looks the record up by pointer identity, not by its fields, so a separate record for the same
// server does not count; callers hold `connectionsLock`.
bool inPool(const std::shared_ptr<ASIConnectionRecord>& record) {
    const auto& pool = classState().persistentConnectionsPool;
    return std::find(pool.begin(), pool.end(), record) != pool.end();
}

// Erases by pointer identity with erase-remove; a record that is not in the pool leaves the pool
// unchanged.
void removeFromPool(const std::shared_ptr<ASIConnectionRecord>& record) {
    auto& pool = classState().persistentConnectionsPool;
    pool.erase(std::remove(pool.begin(), pool.end(), record), pool.end());
}

}  // namespace

void ASIHTTPRequest::expirePersistentConnections() {
    std::lock_guard lock(classState().connectionsLock);
    double now = platform::Clock::now();
    auto& pool = classState().persistentConnectionsPool;
    for (auto it = pool.begin(); it != pool.end();) {
        const auto& record = *it;
        // Only idle records whose expiry has passed are closed and dropped. A record in use, or
        // one whose expiry was reset by attachConnectionRecord, stays even if it is old.
        if (!record->request && record->expires && *record->expires <= now) {
            if (record->stream) record->stream->close();
            it = pool.erase(it);
        } else {
            ++it;
        }
    }
}

// Keeps the request's current record if it still fits, otherwise takes the first idle record for
// the same server, otherwise makes a new one. A reused record's previous stream goes out through
// `setAside`, so the caller decides what becomes of it.
void ASIHTTPRequest::attachConnectionRecord(const std::shared_ptr<platform::HTTPReadStream>& stream,
                                            std::shared_ptr<platform::HTTPReadStream>& setAside) {
    std::lock_guard lock(classState().connectionsLock);
    auto host = url_->host();
    const auto& scheme = url_->scheme();
    if (!host || !scheme || !shouldAttemptPersistentConnection_) {
        connectionInfo_.reset();
        return;
    }
    int port = url_->port().value_or(0);
    double now = platform::Clock::now();

    if (connectionInfo_) {
        auto& record = *connectionInfo_;
        bool sameServer = record.host == *host && record.scheme == *scheme && record.port == port;
        // A record still in use by this request (a restart) has no expiry yet.
        bool expired = record.expires && *record.expires <= now;
        if (expired) removeFromPool(connectionInfo_);
        // A request that waited (for credentials) may find its connection taken by another.
        bool takenByAnother = record.request && record.request != requestID_;
        // The pool check catches a record that was dropped while this request waited, for example
        // by releaseConnectionRecord(true) or by expiry.
        if (!sameServer || expired || takenByAnother || !inPool(connectionInfo_)) {
            // The claim is cleared only if it is this request's, so another request's hold on the
            // connection survives.
            if (record.request == requestID_) record.request.reset();
            connectionInfo_.reset();
        }
    }
    if (!connectionInfo_) {
        for (const auto& record : classState().persistentConnectionsPool) {
            if (!record->request && record->host == *host && record->scheme == *scheme && record->port == port) {
                connectionInfo_ = record;
                break;
            }
        }
    }
    if (connectionInfo_) {
        setAside = std::move(connectionInfo_->stream);
    } else {
        auto record = std::make_shared<ASIConnectionRecord>();
        // Pre-increment from 0 makes the first id 1. The stream carries this id, which ties later
        // streams to the record.
        record->id = ++classState().nextConnectionNumberToCreate;
        record->host = *host;
        record->port = port;
        record->scheme = *scheme;
        classState().persistentConnectionsPool.push_back(record);
        connectionInfo_ = std::move(record);
    }
    // The id is given once, from 1 upward. A restart keeps it, which is how the takenByAnother
    // check recognises the request's own record.
    if (!requestID_) requestID_ = ++classState().nextRequestID;
    connectionInfo_->request = requestID_;
    connectionInfo_->stream = stream;
    // Clearing the expiry while the record is in use keeps expirePersistentConnections from
    // closing it.
    connectionInfo_->expires.reset();
    stream->setShouldAttemptPersistentConnection(true);
    stream->setStreamID(connectionInfo_->id);
}

// Leaves `connectionInfo_` set. The recursive `connectionsLock` lets retryUsingNewConnection call
// this while already holding it.
void ASIHTTPRequest::releaseConnectionRecord(bool leavePool) {
    std::lock_guard lock(classState().connectionsLock);
    if (!connectionInfo_) return;
    if (connectionInfo_->request == requestID_) connectionInfo_->request.reset();
    if (leavePool) removeFromPool(connectionInfo_);
}

bool ASIHTTPRequest::retryUsingNewConnection() {
    // Only one retry per request. The first call sets `retryCount_` to 1, and any later call
    // answers false.
    if (retryCount_ != 0) return false;
    {
        std::lock_guard lock(classState().connectionsLock);
        // Dropping the record from the pool makes the restart's attachConnectionRecord find
        // another idle record or make a new one.
        releaseConnectionRecord(true);
        connectionInfo_.reset();
    }
    retryCount_ = 1;
    startRequest();
    return true;
}

// --- running streams -------------------------------------------------------------------------

void ASIHTTPRequest::scheduleReadStream() {
    // The scheduled flag keeps `runningRequestCount` to one increment per scheduling.
    // unscheduleReadStream and destroyReadStream each undo it once.
    if (!readStream_ || readStreamIsScheduled_) return;
    {
        std::lock_guard lock(classState().connectionsLock);
        ++classState().runningRequestCount;
        // Every increment notifies the indicator, but a decrement notifies only when the count
        // reaches 0.
        if (classState().shouldUpdateNetworkActivityIndicator) networkActivityChanged();
    }
    lastActivityTime_ = platform::Date::now();
    readStream_->scheduleInRunLoop(*runLoop_, runLoopMode_);
    readStreamIsScheduled_ = true;
}

void ASIHTTPRequest::unscheduleReadStream() {
    if (!readStream_ || !readStreamIsScheduled_) return;
    {
        std::lock_guard lock(classState().connectionsLock);
        if (--classState().runningRequestCount == 0 && classState().shouldUpdateNetworkActivityIndicator)
            networkActivityChanged();
    }
    // Off the run loop's thread the count still drops and the flag clears, but the stream stays in
    // its run loop.
    if (runLoop_ && runLoop_->isCurrent()) readStream_->unscheduleFromRunLoop(*runLoop_, runLoopMode_);
    readStreamIsScheduled_ = false;
}

void ASIHTTPRequest::destroyReadStream() {
    if (!readStream_) return;
    if (readStreamIsScheduled_) {
        std::lock_guard lock(classState().connectionsLock);
        if (--classState().runningRequestCount == 0 && classState().shouldUpdateNetworkActivityIndicator)
            networkActivityChanged();
        readStreamIsScheduled_ = false;
    }
    if (!runLoop_ || !runLoop_->isCurrent()) {
        // From another thread (a cancel) only close() is safe; it ends every event.
        readStream_->close();
    } else {
        // Detaching the client first stops any further stream events from reaching this request,
        // including from a stream that is kept open.
        readStream_->setClient(nullptr);
        // A finished stream whose connection may carry the next request stays open (its
        // record holds it); any other is closed, so its connection is never taken over.
        if (!(connectionCanBeReused_ && downloadComplete_)) {
            readStream_->unscheduleFromRunLoop(*runLoop_, runLoopMode_);
            readStream_->close();
        }
    }
    readStream_.reset();
}
