// OAToken: a request or access token of OAuth 1.0: its key, secret and, once the user
// has authorised it, the verifier (`pin`). Read from a service provider's reply body, or
// kept between launches for a service provider under a prefix.
//
// Kept tokens: the key lives in the user defaults under "OAUTH_<prefix>_<provider>_KEY";
// the secret lives in the keychain, in the item whose service is the secret's key name,
// "OAUTH_<prefix>_<provider>_SECRET" (never in the user defaults: a secret found there,
// from an older version, is moved to the keychain once and removed).
//
//   auto token = OAToken::initWithHTTPResponseBody("oauth_token=k&oauth_token_secret=s");
//   token.storeInUserDefaultsWithServiceProviderNamePrefix("twitter", "app");
//   auto again = OAToken::initWithUserDefaultsUsingServiceProviderNamePrefix("twitter", "app");
//
// A value type. Storing and reading use the user defaults and the keychain, which are
// thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class OAToken {
public:
    // Key and secret "", no verifier.
    OAToken() = default;
    OAToken(std::string key, std::string secret) : key_(std::move(key)), secret_(std::move(secret)) {}
    // Real keys, secrets and verifiers are a few dozen characters; a longer value is no token.
    static constexpr std::size_t kLongestValue = 1024;

    // "oauth_token", "oauth_token_secret" and "oauth_verifier" of a form-encoded reply body,
    // each decoded once ("K%2B1" is "K+1"). A value that does not decode, or is longer than
    // kLongestValue, is not taken (left empty).
    static OAToken initWithHTTPResponseBody(std::string_view body);
    // nullopt unless both the key and the secret are kept.
    static std::optional<OAToken> initWithUserDefaultsUsingServiceProviderNamePrefix(const std::string& provider,
                                                                                   const std::string& prefix);
    // Answers 0.
    int storeInUserDefaultsWithServiceProviderNamePrefix(const std::string& provider, const std::string& prefix) const;

    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const std::string& secret() const { return secret_; }
    void setSecret(std::string secret) { secret_ = std::move(secret); }
    // The verifier; empty when there is none.
    const std::string& pin() const { return pin_; }
    void setPin(std::string pin) { pin_ = std::move(pin); }

private:
    std::string key_;
    std::string secret_;
    std::string pin_;
};
