// ASIHTTPRequest's status timer: every 0.25 seconds on the request's loop it applies
// throttling, checks for a time-out (retrying when asked to), counts the body bytes sent
// and updates progress.
#include "platform/foundation/clock.h"
#include "platform/foundation/timer.h"
#include "platform/net/http_read_stream.h"
#include "src/http/asi_http_request.h"

namespace {

constexpr double kStatusInterval = 0.25;
// A request still sending its body gets this much longer before it times out.
constexpr double kUploadTimeOutFactor = 1.5;

}  // namespace

void ASIHTTPRequest::startStatusTimer() {
    removeStatusTimer();
    std::weak_ptr<ASIHTTPRequest> weak = self();
    statusTimer_ = platform::Timer::scheduled(
        kStatusInterval, true,
        [weak](platform::Timer&) {
            if (auto request = weak.lock()) request->updateStatus();
        },
        runLoopMode_);
}

void ASIHTTPRequest::removeStatusTimer() {
    if (statusTimer_) {
        statusTimer_->invalidate();
        statusTimer_.reset();
    }
}

void ASIHTTPRequest::updateStatus() {
    checkRequestStatus();
    std::lock_guard lock(cancelledLock_);
    if (!inProgress_) removeStatusTimer();
}

void ASIHTTPRequest::checkRequestStatus() {
    auto keep = self();
    std::lock_guard lock(cancelledLock_);
    if (isCancelled() || complete_) return;

    performThrottling();

    if (shouldTimeOut()) {
        if (retryCount_ < numberOfTimesToRetryOnTimeout_) {
            ++retryCount_;
            unscheduleReadStream();
            startRequest();
            return;
        }
        failWithError(ASIRequestTimedOutError());
        cancelLoad();
        complete_ = true;
        return;
    }

    if (readStream_) {
        if (postLength_ > 0) {
            lastBytesSent_ = totalBytesSent_;
            totalBytesSent_ = readStream_->requestBytesWritten();
            // (The bandwidth account counted these bytes when the body stream gave them up.)
            if (totalBytesSent_ > lastBytesSent_) lastActivityTime_ = platform::Date::now();
        }
        updateProgressIndicators();
    }
}

bool ASIHTTPRequest::shouldTimeOut() const {
    if (!readStream_ || !readStreamIsScheduled_ || !lastActivityTime_ || timeOutSeconds_ <= 0) return false;
    double idle = platform::Date::now().timeIntervalSince(*lastActivityTime_);
    if (idle <= timeOutSeconds_) return false;
    return postLength_ == 0 || (uploadBufferSize_ > 0 && totalBytesSent_ > uploadBufferSize_) ||
           idle > kUploadTimeOutFactor * timeOutSeconds_;
}
