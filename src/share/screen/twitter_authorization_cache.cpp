/*
 * Keeps the Twitter reply in one keychain item found by a fixed identifier. Each call opens a
 * fresh wrapper, and reading first moves any reply left in the user defaults, so read, write and
 * remove need no particular order between them.
 */
#include "src/share/screen/twitter_authorization_cache.h"

#include "platform/foundation/user_defaults.h"
#include "src/share/keychain/clear_secret_move.h"
#include "src/share/keychain/keychain_item_wrapper.h"

namespace {

constexpr const char* kIdentifier = "TwitterAuthorization";
constexpr const char* kAccount = "twitter";
constexpr const char* kOldUserDefaultsKey = "authData";

KeychainItemWrapper item() { return KeychainItemWrapper(kIdentifier, std::nullopt); }

// The keychain tells items apart by account: ours is set before the secret.
void store(KeychainItemWrapper& wrapper, const std::string& reply) {
    wrapper.setObjectForKey(kAccount, platform::kKeychainAttrAccount);
    wrapper.setObjectForKey(reply, kKeychainValueData);
}

}  // namespace

std::string TwitterAuthorizationCache::read() {
    auto wrapper = item();
    // Done before the lookup so that a reply moved from the user defaults is read in the same
    // call.
    moveClearSecretToKeychain(kOldUserDefaultsKey, wrapper, kAccount);
    return wrapper.objectForKey(kKeychainValueData).stringValue();
}

void TwitterAuthorizationCache::write(const std::string& reply) {
    auto wrapper = item();
    store(wrapper, reply);
}

void TwitterAuthorizationCache::remove() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The old key is cleared as well as the keychain item, so a later read finds nothing to move
    // back in after logout.
    if (defaults->stringForKey(kOldUserDefaultsKey)) {
        defaults->removeObjectForKey(kOldUserDefaultsKey);
        defaults->synchronize();
    }
    item().resetKeychainItem();
}
