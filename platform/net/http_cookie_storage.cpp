#include "platform/net/http_cookie_storage.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/singletons.h"

namespace platform {

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::sharedHTTPCookieStorage() {
    return Singletons::instance<HTTPCookieStorage>([] { return std::make_shared<HTTPCookieStorage>(); });
}

void HTTPCookieStorage::removeExpiredLocked() const {
    Date now = Date::now();
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), [&](const HTTPCookie& c) { return c.isExpired(now); }),
                   cookies_.end());
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(mutex_);
    if (policy_ == AcceptPolicy::Never) return;
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const HTTPCookie& c) { return c.sameIdentity(cookie); }),
                   cookies_.end());
    if (!cookie.isExpired(Date::now())) cookies_.push_back(cookie);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(mutex_);
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const HTTPCookie& c) { return c.sameIdentity(cookie); }),
                   cookies_.end());
}

void HTTPCookieStorage::deleteAllCookies() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
    std::lock_guard lock(mutex_);
    removeExpiredLocked();
    return cookies_;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const URL& url) const {
    std::lock_guard lock(mutex_);
    removeExpiredLocked();
    std::vector<HTTPCookie> out;
    for (const HTTPCookie& c : cookies_)
        if (c.appliesToURL(url)) out.push_back(c);
    std::stable_sort(out.begin(), out.end(),
                     [](const HTTPCookie& a, const HTTPCookie& b) { return a.path().size() > b.path().size(); });
    return out;
}

void HTTPCookieStorage::setCookiesForURL(const std::vector<HTTPCookie>& cookies, const URL& url,
                                         const std::optional<URL>& mainDocumentURL) {
    AcceptPolicy policy = cookieAcceptPolicy();
    if (policy == AcceptPolicy::Never) return;
    std::string host = url.host().value_or("");
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const HTTPCookie& cookie : cookies) {
        // The domain must fit the URL that sets it, whoever made the cookie object.
        if (!cookieDomainMatches(host, cookie.domain())) continue;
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

}  // namespace platform
