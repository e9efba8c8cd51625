// URLRequest: what a URL connection loads: the URL, the method, header fields, a body,
// the cache policy, the time-out (seconds of silence before the load fails; 60 by
// default) and whether cookies are sent and stored (on by default).
//
// There is no URL cache on this platform, so every cache policy loads from the network;
// the policy is kept for callers that read it back.
//
//   platform::URLRequest request(*platform::URL::URLWithString(address),
//                                platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 30);
//   request.setValueForHTTPHeaderField("Feed Reader 1.0", "User-Agent");
//
// A value type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/url.h"
#include "platform/net/http_message.h"

namespace platform {

enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReloadIgnoringLocalAndRemoteCacheData = 4,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
    ReloadRevalidatingCacheData = 5,
};

class URLRequest {
public:
    explicit URLRequest(URL url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                        double timeoutInterval = 60.0);

    const URL& url() const { return url_; }
    void setURL(URL url) { url_ = std::move(url); }
    const std::string& httpMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }

    const std::vector<HTTPMessage::HeaderField>& allHTTPHeaderFields() const { return headers_; }
    void setAllHTTPHeaderFields(std::vector<HTTPMessage::HeaderField> fields) { headers_ = std::move(fields); }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const;
    // Replaces the field's value (nullopt removes the field).
    void setValueForHTTPHeaderField(std::optional<std::string> value, std::string_view name);
    // Appends to the field's value, comma-separated.
    void addValueForHTTPHeaderField(const std::string& value, std::string_view name);

    const Data& httpBody() const { return body_; }
    void setHTTPBody(Data body) { body_ = std::move(body); }

    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }
    double timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }
    bool HTTPShouldHandleCookies() const { return handleCookies_; }
    void setHTTPShouldHandleCookies(bool handle) { handleCookies_ = handle; }
    const std::optional<URL>& mainDocumentURL() const { return mainDocumentURL_; }
    void setMainDocumentURL(std::optional<URL> url) { mainDocumentURL_ = std::move(url); }

private:
    URL url_;
    std::string method_ = "GET";
    std::vector<HTTPMessage::HeaderField> headers_;
    Data body_;
    URLRequestCachePolicy cachePolicy_;
    double timeout_;
    bool handleCookies_ = true;
    std::optional<URL> mainDocumentURL_;
};

}  // namespace platform
