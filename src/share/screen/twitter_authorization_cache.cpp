#include "src/share/screen/twitter_authorization_cache.h"

#include "platform/foundation/user_defaults.h"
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

// A reply kept in the clear by an older version moves to the keychain once.
void moveOldReply() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto old = defaults->stringForKey(kOldUserDefaultsKey);
    if (!old) return;
    auto wrapper = item();
    if (wrapper.objectForKey(kKeychainValueData).stringValue().empty()) store(wrapper, *old);
    defaults->removeObjectForKey(kOldUserDefaultsKey);
    defaults->synchronize();
}

}  // namespace

std::string TwitterAuthorizationCache::read() {
    moveOldReply();
    return item().objectForKey(kKeychainValueData).stringValue();
}

void TwitterAuthorizationCache::write(const std::string& reply) {
    auto wrapper = item();
    store(wrapper, reply);
}

void TwitterAuthorizationCache::remove() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (defaults->stringForKey(kOldUserDefaultsKey)) {
        defaults->removeObjectForKey(kOldUserDefaultsKey);
        defaults->synchronize();
    }
    item().resetKeychainItem();
}
