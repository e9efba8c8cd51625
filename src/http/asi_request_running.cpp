// ASIHTTPRequest's lifecycle: starting, building the message, redirects, cancelling,
// failing, finishing and the callbacks to the delegate and the queue.
#include <chrono>
#include <thread>
#include <utility>

#include "platform/foundation/clock.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/thread.h"
#include "platform/net/http_read_stream.h"
#include "src/http/asi_class_state.h"
#include "src/http/asi_http_request.h"
#include "src/http/asi_main_thread_batch.h"

using platform::Error;
using platform::RunLoop;

namespace {

constexpr int kMaximumRedirects = 5;

}  // namespace

// --- starting ------------------------------------------------------------------------------

void ASIHTTPRequest::startAsynchronous() { sharedQueue().addOperation(self()); }

void ASIHTTPRequest::start() {
    if (isFinished()) return;
    started_ = true;
    inProgress_ = true;
    setExecuting(true);
    auto me = self();
    threadForRequest(me)->runLoop().post([me] { me->main(); });
}

void ASIHTTPRequest::startSynchronous() {
    takeStartersAccount();
    runLoopMode_ = kASIHTTPRequestRunLoopMode;
    inProgress_ = true;
    if (!isCancelled() && !complete_) {
        started_ = true;
        setExecuting(true);
        main();
        RunLoop& loop = RunLoop::current();
        // A request waiting for credentials goes on here once they are supplied.
        while (!complete_ || waitingForCredentials_) {
            // A mode with nothing in it returns at once; wait a little rather than spin.
            if (!loop.runMode(runLoopMode_, platform::Clock::now() + 1.0e7) && (!complete_ || waitingForCredentials_))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    inProgress_ = false;
}

void ASIHTTPRequest::main() {
    auto keep = self();
    std::lock_guard lock(cancelledLock_);
    try {
        mainLocked();
    } catch (const platform::Exception& e) {
        failWithError(asiExceptionError(e));
    } catch (const std::exception& e) {
        failWithError(asiExceptionError(platform::Exception("NSGenericException", e.what())));
    }
}

void ASIHTTPRequest::mainLocked() {
    if (error_.isSet()) {
        if (failureAwaitsStart_.exchange(false))
            sendToDelegateAndQueue(didFailSelector_, &ASIHTTPRequestDelegate::requestFailed, true);
        complete_ = true;
        markAsFinished();
        return;
    }
    complete_ = false;
    if (!url_) return failWithError(ASIUnableToCreateRequestError());

    auto main = mainRequest();
    if (!main) {
        buildPostBody();
        if (error_.isSet()) return;
    }
    // Only GETs are answered from the cache.
    if (requestMethod_ != "GET") downloadCache_.reset();

    // The message is made only for the web's own schemes: a redirect to file: or any
    // other scheme must not reach a local resource.
    std::string scheme = platform::lowercase(url_->scheme().value_or(""));
    if ((scheme != "http" && scheme != "https") || !url_->host() || url_->host()->empty())
        return failWithError(ASIUnableToCreateRequestError());
    request_ = platform::HTTPMessage::createRequest(requestMethod_, *url_,
                                                    useHTTPVersionOne_ ? platform::kHTTPVersion1_0 : platform::kHTTPVersion1_1);

    if (main) main->buildRequestHeaders();
    buildRequestHeaders();
    if (error_.isSet()) return;

    if (applyCachePolicyBeforeSending()) return;

    applyAuthorizationHeader();
    for (const auto& [name, value] : requestHeaders_) request_->setHeaderFieldValue(name, value);
    startRequest();
}

void ASIHTTPRequest::performRedirect() {
    complete_ = true;
    needsRedirect_ = false;
    ++redirectCount_;
    if (redirectCount_ > kMaximumRedirects)
        failWithError(ASITooMuchRedirectionError());
    else
        main();
}

// --- cancelling and failing ----------------------------------------------------------------

void ASIHTTPRequest::cancel() {
    auto keep = weak_from_this().lock();
    std::lock_guard lock(cancelledLock_);
    // A request waiting for credentials has read its response but is not over.
    if (isCancelled() || (complete_ && !waitingForCredentials_)) return;
    waitingForCredentials_ = false;
    failWithError(ASIRequestCancelledError());
    complete_ = true;
    cancelLoad();
    platform::Operation::cancel();
}

void ASIHTTPRequest::failWithError(const Error& theError) {
    auto keep = weak_from_this().lock();  // empty while the request is being destroyed
    std::lock_guard lock(cancelledLock_);
    complete_ = true;
    bool keepsConnection = theError.domain == kASIHTTPRequestErrorDomain &&
                           (theError.code == asi_error::kAuthentication || theError.code == asi_error::kTooMuchRedirection);
    if (!keepsConnection) {
        releaseConnectionRecord(true);
        destroyReadStream();
    }
    if (connectionCanBeReused_) {
        std::lock_guard connections(asi_detail::classState().connectionsLock);
        if (connectionInfo_) connectionInfo_->expires = platform::Clock::now() + persistentConnectionTimeoutSeconds_;
    }

    if (isCancelled() || error_.isSet()) return;
    if (downloadCache_ && cachePolicy_ == asi_cache_policy::kFallBackOnFailure && useDataFromCache()) return;

    error_ = theError;
    auto main = mainRequest();
    if (main) {
        std::lock_guard mainLock(main->cancelledLock_);
        main->error_ = theError;
    }
    if (keep) {
        ASIHTTPRequest& reporter = main ? *main : *this;
        reporter.sendToDelegateAndQueue(reporter.didFailSelector_, &ASIHTTPRequestDelegate::requestFailed, true);
    }
    markAsFinished();
}

void ASIHTTPRequest::failWhenStarted(const Error& theError) {
    std::lock_guard lock(cancelledLock_);
    if (started_) return failWithError(theError);
    if (isCancelled() || error_.isSet()) return;
    error_ = theError;
    failureAwaitsStart_ = true;
}

void ASIHTTPRequest::cancelLoad() { stopLoading(false); }

void ASIHTTPRequest::stopLoading(bool keepPostBodyFile) {
    std::lock_guard lock(cancelledLock_);
    destroyReadStream();
    if (postBodyReadStream_) {
        postBodyReadStream_->close();
        postBodyReadStream_.reset();
    }
    if (rawResponseData_) {
        rawResponseData_.reset();
    } else {
        if (fileDownloadOutputStream_) {
            fileDownloadOutputStream_->close();
            fileDownloadOutputStream_.reset();
        }
        if (!allowResumeForFileDownloads_) removeTemporaryDownloadFile();
    }
    if (!keepPostBodyFile && authenticationNeeded_ == 0 && didCreateTemporaryPostDataFile_) removePostDataFile();
    responseHeaders_.clear();
}

// --- finishing -----------------------------------------------------------------------------

void ASIHTTPRequest::markAsFinished() {
    auto keep = weak_from_this().lock();
    inProgress_ = false;
    removeStatusTimer();
    // The last callbacks go to the main thread before the queue hears of the finish.
    flushMainThreadWork();
    asi_detail::flushMainThreadBatch();
    // An operation queue (or startSynchronous) runs it; a request that failed before it
    // was started finishes when it is started.
    if (started_) finish();
    // A synchronous request's loop waiting on another thread looks at the flag again; on
    // the loop's own thread the pass that got here returns by itself.
    if (runLoop_ && !runLoop_->isCurrent()) runLoop_->wakeUp();
}

// --- callbacks -----------------------------------------------------------------------------

void ASIHTTPRequest::willBeQueued() { takeStartersAccount(); }

void ASIHTTPRequest::takeStartersAccount() {
    StartersAccount starter = StartersAccount::ofCaller();
    std::lock_guard lock(mainThreadWorkLock_);
    std::swap(starter_, starter);
}  // an account taken before is let go here, outside the lock

void ASIHTTPRequest::performOnMainThread(std::function<void()> task) {
    std::unique_lock lock(mainThreadWorkLock_);
    // The starter's account is copied into the task here, whatever thread this is: the
    // main thread lets go of it after the task has run.
    task = starter_.wrap(std::move(task));
    // On the main thread the callback runs at once (the caller waits for it); elsewhere
    // it is posted and the network work goes on.
    if (RunLoop::isMainThread()) {
        lock.unlock();
        return task();
    }
    if (holdingMainThreadWork_)
        heldMainThreadWork_.push_back(std::move(task));
    else
        asi_detail::postToMainThread(std::move(task));
}

void ASIHTTPRequest::holdMainThreadWork() {
    if (RunLoop::isMainThread() || !runLoop_) return;
    std::lock_guard lock(mainThreadWorkLock_);
    holdingMainThreadWork_ = true;
}

void ASIHTTPRequest::releaseMainThreadWork() {
    {
        std::lock_guard lock(mainThreadWorkLock_);
        if (!holdingMainThreadWork_) return;
        if (heldMainThreadWork_.empty()) {
            holdingMainThreadWork_ = false;
            return;
        }
    }
    // Queued on the request's own loop behind the stream's start, which on a kept-alive
    // connection sends the request at once; the held work keeps its order, and anything
    // made meanwhile joins it.
    auto me = self();
    runLoop_->post([me] { me->flushMainThreadWork(); }, {runLoopMode_});
}

void ASIHTTPRequest::flushMainThreadWork() {
    std::lock_guard lock(mainThreadWorkLock_);
    holdingMainThreadWork_ = false;
    if (heldMainThreadWork_.empty()) return;
    asi_detail::postToMainThread([work = std::move(heldMainThreadWork_)] {
        for (const auto& task : work) task();
    });
    heldMainThreadWork_.clear();
}

void ASIHTTPRequest::sendToDelegateAndQueue(const ASIRequestSelector& selector,
                                            void (ASIHTTPRequestDelegate::*queueMethod)(const std::shared_ptr<ASIHTTPRequest>&),
                                            bool terminal) {
    auto me = weak_from_this().lock();
    if (!me) return;
    auto request = platform::pointerCast<ASIHTTPRequest>(me);
    performOnMainThread([request, delegate = delegate_, queue = queue_, selector, queueMethod, terminal] {
        // Nothing reaches the delegate after the success or failure callback, even a
        // callback posted before a cancel that was reported at once.
        if (request->reportedEnd_) return;
        if (terminal) request->reportedEnd_ = true;
        if (auto d = delegate.lock()) selector.perform(*d, request);
        if (auto q = queue.lock()) ((*q).*queueMethod)(request);
    });
}

void ASIHTTPRequest::requestStarted() {
    if (error_.isSet() || isHEADRequestForMainRequest()) return;
    sendToDelegateAndQueue(didStartSelector_, &ASIHTTPRequestDelegate::requestStarted, false);
}

void ASIHTTPRequest::requestReceivedResponseHeaders() {
    if (error_.isSet() || isHEADRequestForMainRequest()) return;
    sendToDelegateAndQueue(didReceiveResponseHeadersSelector_, &ASIHTTPRequestDelegate::requestReceivedResponseHeaders,
                           false);
}

void ASIHTTPRequest::requestFinished() {
    if (error_.isSet() || isHEADRequestForMainRequest()) return;
    sendToDelegateAndQueue(didFinishSelector_, &ASIHTTPRequestDelegate::requestFinished, true);
}
