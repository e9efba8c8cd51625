// Keychain: the stand-in for the platform's store of secrets. It keeps generic-password
// items: a dictionary of attributes (service, account, label, description, generic
// attribute, access group, or any other key) and the secret bytes.
//
// Items live in the device folder (outside the application's home), in one file of mode
// 0600 encrypted with AES-256-GCM under a random per-device key kept beside it (also 0600),
// so no secret is ever on disk in the clear. Every change is written at once, atomically.
// Secrets are never logged. A file that reads but does not open (decrypt) is damage: it is
// moved aside to "keychain.db.damaged" (one copy kept) and the keychain starts empty; while it
// cannot be moved, nothing is written over it (a change answers kKeychainIOError). A file or
// key that cannot be read now (no access, no descriptor left, an I/O error: anything but
// absent) is no damage: both stay as they are, the keychain reads as empty, a change answers
// kKeychainIOError, and each operation reads them again until they read. A new device key is
// made only where none exists.
//
// Operations answer the platform's status codes. An item is identified by its service,
// account and access group (each absent counting as empty): adding a second item with the
// same three is kDuplicateItem. A query is a dictionary of attributes; an item matches when
// it has every one of them with an equal value (an empty query matches every item).
//
//   auto keychain = platform::Keychain::defaultKeychain();
//   auto attributes = platform::Value::dictionary({{platform::kKeychainAttrService, "twitter"},
//                                                  {platform::kKeychainAttrAccount, "reader"}});
//   keychain->addItem(attributes, platform::dataFromString(token));
//   platform::KeychainItem item;
//   if (keychain->copyMatching(attributes, &item) == platform::kKeychainSuccess) use(item.data);
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace platform {

using KeychainStatus = std::int32_t;
inline constexpr KeychainStatus kKeychainSuccess = 0;
inline constexpr KeychainStatus kKeychainItemNotFound = -25300;
inline constexpr KeychainStatus kKeychainDuplicateItem = -25299;
inline constexpr KeychainStatus kKeychainParamError = -50;  // a query or attributes that are not a dictionary
inline constexpr KeychainStatus kKeychainIOError = -36;     // the keychain file could not be written

inline constexpr const char* kKeychainAttrService = "service";
inline constexpr const char* kKeychainAttrAccount = "account";
inline constexpr const char* kKeychainAttrLabel = "label";
inline constexpr const char* kKeychainAttrDescription = "description";
inline constexpr const char* kKeychainAttrGeneric = "generic";
inline constexpr const char* kKeychainAttrAccessGroup = "accessGroup";

struct KeychainItem {
    Value attributes;  // a dictionary
    Data data;         // the secret
};

class Keychain {
public:
    // The keychain in Sandbox::deviceDirectory(), one per launch (a Singletons member).
    static std::shared_ptr<Keychain> defaultKeychain();

    // A keychain kept in `folder` (keychain.db and keychain.key), read now.
    explicit Keychain(std::string folder);

    KeychainStatus addItem(const Value& attributes, const Data& secret);
    // The first item matching the query.
    KeychainStatus copyMatching(const Value& query, KeychainItem* item) const;
    KeychainStatus copyAllMatching(const Value& query, std::vector<KeychainItem>* items) const;
    // Sets the given attributes (and the secret, when given) on every matching item.
    KeychainStatus updateItems(const Value& query, const Value& attributes, const Data* secret = nullptr);
    KeychainStatus deleteItems(const Value& query);

    std::string databasePath() const;
    std::string keyPath() const;

private:
    // Reads the file into items_; false when it could not be read (kept) or is damaged (set aside).
    bool load() const;
    // After a reading that failed: reads again, the cause may have passed.
    void readAgainIfUnread() const;
    // A file that could not be read now: kept in place, said once, nothing written over it.
    bool keepUnread(const std::string& path, const Error& why) const;
    KeychainStatus save();
    // Moves the file that could not be read (for `why`) to its damaged name; false when it stays.
    bool setAsideUnreadable(const std::string& why) const;
    bool ensureKey();
    std::vector<std::size_t> matches(const Value& query) const;  // indices, under the lock
    bool duplicates(const Value& attributes, std::size_t except) const;

    std::string folder_;
    mutable std::mutex mutex_;
    // What the file holds; read again by the queries too while a reading failed.
    mutable std::vector<KeychainItem> items_;
    mutable Data key_;
    // A damaged file that could not be moved aside.
    mutable bool unreadableInPlace_ = false;
    // The file or the key could not be read at the last reading.
    mutable bool unread_ = false;
};

}  // namespace platform
