#include "src/http/asi_input_stream.h"

#include <algorithm>
#include <climits>

#include "src/http/asi_http_request.h"

std::mutex& ASIInputStream::readLock() {
    static std::mutex* lock = new std::mutex;  // used until the process ends
    return *lock;
}

ASIInputStream::ASIInputStream(std::shared_ptr<platform::InputStream> stream, std::weak_ptr<ASIHTTPRequest> request)
    : stream_(std::move(stream)), request_(std::move(request)) {}

std::shared_ptr<ASIInputStream> ASIInputStream::inputStreamWithDataRequest(platform::Data data,
                                                                          std::weak_ptr<ASIHTTPRequest> request) {
    return std::make_shared<ASIInputStream>(platform::InputStream::inputStreamWithData(std::move(data)), std::move(request));
}

std::shared_ptr<ASIInputStream> ASIInputStream::inputStreamWithFileAtPathRequest(const std::string& path,
                                                                                std::weak_ptr<ASIHTTPRequest> request) {
    return std::make_shared<ASIInputStream>(platform::InputStream::inputStreamWithFileAtPath(path), std::move(request));
}

long ASIInputStream::read(std::uint8_t* buffer, std::size_t length) {
    bool throttled = false;
    long n = 0;
    {
        std::lock_guard lock(readLock());
        unsigned long allowed = ULONG_MAX;
        if (ASIHTTPRequest::isBandwidthThrottled()) {
            throttled = true;
            allowed = ASIHTTPRequest::maxUploadReadLength();
            length = std::min<std::size_t>(length, allowed);
        }
        if (allowed == 0 && stream_->streamStatus() != platform::StreamStatus::AtEnd) {
            waitingForThrottle_ = true;  // no bytes yet: the window is used up
        } else {
            n = stream_->read(buffer, length);
            // What was read counts, not what was asked for: the last read of a body is short.
            if (n > 0) ASIHTTPRequest::incrementBandwidthUsedInLastSecond(std::uint64_t(n));
        }
    }
    // After the read lock: the request's own lock comes before the class-wide ones.
    if (throttled)
        if (auto request = request_.lock()) request->performThrottling();
    return n;
}

void ASIInputStream::resumeAfterThrottling() {
    if (!waitingForThrottle_) return;
    waitingForThrottle_ = false;
    sendEvent(platform::StreamEvent::HasBytesAvailable);
}

// The request's body goes out through the throttled stream.
std::shared_ptr<platform::InputStream> ASIHTTPRequest::makeBodyStreamWithData(const platform::Data& data) {
    return ASIInputStream::inputStreamWithDataRequest(data, self());
}

std::shared_ptr<platform::InputStream> ASIHTTPRequest::makeBodyStreamWithFileAtPath(const std::string& path) {
    return ASIInputStream::inputStreamWithFileAtPathRequest(path, self());
}
