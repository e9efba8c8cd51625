// FlurryHTTPEater: the analytics library's small synchronous HTTP client. One request at a
// time, with no caching at all (the process's shared URL cache is set to zero capacity)
// and no cookies; the connection always runs on the main run loop. A caller on the main
// thread keeps that loop turning (timers and notifications go on) until the request is
// done; a caller on another thread blocks until then without touching the main loop.
//
//   auto reply = FlurryHTTPEater::sendMethodToBodyHeaderFieldsTimeoutIntervalUseWebView(
//       "POST", url, body, platform::Value::dictionary({{"Content-Type", "application/octet-stream"}}), 20, false);
//   if (reply && reply->isSuccess()) ...
//
// Any thread; another thread's request needs the main loop to be turning.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "src/analytics/flurry_http_response.h"

class FlurryHTTPEater {
public:
    // The response; null on the web-view route, which is not built (nothing is sent).
    static std::shared_ptr<FlurryHTTPResponse> sendMethodToBodyHeaderFieldsTimeoutIntervalUseWebView(
        const std::string& method, const platform::URL& url, const platform::Data& body,
        const platform::Value& headerFields, int timeoutSeconds, bool useWebView);
    // POST and GET with a 20-second time-out; an address that is not a URL gives null.
    static std::shared_ptr<FlurryHTTPResponse> postBodyHeaderFields(const std::string& url, const platform::Data& body,
                                                                    const platform::Value& headerFields);
    static std::shared_ptr<FlurryHTTPResponse> postBody(const std::string& url, const platform::Data& body);
    static std::shared_ptr<FlurryHTTPResponse> getHeaderFields(const std::string& url, const platform::Value& headerFields);
    static std::shared_ptr<FlurryHTTPResponse> get(const std::string& url);

    // "<scheme>://<host>[:<port>][/<path>][?<query>]": "http" without a scheme, the port
    // left out when 0 or 80; a dictionary query through queryDictionaryToString.
    static std::optional<platform::URL> urlWithProtocolHostPortPathQuery(const std::optional<std::string>& scheme,
                                                                          const std::optional<std::string>& host,
                                                                          int port, const std::optional<std::string>& path,
                                                                          const platform::Value& query);
    // "key=value" pairs in order, joined with "&"; nothing is escaped.
    static std::string queryDictionaryToString(const platform::Value& query);

    static constexpr int kDefaultTimeoutSeconds = 20;
};
