// HTTPAuthentication: the answer to one server (401) or proxy (407) challenge. Made from
// the challenging response, it knows the scheme ("Digest", "NTLM" or "Basic", the first
// of these offered; a challenge of any other kind gives an object that is not valid), the
// realm and whether an account domain is needed, and it puts credentials on a request
// message.
//
// When a request carrying its credentials is challenged again, the read stream tells the
// object, which becomes invalid with the HTTP stream error -1002 (the credentials were
// refused) — except for a Digest challenge marked stale="true", which only renews the
// nonce and keeps the object valid. An NTLM object stays valid: the server's challenge
// answers its negotiate message, and a challenge after its authenticate message starts a
// new handshake (the HTTP client stops after two rounds).
//
// NTLM (version 2) takes two rounds on one kept-alive connection: the first application
// sends the negotiate message, the server answers 401 with its challenge, and the next
// application of the same credentials sends the authenticate message. An object made
// from a response that already carries a server challenge starts at the second round.
//
//   auto auth = platform::HTTPAuthentication::createFromResponse(*stream->responseHeader());
//   if (auth && auth->isValid()) auth->applyCredentials(request, "user", "secret", "", &error);
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/net/http_message.h"

namespace platform {

inline constexpr const char* kHTTPAuthenticationSchemeBasic = "Basic";
inline constexpr const char* kHTTPAuthenticationSchemeDigest = "Digest";
inline constexpr const char* kHTTPAuthenticationSchemeNTLM = "NTLM";
inline constexpr const char* kHTTPAuthenticationSchemeNegotiate = "Negotiate";

// Keys of a credentials dictionary.
inline constexpr const char* kHTTPAuthenticationUsername = "kCFHTTPAuthenticationUsername";
inline constexpr const char* kHTTPAuthenticationPassword = "kCFHTTPAuthenticationPassword";
inline constexpr const char* kHTTPAuthenticationAccountDomain = "kCFHTTPAuthenticationAccountDomain";

class HTTPAuthentication : public std::enable_shared_from_this<HTTPAuthentication> {
public:
    // Null when the response carries no challenge at all.
    static std::shared_ptr<HTTPAuthentication> createFromResponse(const HTTPMessage& response);

    bool isValid(Error* error = nullptr) const;
    std::string method() const;
    std::string realm() const;
    bool isForProxy() const { return proxy_; }
    bool requiresAccountDomain() const;
    bool requiresUserNameAndPassword() const;

    // Adds "Authorization" (or "Proxy-Authorization") to `request`. False, with `error`,
    // when the object is not valid or a user name or password is missing.
    bool applyCredentials(HTTPMessage& request, const std::string& username, const std::string& password,
                          const std::string& accountDomain, Error* error);
    // The same from a credentials dictionary (the keys above).
    bool applyCredentials(HTTPMessage& request, const Value& credentials, Error* error);

    // A response to a request that carried this object's credentials challenged again.
    void updateFromChallengeResponse(const HTTPMessage& response);

    HTTPAuthentication() = default;

private:
    struct Challenge {
        std::string scheme;
        std::map<std::string, std::string> params;  // names in lower case
        std::string token;                          // a lone base64 value (NTLM's messages)
    };
    enum class NTLMRound { Negotiate, Authenticate, Done };
    std::string ntlmAuthorization(const std::string& username, const std::string& password,
                                  const std::string& accountDomain);
    static std::vector<Challenge> parseChallenges(const std::vector<std::string>& values);
    void adopt(const Challenge& challenge);

    mutable std::mutex mutex_;
    bool proxy_ = false;
    std::string scheme_;
    std::map<std::string, std::string> params_;
    Error invalid_;  // set when not valid
    bool applied_ = false;
    std::uint32_t nonceCount_ = 0;
    NTLMRound ntlmRound_ = NTLMRound::Negotiate;
    std::string ntlmChallenge_;  // the server's challenge message, decoded
};

}  // namespace platform
