/*
 * Moves a secret left in the user defaults into a keychain item, filling only an empty item and
 * dropping the defaults copy once the keychain holds a secret.
 */
#include "src/share/keychain/clear_secret_move.h"

#include "platform/foundation/user_defaults.h"

void moveClearSecretToKeychain(const std::string& userDefaultsKey, KeychainItemWrapper& item, const std::string& account) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto old = defaults->stringForKey(userDefaultsKey);
    if (!old) return;
    if (item.objectForKey(kKeychainValueData).stringValue().empty()) {
        // A failed write returns early, so the clear copy stays for the next try.
        if (item.setObjectForKey(account, platform::kKeychainAttrAccount) != platform::kKeychainSuccess) return;
        if (item.setObjectForKey(*old, kKeychainValueData) != platform::kKeychainSuccess) return;
    }
    defaults->removeObjectForKey(userDefaultsKey);
    defaults->synchronize();
}
