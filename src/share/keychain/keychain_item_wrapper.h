// KeychainItemWrapper: one generic-password item of the keychain seen as a dictionary of
// attributes (account, label, description, generic attribute, access group) plus the
// secret as a string under kKeychainValueData. The item is read when the wrapper is made
// and written back whenever a value changes; an item never stored holds empty values and
// costs no write until something is set.
//
// The item is found by its generic attribute (the identifier) and access group. The
// keychain tells items apart by service, account and access group, so every wrapper of the
// application sets its own account before its secret:
//
//   KeychainItemWrapper item("TwitterAuthorization", std::nullopt);
//   item.setObjectForKey("twitter", platform::kKeychainAttrAccount);
//   item.setObjectForKey(reply, kKeychainValueData);
//   std::string again = item.objectForKey(kKeychainValueData).stringValue();
//
// A keychain failure is logged and its status handed back; it never ends the program.
// The secret is never logged. Main thread only (one wrapper per item at a time).
#pragma once

#include <optional>
#include <string>

#include "platform/device/keychain.h"
#include "platform/foundation/value.h"

inline constexpr const char* kKeychainValueData = "v_Data";

class KeychainItemWrapper {
public:
    // initWithIdentifier:accessGroup:
    KeychainItemWrapper(std::string identifier, std::optional<std::string> accessGroup);

    // The value stored under `key` (null when there is none).
    platform::Value objectForKey(const std::string& key) const;
    // A null value, or one equal to the stored one, changes nothing (and writes nothing).
    platform::KeychainStatus setObjectForKey(const platform::Value& value, const std::string& key);
    // Deletes the stored item and empties account, label, description and value.
    platform::KeychainStatus resetKeychainItem();

    const platform::Value& keychainItemData() const { return keychainItemData_; }
    const platform::Value& genericPasswordQuery() const { return genericPasswordQuery_; }

private:
    platform::KeychainStatus writeToKeychain();
    // The item's attributes without the secret, and the secret's bytes.
    static platform::Value attributesOf(const platform::Value& itemData);
    static platform::Data secretOf(const platform::Value& itemData);
    static platform::Value itemDataFrom(const platform::KeychainItem& item);

    platform::Value keychainItemData_;
    platform::Value genericPasswordQuery_;
};
