/*
 * Parses a token out of a service provider's form-encoded reply and keeps tokens between launches.
 * The key goes in the user defaults, and the secret goes in a keychain item whose service is the
 * secret's defaults key name. Reading moves a secret that is still in the user defaults into the
 * keychain, and deletes the defaults copy only once the keychain holds a secret. The helpers in
 * the anonymous namespace build the key names and read or write that keychain item for the three
 * public methods.
 */
#include "src/share/oauth/oa_token.h"

#include "platform/device/keychain.h"
#include "platform/foundation/format.h"
#include "platform/foundation/user_defaults.h"
#include "src/share/oauth/oa_request_parameter.h"

namespace {

// Provider "twitter", prefix "app" and part "KEY" give "OAUTH_app_twitter_KEY".
std::string userDefaultsKey(const std::string& provider, const std::string& prefix, const char* part) {
    return "OAUTH_" + prefix + "_" + provider + "_" + part;
}

// Items are matched by their service attribute alone, so there is one item per key name.
platform::Value secretItem(const std::string& name) {
    return platform::Value::dictionary({{platform::kKeychainAttrService, name}});
}

// Gives nullopt when no item matches or the lookup fails; otherwise it gives the item's stored
// bytes as a string.
std::optional<std::string> readSecret(const std::string& name) {
    platform::KeychainItem item;
    if (platform::Keychain::defaultKeychain()->copyMatching(secretItem(name), &item) != platform::kKeychainSuccess)
        return std::nullopt;
    return platform::stringFromData(item.data);
}

bool writeSecret(const std::string& name, const std::string& secret) {
    auto keychain = platform::Keychain::defaultKeychain();
    platform::Data bytes = platform::dataFromString(secret);
    // An existing item is updated first, and one is added only when none is found, so a second
    // store replaces the secret instead of adding another item.
    platform::KeychainStatus status = keychain->updateItems(secretItem(name), platform::Value::dictionary({}), &bytes);
    if (status == platform::kKeychainItemNotFound) status = keychain->addItem(secretItem(name), bytes);
    return status == platform::kKeychainSuccess;
}

}  // namespace

OAToken OAToken::initWithHTTPResponseBody(std::string_view body) {
    OAToken token;
    std::size_t start = 0;
    // The "<=" lets the last piece be visited. For "a=1&", the empty piece after the final "&" is
    // seen and ignored, and an empty body runs the loop once. Setting start to size + 1 after the
    // last piece ends the loop.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view piece = body.substr(start, end - start);
        // A piece without "=" carries no value and changes nothing.
        std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos) {
            std::optional<std::string> name = formDecoded(piece.substr(0, equals));
            std::optional<std::string> value = formDecoded(piece.substr(equals + 1));
            // A name that is unknown, or that fails to decode, selects no field and is skipped. A
            // known name that appears twice overwrites the earlier value.
            std::string* field = !name                            ? nullptr
                                 : *name == "oauth_token"         ? &token.key_
                                 : *name == "oauth_token_secret"  ? &token.secret_
                                 : *name == "oauth_verifier"      ? &token.pin_
                                                                  : nullptr;
            // A known name whose value does not decode, or is longer than kLongestValue, clears
            // its field instead of keeping an earlier value.
            if (field) *field = value && value->size() <= kLongestValue ? std::move(*value) : std::string();
        }
        start = end + 1;
    }
    return token;
}

std::optional<OAToken> OAToken::initWithUserDefaultsUsingServiceProviderNamePrefix(const std::string& provider,
                                                                                 const std::string& prefix) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    std::string secretName = userDefaultsKey(provider, prefix, "SECRET");
    std::optional<std::string> secret = readSecret(secretName);
    if (auto old = defaults->stringForKey(secretName)) {
        // An older version kept the secret in the user defaults: move it over once.
        if (!secret && writeSecret(secretName, *old)) secret = *old;
        // The defaults copy is deleted only when a secret is known, whether it was already in the
        // keychain or was just moved there. A failed write leaves the copy in place for the next
        // read to try again.
        if (secret) {
            defaults->removeObjectForKey(secretName);
            defaults->synchronize();
        }
    }
    std::optional<std::string> key = defaults->stringForKey(userDefaultsKey(provider, prefix, "KEY"));
    // A key without a secret, or a secret without a key, gives nullopt.
    if (!key || !secret) return std::nullopt;
    return OAToken(*key, *secret);
}

int OAToken::storeInUserDefaultsWithServiceProviderNamePrefix(const std::string& provider,
                                                              const std::string& prefix) const {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    std::string secretName = userDefaultsKey(provider, prefix, "SECRET");
    // The key is written whether or not the secret's keychain write succeeds.
    defaults->setObjectForKey(key_, userDefaultsKey(provider, prefix, "KEY"));
    // An old defaults copy of the secret is deleted only after the keychain has taken the new one.
    if (writeSecret(secretName, secret_)) defaults->removeObjectForKey(secretName);
    defaults->synchronize();
    // This is 0 whatever the writes did.
    return 0;
}
