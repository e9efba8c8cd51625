// FlurryHTTPResponse: what one request of the analytics library's HTTP client came back
// with: the body, the status (0 without a response), the error and the header fields.
// A success is a status from 200 to 399.
//
// Immutable once made; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/net/http_message.h"
#include "platform/net/url_response.h"

class FlurryHTTPResponse {
public:
    // With a response: its status, its header fields and the body; the error in any case.
    FlurryHTTPResponse(const std::optional<platform::URLResponse>& response, platform::Data body,
                       std::optional<platform::Error> error);

    const platform::Data& body() const { return body_; }
    int statusCode() const { return statusCode_; }
    const std::optional<platform::Error>& error() const { return error_; }
    const std::vector<platform::HTTPMessage::HeaderField>& headers() const { return headers_; }

    bool isSuccess() const { return statusCode_ >= 200 && statusCode_ <= 399; }
    bool isError() const { return !isSuccess(); }
    // "status:%d error:%@ body:%@"
    std::string description() const;

private:
    platform::Data body_;
    int statusCode_ = 0;
    std::optional<platform::Error> error_;
    std::vector<platform::HTTPMessage::HeaderField> headers_;
};
