// ASIHTTPRequest's progress reporting: upload and download progress to the request's
// progress delegates and to its queue, in bytes when progress is accurate or as one step
// when it is not. Every message arrives on the main thread, in the order it was sent.
#include <mutex>

#include "platform/foundation/run_loop.h"
#include "src/http/asi_class_state.h"
#include "src/http/asi_http_request.h"

namespace {

// The fraction done; nothing to do counts as done (never NaN from a zero total).
float fractionOf(std::uint64_t progress, std::uint64_t total) {
    return total == 0 ? 1.0f : float(double(progress) / double(total));
}

}  // namespace

// Sends `method` with the request and the amount to the queue (when it takes progress)
// and to the progress delegate, on the main thread; both are looked up there, so one that
// is gone by then gets nothing.
void ASIHTTPRequest::deliverToQueueAndDelegate(const std::shared_ptr<ASIHTTPRequest>& request,
                                               const std::weak_ptr<ASIHTTPRequestDelegate>& queue,
                                               const std::weak_ptr<ASIProgressDelegate>& delegate, ProgressMethod method,
                                               std::int64_t amount) {
    // Neither can come back once gone (nor be set from here): with no one to tell, the
    // main thread is not woken for nothing.
    if (queue.expired() && delegate.expired()) return;
    auto task = [request, queue, delegate, method, amount] {
        if (auto q = std::dynamic_pointer_cast<ASIProgressDelegate>(queue.lock())) ((*q).*method)(request, amount);
        if (auto d = delegate.lock()) ((*d).*method)(request, amount);
    };
    request->performOnMainThread(std::move(task));
}

void ASIHTTPRequest::updateProgressIndicatorWithProgressOfTotal(const std::weak_ptr<ASIProgressDelegate>& indicator,
                                                                std::uint64_t progress, std::uint64_t total) {
    if (indicator.expired()) return;
    float fraction = fractionOf(progress, total);
    // Deliveries are serial on the main thread by construction; the lock is not held
    // while the delegate runs, since a delegate may cancel a request whose thread holds
    // that request's lock and is waiting for this one.
    std::lock_guard lock(asi_detail::classState().progressLock);
    auto task = [indicator, fraction] {
        if (auto d = indicator.lock()) d->setProgress(fraction);
    };
    performOnMainThread(std::move(task));
}

void ASIHTTPRequest::updateProgressIndicators() {
    // A HEAD request made for another request reports nothing of its own.
    if (isHEADRequestForMainRequest()) return;
    if (showAccurateProgress_ || (complete_ && !updatedProgress_)) {
        updateUploadProgress();
        updateDownloadProgress();
    }
}

void ASIHTTPRequest::updateUploadProgress() {
    if (isCancelled() || totalBytesSent_ == 0) return;
    bool bodyComplete = totalBytesSent_ == postLength_;
    // The first bytes seen while the body is still going out are what the connection
    // took in one gulp; they are left out of the progress altogether.
    if (uploadBufferSize_ == 0 && !bodyComplete) {
        uploadBufferSize_ = totalBytesSent_;
        incrementUploadSizeBy(-std::int64_t(uploadBufferSize_));
    }
    std::int64_t increment;
    if (showAccurateProgress_) {
        if (!bodyComplete && lastBytesSent_ == 0) return;
        increment = std::int64_t(totalBytesSent_) - std::int64_t(lastBytesSent_);
    } else {
        increment = 1;
        updatedProgress_ = true;
    }
    // What has been reported is not reported again at the next look (the end of the
    // request looks once more without a status tick in between).
    lastBytesSent_ = totalBytesSent_;
    if (increment <= 0) return;
    deliverToQueueAndDelegate(self(), queue_, uploadProgressDelegate_, &ASIProgressDelegate::requestDidSendBytes, increment);
    updateProgressIndicatorWithProgressOfTotal(uploadProgressDelegate_, totalBytesSent_ - uploadBufferSize_,
                                               postLength_ - uploadBufferSize_);
}

void ASIHTTPRequest::updateDownloadProgress() {
    if (responseHeaders_.empty() || needsRedirect_) return;
    if (contentLength_ == 0 && !complete_) return;
    std::uint64_t bytesSoFar = totalBytesRead_ + partialDownloadSize_;
    std::int64_t increment;
    if (showAccurateProgress_ && contentLength_ > 0) {
        increment = std::int64_t(bytesSoFar) - std::int64_t(lastBytesRead_);
        if (increment == 0) return;
    } else {
        increment = 1;
        updatedProgress_ = true;
    }
    deliverToQueueAndDelegate(self(), queue_, downloadProgressDelegate_, &ASIProgressDelegate::requestDidReceiveBytes,
                              increment);
    updateProgressIndicatorWithProgressOfTotal(downloadProgressDelegate_, bytesSoFar, contentLength_ + partialDownloadSize_);
    lastBytesRead_ = bytesSoFar;
}

void ASIHTTPRequest::incrementUploadSizeBy(std::int64_t bytes) {
    deliverToQueueAndDelegate(self(), queue_, uploadProgressDelegate_, &ASIProgressDelegate::requestIncrementUploadSizeBy,
                              bytes);
}

void ASIHTTPRequest::incrementDownloadSizeBy(std::int64_t bytes) {
    deliverToQueueAndDelegate(self(), queue_, downloadProgressDelegate_,
                              &ASIProgressDelegate::requestIncrementDownloadSizeBy, bytes);
}

void ASIHTTPRequest::removeUploadProgressSoFar() {
    deliverToQueueAndDelegate(self(), queue_, uploadProgressDelegate_, &ASIProgressDelegate::requestDidSendBytes,
                              -std::int64_t(totalBytesSent_));
    updateProgressIndicatorWithProgressOfTotal(uploadProgressDelegate_, 0, postLength_);
    // The next attempt counts its own bytes from nothing: left as it was, the old count
    // would hide the new attempt's bytes from the next look.
    totalBytesSent_ = 0;
}
