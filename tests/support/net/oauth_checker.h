// OAuthChecker: the service provider's side of OAuth 1.0 signatures, for loopback peers.
// It recomputes each request's signature from what arrived on the wire, following the
// OAuth Core 1.0 text: the parameters of the "Authorization" header (but the realm and
// the signature), the query and a form body, decoded, re-encoded with the unreserved set,
// sorted by name and then value; the base URL from the Host header and the path; the key
// from the consumer secret and the token secret it was told about. HMAC-SHA1 and
// PLAINTEXT are checked.
//
//   testsupport::OAuthChecker checker;
//   checker.addConsumer("key", "secret");
//   checker.addToken("token", "token-secret");
//   server.route("/statuses/update.xml", checker.protect([](const auto& req) { return ...; }));
//
// Written apart from the client code (it uses OpenSSL directly). Thread-safe once set up.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tests/support/net/loopback_http_server.h"

namespace testsupport {

class OAuthChecker {
public:
    void addConsumer(std::string key, std::string secret);
    void addToken(std::string key, std::string secret);

    // nullopt when the request is correctly signed; otherwise why not.
    std::optional<std::string> verify(const HTTPServerRequest& request) const;
    // The request's "oauth_*" header parameters, decoded (empty without an OAuth header).
    static std::map<std::string, std::string> authorizationParameters(const HTTPServerRequest& request);
    // The signature base string the checker computes for the request.
    static std::string baseString(const HTTPServerRequest& request);
    // `route` for correctly signed requests, 401 with the reason as body for the others.
    HTTPRoute protect(HTTPRoute route) const;

    // RFC 3986 unreserved characters stay, all other bytes become %XX.
    static std::string encode(std::string_view text);
    static std::string decode(std::string_view text, bool plusIsSpace);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> consumers_;
    std::map<std::string, std::string> tokens_;
};

}  // namespace testsupport
