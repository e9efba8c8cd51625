// HTTPMessage: one HTTP request or response as the platform's HTTP layer keeps it:
// the request line or status line, the header fields in the order they were set or
// received, and a body of bytes.
//
// Header names compare without regard to case. A name that occurs more than once keeps
// each value apart (a response's several "Set-Cookie" fields stay separate, for the
// cookie parser); headerFieldValue() joins them with ", " as the platform's copy of all
// fields does.
//
// The transport adds only "Host" (and the framing a body needs) when it sends a request;
// it never follows redirects, answers challenges or decodes content by itself.
//
//   auto request = platform::HTTPMessage::createRequest("GET", *platform::URL::URLWithString("http://127.0.0.1:8080/feed"));
//   request.setHeaderFieldValue("Accept-Encoding", "gzip");
//
// A value type; copies are independent (except the authentication objects they refer to).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/url.h"

namespace platform {

class HTTPAuthentication;
namespace net_detail {
class HTTPResponseParser;
}

inline constexpr const char* kHTTPVersion1_0 = "HTTP/1.0";
inline constexpr const char* kHTTPVersion1_1 = "HTTP/1.1";

class HTTPMessage {
public:
    using HeaderField = std::pair<std::string, std::string>;

    static HTTPMessage createRequest(std::string method, URL url, std::string version = kHTTPVersion1_1);
    // `statusDescription` is the reason phrase; empty gives the standard one.
    static HTTPMessage createResponse(int statusCode, std::string statusDescription = {},
                                      std::string version = kHTTPVersion1_1);

    bool isRequest() const { return isRequest_; }
    const std::string& version() const { return version_; }

    // Requests.
    const std::string& requestMethod() const { return method_; }
    // Asking a response for its URL is a programming error.
    const URL& requestURL() const;

    // Responses.
    int responseStatusCode() const { return statusCode_; }
    // The whole status line: "HTTP/1.1 404 Not Found".
    std::string responseStatusLine() const;
    const std::string& responseReasonPhrase() const { return reason_; }

    // Header fields.
    std::optional<std::string> headerFieldValue(std::string_view name) const;
    std::vector<std::string> headerFieldValues(std::string_view name) const;
    const std::vector<HeaderField>& headerFields() const { return fields_; }
    // One entry per name (first spelling and position), repeated values joined with ", ".
    std::vector<HeaderField> allHeaderFields() const;
    // Replaces every field of that name (keeping the first one's place); nullopt removes.
    void setHeaderFieldValue(std::string_view name, std::optional<std::string> value);
    void addHeaderFieldValue(std::string name, std::string value);

    const Data& body() const { return body_; }
    void setBody(Data body) { body_ = std::move(body); }

    // A response that a read stream has finished parsing the header of.
    bool isHeaderComplete() const { return headerComplete_; }
    void setHeaderComplete(bool complete) { headerComplete_ = complete; }

    // The authentication objects whose credentials are on this request. A read stream
    // that gets a new challenge for such a request tells the object, which then knows the
    // credentials were refused.
    const std::shared_ptr<HTTPAuthentication>& appliedAuthentication() const { return authentication_; }
    const std::shared_ptr<HTTPAuthentication>& appliedProxyAuthentication() const { return proxyAuthentication_; }
    void setAppliedAuthentication(std::shared_ptr<HTTPAuthentication> a, bool proxy);

    // Request line or status line, then the header fields, one per line.
    std::string description() const;

private:
    friend class net_detail::HTTPResponseParser;

    bool isRequest_ = true;
    std::string version_ = kHTTPVersion1_1;
    std::string method_;
    std::optional<URL> url_;
    int statusCode_ = 0;
    std::string reason_;
    std::vector<HeaderField> fields_;
    Data body_;
    bool headerComplete_ = false;
    std::shared_ptr<HTTPAuthentication> authentication_;
    std::shared_ptr<HTTPAuthentication> proxyAuthentication_;
};

// The standard reason phrase of a status code ("Not Found"), or "" when unknown.
std::string reasonPhraseForStatusCode(int statusCode);

bool headerNamesEqual(std::string_view a, std::string_view b);

}  // namespace platform
