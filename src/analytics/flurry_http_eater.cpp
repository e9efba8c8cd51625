/*
 * Sends one HTTP request and waits for its outcome. The string-address helpers parse the address
 * and pass the default 20-second time-out to the full send. The full send builds an uncached,
 * cookieless request, runs the connection on the main run loop through a FlurryConnectionDelegate,
 * and wraps the delegate's response, body and error. The URL builder and query joiner assemble
 * addresses as plain text.
 */
#include "src/analytics/flurry_http_eater.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/url_cache.h"
#include "platform/net/url_connection.h"
#include "src/analytics/flurry_connection_delegate.h"

namespace {

// The main-thread wait has no deadline of its own: the connection's time-out ends it.
constexpr double kWaitForeverSeconds = 1e9;

std::shared_ptr<FlurryHTTPResponse> sendTo(const std::string& method, const std::string& address, const platform::Data& body,
                                           const platform::Value& headerFields) {
    auto url = platform::URL::URLWithString(address);
    // An address that does not parse gives null and sends nothing.
    if (!url) return nullptr;
    return FlurryHTTPEater::sendMethodToBodyHeaderFieldsTimeoutIntervalUseWebView(method, *url, body, headerFields,
                                                                                 FlurryHTTPEater::kDefaultTimeoutSeconds, false);
}

}  // namespace

std::shared_ptr<FlurryHTTPResponse> FlurryHTTPEater::sendMethodToBodyHeaderFieldsTimeoutIntervalUseWebView(
    const std::string& method, const platform::URL& url, const platform::Data& body, const platform::Value& headerFields,
    int timeoutSeconds, bool useWebView) {
    platform::URLRequest request(url, platform::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, timeoutSeconds);
    std::vector<platform::HTTPMessage::HeaderField> fields;
    // Only a dictionary supplies header fields, each value going through stringValue; any other
    // Value leaves the request with none.
    if (const platform::Dictionary* given = headerFields.dictionaryIf())
        for (const auto& [name, value] : *given) fields.emplace_back(name, value.stringValue());
    request.setAllHTTPHeaderFields(std::move(fields));
    request.setHTTPMethod(method);
    request.setHTTPBody(body);
    request.setHTTPShouldHandleCookies(false);

    // The shared cache is zeroed on every call, before the web-view check, so even a call that
    // sends nothing leaves the whole process without URL caching.
    auto cache = platform::URLCache::sharedURLCache();
    cache->setMemoryCapacity(0);
    cache->setDiskCapacity(0);
    if (useWebView) return nullptr;

    auto delegate = std::make_shared<FlurryConnectionDelegate>();
    // The request and the delegate are captured by value, so the copy posted to the main loop owns
    // them wherever it runs.
    auto start = [request, delegate] {
        auto connection = platform::URLConnection::create(request, delegate, false);
        connection->scheduleInRunLoop(platform::RunLoop::main(), platform::kDefaultMode);
        connection->start();
    };
    // On the main thread, blocking would stall the loop the connection needs, so the loop is
    // turned here until the delegate reports done. On any other thread, the start is posted to the
    // main loop and this thread blocks.
    if (platform::RunLoop::isMainThread()) {
        start();
        while (!delegate->done())
            platform::RunLoop::main().runMode(platform::kDefaultMode, platform::Clock::now() + kWaitForeverSeconds);
    } else {
        platform::RunLoop::main().post(start);
        delegate->waitUntilDone();
    }
    return std::make_shared<FlurryHTTPResponse>(delegate->response(), delegate->body(), delegate->error());
}

std::shared_ptr<FlurryHTTPResponse> FlurryHTTPEater::postBodyHeaderFields(const std::string& url, const platform::Data& body,
                                                                         const platform::Value& headerFields) {
    return sendTo("POST", url, body, headerFields);
}

std::shared_ptr<FlurryHTTPResponse> FlurryHTTPEater::postBody(const std::string& url, const platform::Data& body) {
    return sendTo("POST", url, body, platform::Value());
}

std::shared_ptr<FlurryHTTPResponse> FlurryHTTPEater::getHeaderFields(const std::string& url, const platform::Value& headerFields) {
    return sendTo("GET", url, platform::Data(), headerFields);
}

std::shared_ptr<FlurryHTTPResponse> FlurryHTTPEater::get(const std::string& url) {
    return sendTo("GET", url, platform::Data(), platform::Value());
}

std::optional<platform::URL> FlurryHTTPEater::urlWithProtocolHostPortPathQuery(const std::optional<std::string>& scheme,
                                                                              const std::optional<std::string>& host,
                                                                              int port, const std::optional<std::string>& path,
                                                                              const platform::Value& query) {
    std::string text = platform::format("%@://", scheme.value_or("http"));
    if (host) text += *host;
    if (port != 0 && port != 80) text += platform::format(":%d", port);
    if (path) text += platform::format("/%@", *path);
    // Appended piece by piece: "?" + ... makes GCC 12 warn (-Wrestrict) about an overlap
    // that cannot happen.
    if (query.isDictionary()) {
        text += '?';
        text += queryDictionaryToString(query);
    } else if (query.isString()) {
        text += '?';
        text += query.asString();
    }
    // A query that is neither a dictionary nor a string adds nothing, and the result is null when
    // the assembled text does not parse as a URL.
    return platform::URL::URLWithString(text);
}

std::string FlurryHTTPEater::queryDictionaryToString(const platform::Value& query) {
    std::string text;
    if (const platform::Dictionary* pairs = query.dictionaryIf()) {
        // Example: {"a":"x","b":"y"} gives "a=x&b=y"; a non-dictionary or empty dictionary gives
        // an empty string.
        for (const auto& [key, value] : *pairs) {
            if (!text.empty()) text += "&";
            text += platform::format("%@=%@", key, value);
        }
    }
    return text;
}
