// HTTPCookieStorage: the process's cookie jar, shared by URL connections and the HTTP
// client. Setting a cookie replaces one with the same name, domain and path; an expired
// cookie removes it. Lookups by URL apply the domain, path, secure and expiry rules and
// answer longer paths first, then the cookies set earlier first.
//
// Servers choose how many cookies they send, so the jar keeps within the limits of a
// CookieCollection (cookie_collection.h: per domain, in total and per cookie, the oldest
// evicted first), and a store or a lookup costs the same however full it is.
//
// The jar lasts for one launch (a Singletons member); nothing is written to disk.
//
//   auto jar = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
//   jar->setCookiesForURL(platform::HTTPCookie::cookiesWithResponseHeaderFields(fields, url), url, std::nullopt);
//   auto header = platform::HTTPCookie::requestHeaderFieldsWithCookies(jar->cookiesForURL(url));
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/net/cookie_collection.h"
#include "platform/net/http_cookie.h"

namespace platform {

class HTTPCookieStorage {
public:
    enum class AcceptPolicy { Always, Never, OnlyFromMainDocumentDomain };

    static std::shared_ptr<HTTPCookieStorage> sharedHTTPCookieStorage();
    // The shared jar keeps the default limits; a jar of tighter ones reaches them sooner.
    explicit HTTPCookieStorage(CookieLimits limits = {}) : cookies_(limits) {}

    void setCookie(const HTTPCookie& cookie);
    void deleteCookie(const HTTPCookie& cookie);
    // Every cookie that has not expired.
    std::vector<HTTPCookie> cookies() const;
    std::vector<HTTPCookie> cookiesForURL(const URL& url) const;
    // Stores the cookies as the accept policy allows (the main document's domain decides
    // for OnlyFromMainDocumentDomain).
    void setCookiesForURL(const std::vector<HTTPCookie>& cookies, const URL& url,
                          const std::optional<URL>& mainDocumentURL);
    void deleteAllCookies();

    AcceptPolicy cookieAcceptPolicy() const;
    void setCookieAcceptPolicy(AcceptPolicy policy);

    // The jar's key comparisons and evictions so far: tests check that a store's work does
    // not grow with the jar.
    std::uint64_t workCountForTesting() const;

private:
    mutable std::mutex mutex_;
    mutable CookieCollection cookies_;  // expired cookies leave it as lookups meet them
    AcceptPolicy policy_ = AcceptPolicy::Always;
};

}  // namespace platform
