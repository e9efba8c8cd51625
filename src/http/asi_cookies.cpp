// ASIHTTPRequest's cookies: the "Cookie" header from the shared cookie storage and the
// request's own cookies, the session cookies responses have set during this launch, and
// clearing the session.
//
// The cookie storage only answers cookies whose domain, path and secure flag fit the URL,
// and only keeps cookies whose domain fits the host that set them. Cookies a caller adds
// to the request itself go as they are, except that a Secure cookie never goes over plain
// HTTP. The session's cookies keep within the cookie jar's limits.
#include "platform/foundation/format.h"
#include "platform/foundation/strings.h"
#include "platform/net/http_cookie_storage.h"
#include "src/http/asi_authentication_state.h"
#include "src/http/asi_http_request.h"

using asi_detail::authenticationState;
using platform::HTTPCookie;
using platform::HTTPCookieStorage;

void ASIHTTPRequest::applyCookieHeader() {
    if (!url_) return;
    platform::URL absolute = url_->absoluteURL();
    if (useCookiePersistence_) {
        for (const HTTPCookie& cookie : HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(absolute))
            requestCookies_.push_back(cookie);
    }
    auto main = mainRequest();
    const std::vector<HTTPCookie>& cookies = main ? main->requestCookies_ : requestCookies_;
    bool secureScheme = platform::lowercase(absolute.scheme().value_or("")) == "https";

    std::optional<std::string> header;
    for (const HTTPCookie& cookie : cookies) {
        if (cookie.isSecure() && !secureScheme) continue;
        header = header ? platform::format("%@; %@=%@", *header, cookie.name(), cookie.value())
                        : platform::format("%@=%@", cookie.name(), cookie.value());
    }
    if (header) addRequestHeader("Cookie", *header);
}

std::vector<HTTPCookie> ASIHTTPRequest::sessionCookies() {
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCookiesLock);
    return state->sessionCookies.all();
}

void ASIHTTPRequest::setSessionCookies(std::vector<HTTPCookie> cookies) {
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCookiesLock);
    auto storage = HTTPCookieStorage::sharedHTTPCookieStorage();
    for (const HTTPCookie& cookie : state->sessionCookies.all()) storage->deleteCookie(cookie);
    state->sessionCookies.clear();
    for (const HTTPCookie& cookie : cookies) state->sessionCookies.set(cookie);
}

void ASIHTTPRequest::addSessionCookie(const HTTPCookie& cookie) {
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCookiesLock);
    state->sessionCookies.set(cookie);
}

void ASIHTTPRequest::clearSession() {
    {
        auto state = authenticationState();
        std::lock_guard lock(state->sessionCredentialsLock);
        state->sessionCredentials.clear();
    }
    setSessionCookies({});
    if (auto cache = defaultCache()) cache->clearCachedResponsesForStoragePolicy(0);
}
