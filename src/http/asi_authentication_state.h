// The class-wide state behind ASIHTTPRequest's credentials and cookies: the lock that
// makes concurrent requests to one server look up and ask for credentials one at a time,
// the session's remembered server and proxy credentials, and the session cookies.
//
// It lasts for one launch (a Singletons member): a relaunch starts with an empty session.
//
// Locks: `delegateAuthenticationLock` is taken after a request's `cancelledLock` and
// before `sessionCredentialsLock`; `sessionCookiesLock` is taken alone. All three are
// recursive.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/cookie_collection.h"
#include "src/http/asi_session_credentials.h"

namespace asi_detail {

struct AuthenticationState {
    std::recursive_mutex delegateAuthenticationLock;

    std::recursive_mutex sessionCredentialsLock;
    // Guarded by sessionCredentialsLock.
    std::vector<std::shared_ptr<const ASISessionCredentials>> sessionCredentials;
    std::vector<std::shared_ptr<const ASISessionCredentials>> sessionProxyCredentials;

    std::recursive_mutex sessionCookiesLock;
    // Guarded by sessionCookiesLock. Within the cookie jar's limits, as it holds what
    // responses set.
    platform::CookieCollection sessionCookies;
};

// Holders keep the launch's state alive across a relaunch made while they run.
std::shared_ptr<AuthenticationState> authenticationState();

}  // namespace asi_detail
