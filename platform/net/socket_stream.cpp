/*
 * Implements the shared core behind a pair of socket stream halves, and the thin halves that
 * forward to it. Each half holds the core by shared pointer, and the core holds raw pointers back
 * to the halves, cleared when a half closes or is destroyed. Transport callbacks reach the core
 * through weak pointers and fill two buffers, each capped at kMaxBuffered: incoming bytes with a
 * read offset, and outgoing bytes. deliver turns the core's state into stream events, and post
 * queues a later deliver on the single run loop, in the union of both halves' modes. Scheduling
 * must happen on that loop's thread.
 */
#include "platform/net/socket_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/exception.h"
#include "platform/net/detail/socket_core.h"
#include "platform/net/stream_errors.h"

namespace platform {

namespace net_detail {
namespace {
// This is the cap for each direction, 262144 bytes. Read interest stops once this much unread
// input is held, writes are accepted only up to it, and the writer hears of room again once output
// drains below half of it (131072).
constexpr std::size_t kMaxBuffered = 256 * 1024;
}

SocketCore::SocketCore(std::string host, int port) : host_(std::move(host)), port_(port) {}

// The transport handlers hold only weak pointers, so callbacks that arrive after the core is gone
// do nothing.
SocketCore::~SocketCore() {
    if (transport_) transport_->close();
}

// Each side opens once. Whichever side opens first starts the connection, and the posted pass
// delivers events the state already calls for.
void SocketCore::open(bool inputSide) {
    Side& side = inputSide ? inSide_ : outSide_;
    if (side.opened) return;
    side.opened = true;
    if (!transport_) startConnecting();
    post();
}

// weak_from_this needs the core to be owned by a shared_ptr, which getStreamsToHostNamed
// guarantees. The handlers hold weak pointers, so the transport never keeps the core alive.
// Rescheduling before open attaches the transport to a loop already chosen.
void SocketCore::startConnecting() {
    Endpoint endpoint;
    endpoint.host = host_;
    endpoint.port = port_;
    transport_ = Transport::create(std::move(endpoint));
    std::weak_ptr<SocketCore> weak = weak_from_this();
    Transport::Handler h;
    h.opened = [weak] {
        if (auto s = weak.lock()) s->onOpened();
    };
    h.failed = [weak](const Error& e) {
        if (auto s = weak.lock()) s->onFailed(e);
    };
    h.readable = [weak] {
        if (auto s = weak.lock()) s->onReadable();
    };
    h.writable = [weak] {
        if (auto s = weak.lock()) s->onWritable();
    };
    transport_->setHandler(std::move(h));
    reschedule();
    transport_->open();
}

// Clearing the half's pointer stops deliver from sending it events. The transport closes only when
// every half that exists is closed: if only an input half was made, closing it closes the
// connection.
void SocketCore::close(bool inputSide) {
    Side& side = inputSide ? inSide_ : outSide_;
    side.closed = true;
    if (inputSide)
        input = nullptr;
    else
        output = nullptr;
    if ((inSide_.closed || !input) && (outSide_.closed || !output) && transport_) {
        transport_->close();
        connected_ = false;
    }
}

// Pending output is dropped and both halves are marked closed and detached, so neither receives
// further events.
void SocketCore::reset() {
    out_.clear();
    if (transport_) transport_->reset();
    connected_ = false;
    inSide_.closed = outSide_.closed = true;
    input = nullptr;
    output = nullptr;
}

std::size_t SocketCore::unsentByteCount() const {
    return out_.size() + (transport_ ? transport_->unsentByteCount() : 0);
}

// Every scheduling call must be made from the same loop. Adding a mode twice keeps one entry, and
// the post delivers events that became due before the half was scheduled.
void SocketCore::schedule(bool inputSide, RunLoop& loop, const std::string& mode) {
    assertThat(loop.isCurrent(), "socket streams are scheduled on the loop's own thread");
    auto handle = LoopHandle::current();
    if (loop_ && loop_ != handle) assertFailure("both socket streams go on one run loop");
    loop_ = handle;
    Side& side = inputSide ? inSide_ : outSide_;
    if (std::find(side.modes.begin(), side.modes.end(), mode) == side.modes.end()) side.modes.push_back(mode);
    reschedule();
    post();
}

void SocketCore::unschedule(bool inputSide, const std::string& mode) {
    Side& side = inputSide ? inSide_ : outSide_;
    side.modes.erase(std::remove(side.modes.begin(), side.modes.end(), mode), side.modes.end());
    reschedule();
}

// The transport follows the union of both halves' modes. With no modes or no loop it is
// unscheduled.
void SocketCore::reschedule() {
    std::vector<std::string> modes = inSide_.modes;
    for (const auto& m : outSide_.modes)
        if (std::find(modes.begin(), modes.end(), m) == modes.end()) modes.push_back(m);
    if (!transport_) return;
    if (modes.empty() || !loop_)
        transport_->unschedule();
    else
        transport_->schedule(loop_, modes);
}

// The first call to arrive wins. If TCP is not up yet, the settings wait, and onOpened starts TLS
// once it connects.
void SocketCore::setSSLSettings(const SSLSettings& settings) {
    if (tlsStarted_) return;  // the other half asked too
    pendingTLS_ = settings;
    if (tcpUp_ && !failed_) beginTLS();
}

void SocketCore::beginTLS() {
    // Bytes that came in the clear before the switch are not part of the secured stream
    // (a peer could slip in a forged reply ahead of the handshake): they are dropped.
    in_.clear();
    inStart_ = 0;
    tlsStarted_ = true;
    handshaking_ = true;
    TLSOptions options;
    options.validatesCertificateChain = pendingTLS_->validatesCertificateChain;
    // Without a peerName, the host given to getStreamsToHostNamed is checked against the
    // certificate.
    options.peerName = pendingTLS_->peerName.value_or(host_);
    transport_->startTLS(options);
}

// The transport reports open twice when TLS is used: once when TCP connects, and again when the
// handshake ends. When TLS was requested before connecting, connected_ stays false until the
// handshake is done, so OpenCompleted arrives only once the connection is secure.
void SocketCore::onOpened() {
    if (!tcpUp_) {
        tcpUp_ = true;
        if (pendingTLS_ && !tlsStarted_) return beginTLS();  // TLS asked for before the connection was up
        connected_ = true;
    } else if (handshaking_) {
        handshaking_ = false;  // the upgrade is done: what was written meanwhile goes now
        connected_ = true;
        flush();
    }
    updateInterest();
    deliver();
}

void SocketCore::onFailed(const Error& e) {
    failed_ = true;
    // Only the first error is kept; later failures leave it as it was.
    if (!error_.isSet()) error_ = e;
    deliver();
}

void SocketCore::onReadable() {
    if (!failed_) takeInput();
    updateInterest();
    deliver();
}

// Reads in 64 KiB chunks until the socket would block, reaches EOF or fails, or until unread input
// reaches the cap. The cap is checked before each chunk, so the buffer can pass it by up to one
// chunk: 200 KiB unread plus a 64 KiB read gives 264 KiB.
void SocketCore::takeInput() {
    std::uint8_t buffer[64 * 1024];
    while (!eof_ && in_.size() - inStart_ < kMaxBuffered) {
        IOResult r = transport_->read(buffer, sizeof buffer);
        if (r.kind == IOResult::Kind::Data) {
            in_.insert(in_.end(), buffer, buffer + r.bytes);
            continue;
        }
        if (r.wouldBlock()) break;
        if (r.kind == IOResult::Kind::Eof) {
            eof_ = true;
        } else {
            failed_ = true;
            if (!error_.isSet()) error_ = r.error;
            break;
        }
    }
}

void SocketCore::onWritable() {
    flush();
    deliver();
}

// Nothing is sent before the connection is up or while a TLS handshake is running, so writes made
// during an upgrade stay in out_ until onOpened flushes them. Partial writes drop only the bytes
// that were taken.
void SocketCore::flush() {
    if (!connected_ || handshaking_ || failed_ || !transport_) return;
    while (!out_.empty()) {
        IOResult r = transport_->write(reinterpret_cast<const std::uint8_t*>(out_.data()), out_.size());
        if (r.kind == IOResult::Kind::Data) {
            out_.erase(0, r.bytes);
            continue;
        }
        if (r.wouldBlock()) break;
        failed_ = true;
        // A write failure that carries no error of its own is reported as EPIPE.
        error_ = r.kind == IOResult::Kind::Failed ? r.error : posixError(EPIPE);
        // A peer that refuses and hangs up sends its reply before the reset that fails
        // this write: what it said is read now, while the socket still holds it, and
        // offered ahead of the error, which both halves hear on the next pass.
        takeInput();
        post();
        break;
    }
    // Hysteresis: after the buffer filled, room is signalled only once it is below half, so a
    // writer is not woken for every small drain.
    if (outputFull_ && out_.size() < kMaxBuffered / 2) {
        outputFull_ = false;
        spaceSignalPending_ = true;
    }
    updateInterest();
}

// Reading pauses while the input buffer is full, and write interest is requested only when output
// is waiting.
void SocketCore::updateInterest() {
    if (!transport_ || !transport_->isReady()) return;
    bool read = connected_ && !eof_ && !failed_ && in_.size() - inStart_ < kMaxBuffered;
    bool write = connected_ && !failed_ && !handshaking_ && !out_.empty();
    transport_->setInterest(read, write);
}

// Checks run in priority order: closed, then not open, then error, then end. AtEnd is reported
// only once every buffered byte has been read after EOF.
StreamStatus SocketCore::status(bool inputSide) const {
    const Side& side = inputSide ? inSide_ : outSide_;
    if (side.closed) return StreamStatus::Closed;
    if (!side.opened) return StreamStatus::NotOpen;
    if (failed_) return StreamStatus::Error;
    if (inputSide && eof_ && in_.size() == inStart_) return StreamStatus::AtEnd;
    return connected_ ? StreamStatus::Open : StreamStatus::Opening;
}

// With nothing buffered, this returns 0, or -1 after a failure. When the buffer had been full,
// read interest was off, so it is turned back on, and input the transport already holds is pulled
// by a posted pass, since no readable callback may come for it.
long SocketCore::read(std::uint8_t* buffer, std::size_t length) {
    std::size_t available = in_.size() - inStart_;
    if (available == 0) return failed_ ? -1 : 0;
    bool wasFull = available >= kMaxBuffered;
    std::size_t n = std::min(length, available);
    std::memcpy(buffer, in_.data() + inStart_, n);
    inStart_ += n;
    if (inStart_ == in_.size()) {
        in_.clear();
        inStart_ = 0;
    }
    if (wasFull) {
        updateInterest();
        if (transport_ && transport_->bufferedInput() > 0) post();
    }
    // Draining the last byte after EOF queues the pass that sends EndEncountered.
    if (eof_ && in_.empty()) post();
    return long(n);
}

// Returns -1 after a failure or once the output half is closed. Otherwise it accepts up to the
// remaining room, possibly 0: with 250 KiB queued, a 10 KiB write takes 6144 bytes. If the flush
// that follows fails, -1 is returned even though the bytes were queued.
long SocketCore::write(const std::uint8_t* buffer, std::size_t length) {
    if (failed_ || outSide_.closed) return -1;
    std::size_t room = out_.size() < kMaxBuffered ? kMaxBuffered - out_.size() : 0;
    std::size_t n = std::min(length, room);
    out_.append(reinterpret_cast<const char*>(buffer), n);
    // Full, whether the write was cut or just fitted: the writer hears when there is room
    // again (a piece the size of the buffer written into an empty one fills it exactly).
    if (out_.size() >= kMaxBuffered) outputFull_ = true;
    flush();
    return failed_ ? -1 : long(n);
}

bool SocketCore::hasSpaceAvailable() const {
    return connected_ && !failed_ && !outSide_.closed && out_.size() < kMaxBuffered;
}

// At most one pass is pending at a time, and nothing is posted without a loop or a mode. The pass
// first pulls any input the transport already holds, then delivers.
void SocketCore::post() {
    if (posted_ || !loop_) return;
    std::vector<std::string> modes = inSide_.modes;
    for (const auto& m : outSide_.modes)
        if (std::find(modes.begin(), modes.end(), m) == modes.end()) modes.push_back(m);
    if (modes.empty()) return;
    std::weak_ptr<SocketCore> weak = weak_from_this();
    posted_ = loop_->post(
        [weak] {
            if (auto s = weak.lock()) {
                s->posted_ = false;
                if (s->transport_ && s->transport_->bufferedInput() > 0) s->onReadable();
                s->deliver();
            }
        },
        modes);
}

// Reentrant calls, from a delegate acting inside an event, are deferred to a posted pass. The self
// reference keeps the core alive while delegates run, even if they release both halves, and the
// Reset guard clears the flag on every exit, including the early return.
void SocketCore::deliver() {
    if (delivering_) return post();
    auto self = shared_from_this();
    delivering_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{delivering_};

    // Input received before a failure is offered first; the error waits while the reader
    // is still taking it (and comes once it has all been read, or the reader stops).
    bool stillReading = false;
    // A half that is not open, is closed or has no modes receives no events.
    if (input && inSide_.opened && !inSide_.closed && !inSide_.modes.empty()) {
        if (connected_ && !failed_ && !inSide_.openSent) {
            inSide_.openSent = true;
            input->deliver(StreamEvent::OpenCompleted);
        }
        // The input pointer is checked again after each event, because a delegate that closes the
        // half clears it.
        if (input && hasBytesAvailable()) {
            std::size_t before = in_.size() - inStart_;
            input->deliver(StreamEvent::HasBytesAvailable);
            std::size_t after = in_.size() - inStart_;
            // The reader took some but not all of the input, so another pass offers the rest. For
            // example, with 1000 bytes buffered and 400 read, 600 remain and the error waits. A
            // reader that takes nothing, or everything, ends the wait.
            stillReading = after > 0 && after < before;
            if (stillReading) post();
        }
        if (input && failed_ && !stillReading && !inSide_.errorSent) {
            inSide_.errorSent = true;
            input->deliver(StreamEvent::ErrorOccurred);
        } else if (input && !failed_ && eof_ && !hasBytesAvailable() && !inSide_.endSent) {
            inSide_.endSent = true;
            input->deliver(StreamEvent::EndEncountered);
        }
    }
    if (output && outSide_.opened && !outSide_.closed && !outSide_.modes.empty()) {
        if (failed_) {
            // The output half's error also waits until the reader has finished with the buffered
            // input, so both halves hear the failure after it.
            if (stillReading) return;
            if (!outSide_.errorSent) {
                outSide_.errorSent = true;
                output->deliver(StreamEvent::ErrorOccurred);
            }
        } else if (connected_) {
            if (!outSide_.openSent) {
                outSide_.openSent = true;
                // Sending OpenCompleted arms the first HasSpaceAvailable.
                spaceSignalPending_ = true;
                output->deliver(StreamEvent::OpenCompleted);
            }
            // HasSpaceAvailable is sent only when armed, either at open or after the buffer has
            // drained below half, not on every pass.
            if (output && spaceSignalPending_ && hasSpaceAvailable()) {
                spaceSignalPending_ = false;
                output->deliver(StreamEvent::HasSpaceAvailable);
            }
        }
    }
}

}  // namespace net_detail

// --- the halves --------------------------------------------------------------------------

void SocketStream::getStreamsToHostNamed(const std::string& host, int port, std::shared_ptr<SocketInputStream>* input,
                                         std::shared_ptr<SocketOutputStream>* output) {
    // make_shared is required because the core uses weak_from_this and shared_from_this. The raw
    // back-pointers stay valid because each half's destructor closes its side, and that close
    // clears them.
    auto core = std::make_shared<net_detail::SocketCore>(host, port);
    if (input) {
        *input = std::make_shared<SocketInputStream>(core);
        core->input = input->get();
    }
    if (output) {
        *output = std::make_shared<SocketOutputStream>(core);
        core->output = output->get();
    }
}

// Closing here detaches this half from the core before the half is freed.
SocketInputStream::~SocketInputStream() { core_->close(true); }
void SocketInputStream::open() { core_->open(true); }
void SocketInputStream::close() { core_->close(true); }
StreamStatus SocketInputStream::streamStatus() const { return core_->status(true); }
Error SocketInputStream::streamError() const { return core_->error(); }
long SocketInputStream::read(std::uint8_t* buffer, std::size_t length) { return core_->read(buffer, length); }
bool SocketInputStream::hasBytesAvailable() const { return core_->hasBytesAvailable(); }
void SocketInputStream::scheduleInRunLoop(RunLoop& loop, const std::string& mode) { core_->schedule(true, loop, mode); }
// The loop argument is not used: the core has only one loop, and the mode is removed from that.
void SocketInputStream::removeFromRunLoop(RunLoop&, const std::string& mode) { core_->unschedule(true, mode); }
void SocketInputStream::setSSLSettings(const SSLSettings& settings) { core_->setSSLSettings(settings); }
bool SocketInputStream::isSecure() const { return core_->isSecure(); }

SocketOutputStream::~SocketOutputStream() { core_->close(false); }
void SocketOutputStream::open() { core_->open(false); }
void SocketOutputStream::close() { core_->close(false); }
// This affects both halves, not only the output half.
void SocketOutputStream::closeWithReset() { core_->reset(); }
std::size_t SocketOutputStream::unsentByteCount() const { return core_->unsentByteCount(); }
StreamStatus SocketOutputStream::streamStatus() const { return core_->status(false); }
Error SocketOutputStream::streamError() const { return core_->error(); }
long SocketOutputStream::write(const std::uint8_t* buffer, std::size_t length) { return core_->write(buffer, length); }
bool SocketOutputStream::hasSpaceAvailable() const { return core_->hasSpaceAvailable(); }
void SocketOutputStream::scheduleInRunLoop(RunLoop& loop, const std::string& mode) { core_->schedule(false, loop, mode); }
void SocketOutputStream::removeFromRunLoop(RunLoop&, const std::string& mode) { core_->unschedule(false, mode); }
void SocketOutputStream::setSSLSettings(const SSLSettings& settings) { core_->setSSLSettings(settings); }
bool SocketOutputStream::isSecure() const { return core_->isSecure(); }

}  // namespace platform
