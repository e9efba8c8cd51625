// The keychain item wrapper over the device keychain: an item never stored, writing
// through (and only on a change), reading back after a relaunch, reset, and two wrappers
// kept apart by their accounts.
#include <gtest/gtest.h>

#include "platform/device/keychain.h"
#include "src/share/keychain/keychain_item_wrapper.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Value;

// Each test runs in a scratch home. storedItems counts every item in the default keychain by
// passing an empty query.
class KeychainItemWrapperTest : public platform::testing::TempHomeTest {
protected:
    std::size_t storedItems() {
        std::vector<platform::KeychainItem> items;
        platform::Keychain::defaultKeychain()->copyAllMatching(Value::dictionary({}), &items);
        return items.size();
    }
};

// A wrapper for an identifier with no stored item reads empty strings for account, label,
// description and data. Its generic attribute holds the identifier and its access group holds the
// group passed in. Building it writes no item.
TEST_F(KeychainItemWrapperTest, AnUnknownIdentifierHoldsEmptyValuesAndWritesNothing) {
    KeychainItemWrapper wrapper("Unknown", std::string("group"));
    for (const char* key : {platform::kKeychainAttrAccount, platform::kKeychainAttrLabel,
                            platform::kKeychainAttrDescription, kKeychainValueData})
        EXPECT_EQ(wrapper.objectForKey(key), Value("")) << key;
    EXPECT_EQ(wrapper.objectForKey(platform::kKeychainAttrGeneric), Value("Unknown"));
    EXPECT_EQ(wrapper.objectForKey(platform::kKeychainAttrAccessGroup), Value("group"));
    EXPECT_EQ(storedItems(), 0u);
}

// The inner scope destroys the writing wrapper before the relaunch. The values read afterwards
// must therefore come from the keychain, not from that object's memory.
TEST_F(KeychainItemWrapperTest, ValuesAreWrittenThroughAndReadBackAfterARelaunch) {
    {
        KeychainItemWrapper wrapper("Login", std::nullopt);
        EXPECT_EQ(wrapper.setObjectForKey("reader", platform::kKeychainAttrAccount), platform::kKeychainSuccess);
        EXPECT_EQ(wrapper.setObjectForKey("s3cret", kKeychainValueData), platform::kKeychainSuccess);
    }
    home.relaunch();
    KeychainItemWrapper again("Login", std::nullopt);
    EXPECT_EQ(again.objectForKey(platform::kKeychainAttrAccount), Value("reader"));
    EXPECT_EQ(again.objectForKey(kKeychainValueData), Value("s3cret"));
    EXPECT_EQ(storedItems(), 1u);
    platform::KeychainItem item;
    ASSERT_EQ(platform::Keychain::defaultKeychain()->copyMatching(
                  Value::dictionary({{platform::kKeychainAttrGeneric, "Login"}}), &item),
              platform::kKeychainSuccess);
    EXPECT_EQ(platform::stringFromData(item.data), "s3cret");
    // The value data is stored as the item's data, not as one of its attributes.
    EXPECT_TRUE(item.attributes[kKeychainValueData].isNull()) << "the secret is no attribute";
}

// The item is deleted behind the wrapper's back. Setting a value equal to the one it caches, or a
// null value, still returns success but writes nothing, so the count stays 0. The null also leaves
// the cached value in place. Only a different value writes, which recreates the item.
TEST_F(KeychainItemWrapperTest, TheSameValueTwiceWritesOnceAndANullValueChangesNothing) {
    KeychainItemWrapper wrapper("Login", std::nullopt);
    wrapper.setObjectForKey("reader", platform::kKeychainAttrAccount);
    wrapper.setObjectForKey("s3cret", kKeychainValueData);
    // Removed behind the wrapper's back: a write would bring it back.
    platform::Keychain::defaultKeychain()->deleteItems(Value::dictionary({{platform::kKeychainAttrGeneric, "Login"}}));
    EXPECT_EQ(wrapper.setObjectForKey("s3cret", kKeychainValueData), platform::kKeychainSuccess);
    EXPECT_EQ(wrapper.setObjectForKey(Value(), kKeychainValueData), platform::kKeychainSuccess);
    EXPECT_EQ(storedItems(), 0u);
    EXPECT_EQ(wrapper.objectForKey(kKeychainValueData), Value("s3cret"));
    wrapper.setObjectForKey("other", kKeychainValueData);
    EXPECT_EQ(storedItems(), 1u);
}

// Reset deletes the stored item and empties account and data but keeps the generic identifier.
// Resetting with no item left still succeeds, and a fresh wrapper for the same identifier reads
// empty data.
TEST_F(KeychainItemWrapperTest, ResetDeletesTheItemAndEmptiesItsValues) {
    KeychainItemWrapper wrapper("Login", std::nullopt);
    wrapper.setObjectForKey("reader", platform::kKeychainAttrAccount);
    wrapper.setObjectForKey("s3cret", kKeychainValueData);
    EXPECT_EQ(wrapper.resetKeychainItem(), platform::kKeychainSuccess);
    EXPECT_EQ(storedItems(), 0u);
    EXPECT_EQ(wrapper.objectForKey(kKeychainValueData), Value(""));
    EXPECT_EQ(wrapper.objectForKey(platform::kKeychainAttrAccount), Value(""));
    EXPECT_EQ(wrapper.objectForKey(platform::kKeychainAttrGeneric), Value("Login"));
    EXPECT_EQ(wrapper.resetKeychainItem(), platform::kKeychainSuccess) << "nothing left to delete is no failure";
    EXPECT_EQ(KeychainItemWrapper("Login", std::nullopt).objectForKey(kKeychainValueData), Value(""));
}

// Two identifiers with different accounts give two items. A fresh wrapper for each reads back only
// its own data.
TEST_F(KeychainItemWrapperTest, WrappersWithTheirOwnAccountsKeepTheirOwnItems) {
    KeychainItemWrapper first("First", std::nullopt), second("Second", std::nullopt);
    first.setObjectForKey("one", platform::kKeychainAttrAccount);
    second.setObjectForKey("two", platform::kKeychainAttrAccount);
    first.setObjectForKey("secret one", kKeychainValueData);
    second.setObjectForKey("secret two", kKeychainValueData);
    EXPECT_EQ(KeychainItemWrapper("First", std::nullopt).objectForKey(kKeychainValueData), Value("secret one"));
    EXPECT_EQ(KeychainItemWrapper("Second", std::nullopt).objectForKey(kKeychainValueData), Value("secret two"));
}

// A duplicate item is returned to the caller as a status code, and the test goes on running.
TEST_F(KeychainItemWrapperTest, AFailureIsHandedBackNotFatal) {
    // Two wrappers claiming the same account: the keychain refuses the second item.
    KeychainItemWrapper first("First", std::nullopt), second("Second", std::nullopt);
    first.setObjectForKey("same", platform::kKeychainAttrAccount);
    EXPECT_EQ(second.setObjectForKey("same", platform::kKeychainAttrAccount), platform::kKeychainDuplicateItem);
}

}  // namespace
