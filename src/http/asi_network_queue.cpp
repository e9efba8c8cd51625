/*
 * Runs a batch of requests. addOperation checks that each operation is a request and counts it. It
 * adds the request's expected sizes to the totals, after queueing a HEAD request first for a
 * suspended GET when accurate progress is on, and sets the queue as the request's reporting target
 * before the base queue takes it. Start, header, finish and fail reports from the requests go to
 * the delegate through the chosen selectors, and finish and fail count down to the queue-finished
 * selector. Byte reports update atomic counters and give each progress delegate a ratio, and
 * cancelAllOperations zeroes those counters before it cancels, which is why addSigned clamps at
 * zero.
 */
#include "src/http/asi_network_queue.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"

namespace {

// HEAD requests go before everything else (the platform's "very high" is 8).
constexpr auto kHEADRequestPriority = static_cast<platform::Operation::QueuePriority>(10);

// Totals never go below zero: a request taking back bytes after the counters were
// zeroed (a cancel) must not wrap the total round to an enormous number. Atomic, since a
// request may be added on another thread while the main thread hears of others.
std::uint64_t addSigned(std::atomic<std::uint64_t>& total, std::int64_t amount) {
    std::uint64_t before = total.load();
    std::uint64_t after;
    // When another thread changed the total first, compare_exchange_weak reloads `before` and the
    // new value is worked out again. Example: before 100 and amount -30 give 70, while before 100
    // and amount -150 give 0 rather than wrapping round.
    do {
        after = amount < 0 && std::uint64_t(-amount) > before ? 0 : std::uint64_t(std::int64_t(before) + amount);
    } while (!total.compare_exchange_weak(before, after));
    // The value stored is returned, and the byte reports pass it on as the amount so far.
    return after;
}

// Example: 250 bytes of 1000 gives 0.25. The division is done in double and then narrowed to
// float.
void deliverProgress(const std::shared_ptr<ASIProgressDelegate>& delegate, std::uint64_t soFar, std::uint64_t total) {
    // A delegate that has expired or was never set gets no progress.
    if (!delegate) return;
    // Nothing to do is all done: a zero total reads as complete, never as NaN.
    delegate->setProgress(total == 0 ? 1.0f : float(double(soFar) / double(total)));
}

}  // namespace

// The queue is suspended from the start, so requests can be added and their sizes learnt before
// anything runs. go() lets them run.
ASINetworkQueue::ASINetworkQueue() : platform::OperationQueue(kMaxConcurrentRequests) { setSuspended(true); }

ASINetworkQueue::~ASINetworkQueue() {
    // This is read once, before the loop, and whether the queue was still suspended decides
    // whether its requests are cancelled.
    bool neverRun = isSuspended();
    for (const auto& operation : operations()) {
        auto request = asRequest(operation);
        if (!request) continue;
        // The request's queue is cleared first, so the request no longer holds this queue as the
        // one it reports to.
        request->setQueue({});
        // The base queue resumes to wait for what it holds; requests the caller never let
        // run are cancelled instead of being sent now.
        if (neverRun) request->cancel();
    }
}

std::shared_ptr<ASINetworkQueue> ASINetworkQueue::queue() { return std::make_shared<ASINetworkQueue>(); }

// Returns null for any operation that is not a request. addOperation rejects such an operation,
// and the other callers skip it.
std::shared_ptr<ASIHTTPRequest> ASINetworkQueue::asRequest(const std::shared_ptr<platform::Operation>& operation) {
    return std::dynamic_pointer_cast<ASIHTTPRequest>(operation);
}

void ASINetworkQueue::go() { setSuspended(false); }

void ASINetworkQueue::addOperation(std::shared_ptr<platform::Operation> operation) {
    auto request = asRequest(operation);
    // The exception is thrown before the count rises, so a rejected operation leaves
    // requestsCount_ and the totals unchanged.
    if (!request)
        throw platform::Exception("AttemptToAddInvalidRequest",
                                  "Attempted to add an object that was not an ASIHTTPRequest to an ASINetworkQueue");
    // requestFinished and requestFailed count this down again, and the queue-finished selector
    // fires when the count returns to zero.
    ++requestsCount_;
    auto self = shared_from_this();

    if (showAccurateProgress_) {
        // The body is built now so that postLength below gives its real size.
        request->buildPostBody();
        // Sizes can be learnt first only while nothing runs yet.
        if (request->requestMethod() == "GET" && isSuspended()) {
            // The HEAD request is queued at top priority and the GET depends on it, so the GET
            // cannot start before the HEAD has run.
            auto head = request->HEADRequest();
            addHEADOperation(head);
            request->addDependency(head);
            // The download delegate is set back to 0 once, and the flag is cleared so it is not
            // reset again for this request.
            if (request->shouldResetDownloadProgress()) {
                resetProgressDelegate(request->downloadProgressDelegate());
                request->setShouldResetDownloadProgress(false);
            }
        }
        requestIncrementUploadSizeBy(request, std::int64_t(request->postLength()));
    } else {
        // Without accurate progress each request adds 1 to both totals, so three requests give
        // totals of 3 and the counters measure requests rather than bytes.
        requestIncrementDownloadSizeBy(request, 1);
        requestIncrementUploadSizeBy(request, 1);
    }
    // The upload delegate is reset in both modes, unlike the download one.
    if (request->shouldResetUploadProgress()) {
        resetProgressDelegate(request->uploadProgressDelegate());
        request->setShouldResetUploadProgress(false);
    }
    request->setShowAccurateProgress(showAccurateProgress_);
    // The queue becomes the target the request reports to, and this is set before the base queue
    // can start the request.
    request->setQueue(platform::pointerCast<ASIHTTPRequestDelegate>(self));
    platform::OperationQueue::addOperation(std::move(request));
}

void ASINetworkQueue::addHEADOperation(std::shared_ptr<platform::Operation> operation) {
    auto request = asRequest(operation);
    // Unlike addOperation, this drops a non-request silently, and a HEAD request adds nothing to
    // requestsCount_ or to the totals.
    if (!request) return;
    request->setRequestMethod("HEAD");
    request->setQueuePriority(kHEADRequestPriority);
    request->setShowAccurateProgress(true);
    request->setQueue(platform::pointerCast<ASIHTTPRequestDelegate>(shared_from_this()));
    platform::OperationQueue::addOperation(std::move(request));
}

void ASINetworkQueue::cancelAllOperations() {
    // The counters are zeroed before the cancel, so bytes that cancelled requests take back land
    // on zero and addSigned clamps them there.
    bytesUploadedSoFar_ = 0;
    totalBytesToUpload_ = 0;
    bytesDownloadedSoFar_ = 0;
    totalBytesToDownload_ = 0;
    platform::OperationQueue::cancelAllOperations();
}

void ASINetworkQueue::reset() {
    // reset cancels first, then drops every callback target, and suspends last, so requests added
    // afterwards wait for go().
    cancelAllOperations();
    delegate_.reset();
    uploadProgressDelegate_.reset();
    downloadProgressDelegate_.reset();
    requestDidStartSelector_ = {};
    requestDidReceiveResponseHeadersSelector_ = {};
    requestDidFinishSelector_ = {};
    requestDidFailSelector_ = {};
    queueDidFinishSelector_ = {};
    setSuspended(true);
}

std::shared_ptr<ASINetworkQueue> ASINetworkQueue::copyWithZone() const {
    // queue() gives a fresh, suspended queue with zeroed counters and no requests. The header
    // selector is left unset.
    auto copy = queue();
    copy->delegate_ = delegate_;
    copy->requestDidStartSelector_ = requestDidStartSelector_;
    copy->requestDidFinishSelector_ = requestDidFinishSelector_;
    copy->requestDidFailSelector_ = requestDidFailSelector_;
    copy->queueDidFinishSelector_ = queueDidFinishSelector_;
    copy->uploadProgressDelegate_ = uploadProgressDelegate_;
    copy->downloadProgressDelegate_ = downloadProgressDelegate_;
    copy->shouldCancelAllRequestsOnFailure_ = shouldCancelAllRequestsOnFailure_;
    copy->showAccurateProgress_ = showAccurateProgress_;
    copy->userInfo_ = userInfo_;
    return copy;
}

// --- progress delegates ------------------------------------------------------------------------

void ASINetworkQueue::resetProgressDelegate(const std::weak_ptr<ASIProgressDelegate>& delegate) {
    // Nothing is done when the delegate is already gone. The task below holds the delegate weakly
    // and looks again when it runs, so a delegate destroyed in the meantime is skipped.
    if (delegate.expired()) return;
    auto reset = [delegate] {
        if (auto d = delegate.lock()) d->setProgress(0.0f);
    };
    // Never waited for: a thread adding requests while the main thread waits on it would
    // otherwise wait for ever.
    if (platform::RunLoop::isMainThread())
        reset();
    else
        platform::RunLoop::main().post(std::move(reset));
}

void ASINetworkQueue::setUploadProgressDelegate(std::weak_ptr<ASIProgressDelegate> delegate) {
    // The delegate is stored before the reset, so the delegate that is reset is the one now held.
    uploadProgressDelegate_ = std::move(delegate);
    resetProgressDelegate(uploadProgressDelegate_);
}

void ASINetworkQueue::setDownloadProgressDelegate(std::weak_ptr<ASIProgressDelegate> delegate) {
    downloadProgressDelegate_ = std::move(delegate);
    resetProgressDelegate(downloadProgressDelegate_);
}

// --- request callbacks -------------------------------------------------------------------------

void ASINetworkQueue::performOnDelegate(const ASIRequestSelector& selector, const std::shared_ptr<ASIHTTPRequest>& request) {
    // An empty selector or a delegate that is gone makes the report a no-op.
    if (!selector) return;
    if (auto d = delegate_.lock()) selector.perform(*d, request);
}

void ASINetworkQueue::requestStarted(const std::shared_ptr<ASIHTTPRequest>& request) {
    performOnDelegate(requestDidStartSelector_, request);
}

void ASINetworkQueue::requestReceivedResponseHeaders(const std::shared_ptr<ASIHTTPRequest>& request) {
    performOnDelegate(requestDidReceiveResponseHeadersSelector_, request);
}

void ASINetworkQueue::requestEnded(int requestsLeft) {
    // Only the report that brings the count to exactly zero fires the queue-finished selector, and
    // only when one is set.
    if (requestsLeft != 0 || !queueDidFinishSelector_) return;
    if (auto d = delegate_.lock()) queueDidFinishSelector_.perform(*d, shared_from_this());
}

void ASINetworkQueue::requestFinished(const std::shared_ptr<ASIHTTPRequest>& request) {
    // This keeps the queue alive while the delegate runs, even if the delegate's callback drops
    // its own reference to the queue.
    auto keep = shared_from_this();
    // The count is taken down before the delegate hears, so the delegate's callback already sees
    // the lower count. The queue-finished call comes after this request's own callback.
    int left = --requestsCount_;
    performOnDelegate(requestDidFinishSelector_, request);
    requestEnded(left);
}

void ASINetworkQueue::requestFailed(const std::shared_ptr<ASIHTTPRequest>& request) {
    auto keep = shared_from_this();
    int left = --requestsCount_;
    performOnDelegate(requestDidFailSelector_, request);
    requestEnded(left);
    // When the count has reached zero, nothing is left to cancel.
    if (shouldCancelAllRequestsOnFailure_ && left > 0) {
        // On the next turn of the main loop: this report may come from inside a request's
        // own cancel, under its lock, and cancelling the others from there would take their
        // locks in the opposite order to the network thread.
        std::weak_ptr<ASINetworkQueue> weak = keep;
        // The queue is held weakly, so the posted task does not keep it alive. If the queue is
        // gone by the time the task runs, nothing happens.
        platform::RunLoop::main().post([weak] {
            if (auto queue = weak.lock()) queue->cancelAllOperations();
        });
    }
}

void ASINetworkQueue::authenticationNeededForRequest(const std::shared_ptr<ASIHTTPRequest>& request) {
    // The call is forwarded only to a delegate that reports implementing it; otherwise nothing
    // happens here.
    auto d = delegate_.lock();
    if (d && d->implementsAuthenticationNeededForRequest()) d->authenticationNeededForRequest(request);
}

void ASINetworkQueue::proxyAuthenticationNeededForRequest(const std::shared_ptr<ASIHTTPRequest>& request) {
    auto d = delegate_.lock();
    if (d && d->implementsProxyAuthenticationNeededForRequest()) d->proxyAuthenticationNeededForRequest(request);
}

bool ASINetworkQueue::implementsAuthenticationNeededForRequest() const {
    auto d = delegate_.lock();
    return d && d->implementsAuthenticationNeededForRequest();
}

bool ASINetworkQueue::implementsProxyAuthenticationNeededForRequest() const {
    auto d = delegate_.lock();
    return d && d->implementsProxyAuthenticationNeededForRequest();
}

// --- progress callbacks ------------------------------------------------------------------------

void ASINetworkQueue::requestIncrementUploadSizeBy(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t bytes) {
    // The request argument is unused, because all requests share one total. A negative amount
    // takes bytes back, and the total never goes below zero.
    addSigned(totalBytesToUpload_, bytes);
}

void ASINetworkQueue::requestIncrementDownloadSizeBy(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t bytes) {
    addSigned(totalBytesToDownload_, bytes);
}

void ASINetworkQueue::requestDidSendBytes(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t bytes) {
    // The progress is the sum over every request of the queue, not this request's share. The total
    // is read as it stands when the report arrives.
    std::uint64_t soFar = addSigned(bytesUploadedSoFar_, bytes);
    deliverProgress(uploadProgressDelegate_.lock(), soFar, totalBytesToUpload_);
}

void ASINetworkQueue::requestDidReceiveBytes(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t bytes) {
    // This mirrors uploads, using the download counters and delegate.
    std::uint64_t soFar = addSigned(bytesDownloadedSoFar_, bytes);
    deliverProgress(downloadProgressDelegate_.lock(), soFar, totalBytesToDownload_);
}
