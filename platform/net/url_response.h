// URLResponse: what a URL connection learned about the resource before its bytes: the
// URL, the MIME type and text encoding (from Content-Type, or the file's extension),
// the expected length (-1 when unknown) and, for HTTP, the status code and header fields.
//
// A value type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/url.h"
#include "platform/net/http_message.h"

namespace platform {

class URLResponse {
public:
    // A response of an HTTP exchange.
    static URLResponse httpResponse(URL url, const HTTPMessage& header, long long expectedContentLength);
    // A response for any other scheme (files).
    static URLResponse plainResponse(URL url, std::string mimeType, long long expectedContentLength,
                                     std::string textEncodingName);

    const URL& url() const { return url_; }
    const std::string& MIMEType() const { return mimeType_; }
    long long expectedContentLength() const { return expectedLength_; }
    const std::string& textEncodingName() const { return encoding_; }
    std::string suggestedFilename() const;

    bool isHTTP() const { return isHTTP_; }
    int statusCode() const { return status_; }
    // One entry per name, repeated fields joined with ", ".
    std::vector<HTTPMessage::HeaderField> allHeaderFields() const { return header_ ? header_->allHeaderFields() : std::vector<HTTPMessage::HeaderField>{}; }
    std::optional<std::string> valueForHeaderField(std::string_view name) const;
    // The header as received (each Set-Cookie apart).
    const std::optional<HTTPMessage>& header() const { return header_; }

    // "not found" for 404 and so on, as the platform words them.
    static std::string localizedStringForStatusCode(int statusCode);

private:
    explicit URLResponse(URL url) : url_(std::move(url)) {}

    URL url_;
    std::string mimeType_;
    long long expectedLength_ = -1;
    std::string encoding_;
    bool isHTTP_ = false;
    int status_ = 0;
    std::optional<HTTPMessage> header_;
};

}  // namespace platform
