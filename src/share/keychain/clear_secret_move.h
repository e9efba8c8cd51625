// moveClearSecretToKeychain: the one road by which a secret that an older version kept in
// the user defaults, in the clear, reaches the keychain. The clear copy fills the item only
// while the item holds no secret (a secret stored since then is newer and wins), and the
// clear copy leaves the user defaults as soon as the keychain holds a secret, whichever it
// is. When the keychain cannot take it, the clear copy stays rather than being lost.
//
//   KeychainItemWrapper item("FBSessionSecret", std::nullopt);
//   moveClearSecretToKeychain("FBSessionSecret", item, "FBSessionSecret");
//
// Main thread only, like the wrapper.
#pragma once

#include <string>

#include "src/share/keychain/keychain_item_wrapper.h"

// `account` is the item's own account, set before the secret as every wrapper does.
void moveClearSecretToKeychain(const std::string& userDefaultsKey, KeychainItemWrapper& item, const std::string& account);
