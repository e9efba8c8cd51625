/*
 * Wraps one request's outcome, keeping the body, status and headers only when a response arrived.
 */
#include "src/analytics/flurry_http_response.h"

#include "platform/foundation/format.h"

FlurryHTTPResponse::FlurryHTTPResponse(const std::optional<platform::URLResponse>& response, platform::Data body,
                                       std::optional<platform::Error> error)
    : error_(std::move(error)) {
    // Without a response the body is dropped too and the status stays 0, so isSuccess is false.
    if (!response) return;
    body_ = std::move(body);
    statusCode_ = response->statusCode();
    headers_ = response->allHeaderFields();
}

std::string FlurryHTTPResponse::description() const {
    platform::Value error = error_ ? platform::Value(error_->localizedDescription()) : platform::Value();
    return platform::format("status:%d error:%@ body:%@", statusCode_, error, platform::stringFromData(body_));
}
