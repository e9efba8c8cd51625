// The HTTP client's remembered credentials for this launch: one entry per server (by URL)
// or proxy (by host and port) whose credentials were accepted or sent, so that later
// requests to the same place present them before they are asked, and a request that
// meets a challenge finds them without asking the user again.
//
// A credentials dictionary is what the platform's authentication object applies:
// kHTTPAuthenticationUsername, kHTTPAuthenticationPassword and, for schemes that need one,
// kHTTPAuthenticationAccountDomain. It is shared, never changed once made: a rejected
// credential is removed from the store by identity, so the entry that carried exactly
// those credentials goes, and not a newer entry that happens to hold the same text.
//
// The stores are class-wide on ASIHTTPRequest (sessionCredentialsStore(),
// sessionProxyCredentialsStore()) and guarded by its `sessionCredentialsLock`; entries are
// handed out as shared, immutable snapshots and may be read on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

namespace platform {
class HTTPAuthentication;
}

using ASICredentials = std::shared_ptr<const platform::Value>;

// Makes a credentials dictionary; the domain is added only when `withDomain` (an absent
// domain is the empty string).
ASICredentials makeASICredentials(const std::string& username, const std::string& password, bool withDomain = false,
                                  const std::string& domain = {});

struct ASISessionCredentials {
    // The object that applied the credentials; none for credentials sent before a challenge.
    std::shared_ptr<platform::HTTPAuthentication> authentication;
    ASICredentials credentials;
    // Server entries.
    std::optional<platform::URL> url;
    std::optional<std::string> authenticationRealm;
    // Proxy entries.
    std::string host;
    int port = 0;
    // The scheme the credentials were used with ("Basic" for those sent before a challenge).
    std::string authenticationScheme;
};
