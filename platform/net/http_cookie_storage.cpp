/*
 * Holds the process's cookies behind one mutex and enforces the accept policy. Cookies usually
 * arrive through setCookiesForURL, which checks each cookie's domain against the setting URL and
 * the main document rule, then hands it to setCookie to store or remove. The reads cookies and
 * cookiesForURL drop expired cookies as they go, so even these const methods change the store.
 */
#include "platform/net/http_cookie_storage.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/singletons.h"

namespace platform {

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::sharedHTTPCookieStorage() {
    // One instance for the whole process, made on first use.
    return Singletons::instance<HTTPCookieStorage>([] { return std::make_shared<HTTPCookieStorage>(); });
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(mutex_);
    if (policy_ == AcceptPolicy::Never) return;
    // An expired cookie goes to remove instead of set. With Max-Age=0 the expiry equals now, and
    // isExpired uses <=, so it counts as expired.
    if (cookie.isExpired(Date::now()))
        cookies_.remove(cookie);
    else
        cookies_.set(cookie);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(mutex_);
    cookies_.remove(cookie);
}

void HTTPCookieStorage::deleteAllCookies() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
    std::lock_guard lock(mutex_);
    Date now = Date::now();
    cookies_.removeIf([&](const HTTPCookie& c) { return c.isExpired(now); });
    return cookies_.all();
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const URL& url) const {
    std::lock_guard lock(mutex_);
    Date now = Date::now();
    std::vector<HTTPCookie> out;
    for (const HTTPCookie& c : cookies_.forHost(url.host().value_or(""))) {
        if (c.isExpired(now))
            cookies_.remove(c);
        else if (c.appliesToURL(url))
            out.push_back(c);
    }
    // Longer paths come first, so "/docs/a" precedes "/". The sort is stable, so equal lengths
    // keep the store's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const HTTPCookie& a, const HTTPCookie& b) { return a.path().size() > b.path().size(); });
    return out;
}

void HTTPCookieStorage::setCookiesForURL(const std::vector<HTTPCookie>& cookies, const URL& url,
                                         const std::optional<URL>& mainDocumentURL) {
    AcceptPolicy policy = cookieAcceptPolicy();
    // The policy is read under its own lock. setCookie locks again for each cookie and checks
    // Never once more.
    if (policy == AcceptPolicy::Never) return;
    std::string host = url.host().value_or("");
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const HTTPCookie& cookie : cookies) {
        // The domain must fit the URL that sets it, whoever made the cookie object.
        if (!cookieDomainMatches(host, cookie.domain())) continue;
        // A cookie is kept if the setting host lies within the main document's host, or that host
        // lies within the cookie's domain. Without a main document URL there is no check.
        if (policy == AcceptPolicy::OnlyFromMainDocumentDomain && mainDocumentURL &&
            !cookieDomainMatches(host, mainDocumentURL->host().value_or("")) &&
            !cookieDomainMatches(mainDocumentURL->host().value_or(""), cookie.domain()))
            continue;
        setCookie(cookie);
    }
}

HTTPCookieStorage::AcceptPolicy HTTPCookieStorage::cookieAcceptPolicy() const {
    std::lock_guard lock(mutex_);
    return policy_;
}

void HTTPCookieStorage::setCookieAcceptPolicy(AcceptPolicy policy) {
    std::lock_guard lock(mutex_);
    policy_ = policy;
}

std::uint64_t HTTPCookieStorage::workCountForTesting() const {
    std::lock_guard lock(mutex_);
    return cookies_.workCount();
}

}  // namespace platform
