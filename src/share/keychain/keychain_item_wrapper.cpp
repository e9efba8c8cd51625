/*
 * Keeps the item as an in-memory dictionary of attributes plus the secret string, loaded at
 * construction and written back on each changed value. The query (generic attribute and optional
 * access group) finds the item; writeToKeychain updates it when found and adds it otherwise.
 * attributesOf and secretOf split the dictionary into the attributes and the secret's bytes for
 * those calls, and itemDataFrom joins them back.
 */
#include "src/share/keychain/keychain_item_wrapper.h"

#include "platform/foundation/log.h"

namespace {

std::shared_ptr<platform::Keychain> keychain() { return platform::Keychain::defaultKeychain(); }

}  // namespace

KeychainItemWrapper::KeychainItemWrapper(std::string identifier, std::optional<std::string> accessGroup)
    : keychainItemData_(platform::Value::dictionary({})), genericPasswordQuery_(platform::Value::dictionary({})) {
    genericPasswordQuery_.set(platform::kKeychainAttrGeneric, identifier);
    if (accessGroup) genericPasswordQuery_.set(platform::kKeychainAttrAccessGroup, *accessGroup);

    platform::KeychainItem found;
    // A found item fills the dictionary directly. Otherwise the dictionary is still empty here, so
    // resetKeychainItem deletes nothing and only sets empty account, label, description and
    // secret; no keychain write happens yet.
    if (keychain()->copyMatching(genericPasswordQuery_, &found) == platform::kKeychainSuccess) {
        keychainItemData_ = itemDataFrom(found);
        return;
    }
    resetKeychainItem();
    keychainItemData_.set(platform::kKeychainAttrGeneric, identifier);
    if (accessGroup) keychainItemData_.set(platform::kKeychainAttrAccessGroup, *accessGroup);
}

platform::Value KeychainItemWrapper::objectForKey(const std::string& key) const { return keychainItemData_[key]; }

platform::KeychainStatus KeychainItemWrapper::setObjectForKey(const platform::Value& value, const std::string& key) {
    // An equal value skips the write, so on a fresh wrapper setting the account to "" creates no
    // item, since "" is already the placeholder.
    if (value.isNull() || keychainItemData_[key] == value) return platform::kKeychainSuccess;
    keychainItemData_.set(key, value);
    return writeToKeychain();
}

platform::KeychainStatus KeychainItemWrapper::resetKeychainItem() {
    platform::KeychainStatus status = platform::kKeychainSuccess;
    if (keychainItemData_.count() > 0) {
        status = keychain()->deleteItems(attributesOf(keychainItemData_));
        // An item never stored is not an error to reset.
        if (status == platform::kKeychainItemNotFound) status = platform::kKeychainSuccess;
        if (status != platform::kKeychainSuccess) VNX_LOG("Problem deleting current dictionary.");
    } else {
        keychainItemData_ = platform::Value::dictionary({});
    }
    for (const char* key : {platform::kKeychainAttrAccount, platform::kKeychainAttrLabel,
                            platform::kKeychainAttrDescription, kKeychainValueData})
        keychainItemData_.set(key, "");
    return status;
}

platform::KeychainStatus KeychainItemWrapper::writeToKeychain() {
    platform::Data secret = secretOf(keychainItemData_);
    platform::KeychainItem found;
    // The item is looked up at each write, not remembered, so after a reset deletes it the next
    // set adds it again.
    if (keychain()->copyMatching(genericPasswordQuery_, &found) == platform::kKeychainSuccess) {
        platform::KeychainStatus status = keychain()->updateItems(found.attributes, attributesOf(keychainItemData_), &secret);
        if (status != platform::kKeychainSuccess) VNX_LOG("Couldn't update the Keychain Item.");
        return status;
    }
    platform::KeychainStatus status = keychain()->addItem(attributesOf(keychainItemData_), secret);
    if (status != platform::kKeychainSuccess) VNX_LOG("Couldn't add the Keychain Item.");
    return status;
}

platform::Value KeychainItemWrapper::attributesOf(const platform::Value& itemData) {
    platform::Value attributes = platform::Value::dictionary({});
    for (const auto& [key, value] : itemData.asDictionary())
        if (key != kKeychainValueData) attributes.set(key, value);
    return attributes;
}

platform::Data KeychainItemWrapper::secretOf(const platform::Value& itemData) {
    return platform::dataFromString(itemData[kKeychainValueData].stringValue());
}

platform::Value KeychainItemWrapper::itemDataFrom(const platform::KeychainItem& item) {
    // Attributes that are not a dictionary give an empty one; the data is read back as a string
    // under kKeychainValueData.
    platform::Value data = item.attributes.isDictionary() ? item.attributes : platform::Value::dictionary({});
    data.set(kKeychainValueData, platform::stringFromData(item.data));
    return data;
}
