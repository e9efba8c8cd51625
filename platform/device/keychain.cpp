/*
 * Keeps items, each an attribute dictionary plus secret data, in memory and persists them as one
 * AES-GCM sealed binary property list under a random 32-byte key stored beside it. Every public
 * operation takes the mutex, rereads the file if an earlier read failed and works on items_.
 * Changes call save() and restore the previous items when saving fails, so memory matches disk.
 * Two flags guard the file: unread_ after a read failure that says nothing of its bytes, and
 * unreadableInPlace_ when a damaged file could not be moved aside; while either holds, nothing is
 * written.
 */
#include "platform/device/keychain.h"

#include <cerrno>
#include <cstring>

#include "platform/foundation/aes.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/random.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"

namespace platform {

namespace {

// File layout: magic, nonce, then the sealed binary property list (ciphertext and tag).
// The magic is authenticated too, so a file of another version cannot pass for this one.
constexpr char kMagic[8] = {'V', 'N', 'X', 'K', 'C', 'H', '0', '1'};
constexpr std::size_t kKeySize = 32;
constexpr const char* kAttributesKey = "attributes";
constexpr const char* kDataKey = "data";

// The magic is both the file's first eight bytes and the additional authenticated data given to
// seal and open.
Data magic() { return Data(kMagic, kMagic + sizeof kMagic); }

// Whether a reading failed because nothing is there (rather than for want of access, a
// descriptor or the disk).
bool isAbsent(const Error& error) { return error.domain == kPOSIXErrorDomain && error.code == ENOENT; }

std::string identityPart(const Value& attributes, const char* key) {
    const Value& v = attributes[key];
    // A missing attribute reads as an empty string, so it matches another item's missing attribute
    // in duplicate checks.
    return v.isNull() ? std::string() : v.description();
}

}  // namespace

std::shared_ptr<Keychain> Keychain::defaultKeychain() {
    return Singletons::instance<Keychain>([] { return std::make_shared<Keychain>(Sandbox::deviceDirectory()); });
}

// The load result is not checked here; a failed read leaves the keychain empty and is retried by
// later operations through readAgainIfUnread.
Keychain::Keychain(std::string folder) : folder_(std::move(folder)) { load(); }

std::string Keychain::databasePath() const { return joinPath(folder_, "keychain.db"); }
std::string Keychain::keyPath() const { return joinPath(folder_, "keychain.key"); }

bool Keychain::ensureKey() {
    // A key already loaded or made is reused; only a file of exactly 32 bytes counts as a key.
    if (key_.size() == kKeySize) return true;
    Error readError;
    auto stored = readFile(keyPath(), &readError);
    if (stored && stored->size() == kKeySize) {
        key_ = *stored;
        return true;
    }
    // A key that is there but cannot be read now (no access, no descriptor left, an I/O error)
    // may be the one the file on disk is sealed under: a new key written over it would lose
    // every item for good.
    if (!stored && !isAbsent(readError)) {
        log("Keychain: %@ cannot be read (%@); nothing is written until it can", keyPath(),
            readError.localizedDescription());
        return false;
    }
    // Reached when the key file is absent or holds other than 32 bytes; in the latter case the new
    // key is written over it.
    Data key = randomBytes(kKeySize);
    Error error;
    if (!createDirectory(folder_, &error, 0700) || !writeFileAtomically(keyPath(), key, &error, 0600)) {
        log("Keychain: cannot store the device key: %@", error.localizedDescription());
        return false;
    }
    // key_ changes only after the key is on disk, so a failed write leaves no key in memory that
    // the disk lacks.
    key_ = std::move(key);
    return true;
}

bool Keychain::setAsideUnreadable(const std::string& why) const {
    const std::string aside = databasePath() + ".damaged";
    Error error;
    // Only one set-aside copy is kept: an earlier .damaged file is removed before the move.
    if (fileExists(aside)) removeItem(aside);
    // When the move fails the flag stays set, and save() retries the move before any write.
    unreadableInPlace_ = !moveItem(databasePath(), aside, &error);
    if (unreadableInPlace_)
        log("Keychain: %@ cannot be read (%@) nor moved aside (%@); nothing is written over it", databasePath(), why,
            error.localizedDescription());
    else
        log("Keychain: %@ cannot be read (%@); it was moved to %@ and the keychain starts empty", databasePath(), why,
            aside);
    return !unreadableInPlace_;
}

void Keychain::readAgainIfUnread() const {
    if (unread_) load();
}

bool Keychain::keepUnread(const std::string& path, const Error& why) const {
    // Logs only on the first failure in a row, since every operation retries the read while
    // unread_ holds.
    if (!unread_)
        log("Keychain: %@ cannot be read now (%@); the keychain is left in place and nothing is written until it "
            "can be read",
            path, why.localizedDescription());
    unread_ = true;
    // Nothing of the file is known, so the keychain answers as empty until a read succeeds.
    items_.clear();
    return false;
}

bool Keychain::load() const {
    // Cleared first so that no return path below leaves items of an earlier read.
    items_.clear();
    Error readError;
    auto file = readFile(databasePath(), &readError);
    if (!file && isAbsent(readError)) {  // no keychain yet
        unread_ = false;
        // No database file is an empty, readable keychain; the first save() creates it.
        return true;
    }
    // Only bytes that were read and do not open are damage; a reading that failed says nothing
    // of the file, which is kept as it is.
    if (!file) return keepUnread(databasePath(), readError);
    Error keyError;
    auto stored = readFile(keyPath(), &keyError);
    // An unreadable key file is handled like an unreadable database, since it may hold the key the
    // database is sealed under.
    if (!stored && !isAbsent(keyError)) return keepUnread(keyPath(), keyError);
    // From here both files were read, or the key is absent, so any failure below means the bytes
    // themselves do not open.
    unread_ = false;
    Data header = magic();
    // Checks the key's size, that the file is at least magic plus nonce long, and that it starts
    // with the magic, before any slicing.
    bool ok = stored && stored->size() == kKeySize && file->size() >= header.size() + kAESGCMNonceSize &&
              std::memcmp(file->data(), header.data(), header.size()) == 0;
    std::optional<Value> plist;
    if (ok) {
        // The stored key is adopted before opening, so save() reuses it even if the file then
        // fails to open and is moved aside.
        key_ = *stored;
        // The magic takes bytes 0 to 7, the next kAESGCMNonceSize bytes are the nonce, and the
        // rest is the ciphertext with its tag.
        Data nonce(file->begin() + header.size(), file->begin() + header.size() + kAESGCMNonceSize);
        Data sealed(file->begin() + header.size() + kAESGCMNonceSize, file->end());
        auto opened = aesGCMOpen(key_, nonce, sealed, header);
        if (opened) plist = PropertyListSerialization::propertyListFromData(*opened);
        // A property list that opens but is not an array is damage, like a failed open.
        ok = plist && plist->isArray();
    }
    if (!ok) {
        // The reason only tells a 32-byte key from a missing or wrong-sized one. load() answers
        // false even when the file was moved aside and the keychain starts empty.
        setAsideUnreadable(stored && stored->size() == kKeySize ? "it does not open with the device key"
                                                                : "the device key is missing");
        return false;
    }
    for (const Value& entry : plist->asArray()) {
        const Value& attributes = entry[kAttributesKey];
        const Value& data = entry[kDataKey];
        // Entries without dictionary attributes or data secrets are skipped silently, so the next
        // save() drops them.
        if (attributes.isDictionary() && data.isData()) items_.push_back({attributes, data.asData()});
    }
    return true;
}

KeychainStatus Keychain::save() {
    // A file that could not be read is never written over: a damaged one is moved aside first.
    if (unread_) return kKeychainIOError;
    // A damaged file still in place is moved aside now; if it still cannot be moved, nothing is
    // written.
    if (unreadableInPlace_ && !setAsideUnreadable("still")) return kKeychainIOError;
    if (!ensureKey()) return kKeychainIOError;
    Array entries;
    entries.reserve(items_.size());
    for (const KeychainItem& item : items_)
        entries.push_back(Value::dictionary({{kAttributesKey, item.attributes}, {kDataKey, item.data}}));
    auto plain = PropertyListSerialization::dataFromPropertyList(Value(std::move(entries)), PropertyListFormat::Binary);
    // A serialization failure is reported as a parameter error, not an I/O error.
    if (!plain) return kKeychainParamError;
    Data header = magic();
    Data nonce = randomBytes(kAESGCMNonceSize);  // fresh for every write under the same key
    auto sealed = aesGCMSeal(key_, nonce, *plain, header);
    if (!sealed) return kKeychainIOError;
    // Assembled in the order load() slices it: magic, nonce, then the sealed bytes.
    Data file = header;
    file.insert(file.end(), nonce.begin(), nonce.end());
    file.insert(file.end(), sealed->begin(), sealed->end());
    Error error;
    // On failure the callers roll items_ back, so memory again matches what was last saved.
    if (!writeFileAtomically(databasePath(), file, &error, 0600)) {
        log("Keychain: cannot write %@: %@", databasePath(), error.localizedDescription());
        return kKeychainIOError;
    }
    return kKeychainSuccess;
}

std::vector<std::size_t> Keychain::matches(const Value& query) const {
    std::vector<std::size_t> found;
    // Every query key must be present in the item's attributes with an equal value; an empty query
    // matches every item. Indices come in stored order.
    const Dictionary& wanted = query.asDictionary();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        bool all = true;
        for (const auto& [key, value] : wanted) {
            const Value* have = items_[i].attributes.asDictionary().find(key);
            if (!have || *have != value) {
                all = false;
                break;
            }
        }
        if (all) found.push_back(i);
    }
    return found;
}

// Identity is service, account and access group together; no other attribute makes items distinct.
// except names one index to skip, and size_t(-1) skips none.
bool Keychain::duplicates(const Value& attributes, std::size_t except) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i == except) continue;
        const Value& other = items_[i].attributes;
        if (identityPart(other, kKeychainAttrService) == identityPart(attributes, kKeychainAttrService) &&
            identityPart(other, kKeychainAttrAccount) == identityPart(attributes, kKeychainAttrAccount) &&
            identityPart(other, kKeychainAttrAccessGroup) == identityPart(attributes, kKeychainAttrAccessGroup))
            return true;
    }
    return false;
}

KeychainStatus Keychain::addItem(const Value& attributes, const Data& secret) {
    if (!attributes.isDictionary()) return kKeychainParamError;
    std::lock_guard lock(mutex_);
    readAgainIfUnread();
    if (duplicates(attributes, std::size_t(-1))) return kKeychainDuplicateItem;
    items_.push_back({attributes, secret});
    KeychainStatus status = save();
    // Undoing the push keeps memory equal to the file when saving fails.
    if (status != kKeychainSuccess) items_.pop_back();
    return status;
}

KeychainStatus Keychain::copyMatching(const Value& query, KeychainItem* item) const {
    if (!query.isDictionary()) return kKeychainParamError;
    std::lock_guard lock(mutex_);
    readAgainIfUnread();
    auto found = matches(query);
    if (found.empty()) return kKeychainItemNotFound;
    // Only the first match in stored order is answered; a null item just tests presence.
    if (item) *item = items_[found.front()];
    return kKeychainSuccess;
}

KeychainStatus Keychain::copyAllMatching(const Value& query, std::vector<KeychainItem>* items) const {
    if (!query.isDictionary()) return kKeychainParamError;
    std::lock_guard lock(mutex_);
    readAgainIfUnread();
    auto found = matches(query);
    if (found.empty()) return kKeychainItemNotFound;
    if (items) {
        // Cleared only on success, so on ItemNotFound the caller's vector is left as it was.
        items->clear();
        for (std::size_t i : found) items->push_back(items_[i]);
    }
    return kKeychainSuccess;
}

KeychainStatus Keychain::updateItems(const Value& query, const Value& attributes, const Data* secret) {
    if (!query.isDictionary() || !attributes.isDictionary()) return kKeychainParamError;
    std::lock_guard lock(mutex_);
    readAgainIfUnread();
    auto found = matches(query);
    if (found.empty()) return kKeychainItemNotFound;
    // A full copy, restored if the merged attributes clash or saving fails.
    std::vector<KeychainItem> before = items_;
    for (std::size_t i : found) {
        // set merges: listed keys replace or add values while other attributes stay; the secret is
        // replaced only when one is given.
        for (const auto& [key, value] : attributes.asDictionary()) items_[i].attributes.set(key, value);
        if (secret) items_[i].data = *secret;
    }
    for (std::size_t i : found) {
        // Checked after all merges, so two matched items updated into the same identity clash with
        // each other too.
        if (duplicates(items_[i].attributes, i)) {
            items_ = std::move(before);
            return kKeychainDuplicateItem;
        }
    }
    KeychainStatus status = save();
    if (status != kKeychainSuccess) items_ = std::move(before);
    return status;
}

KeychainStatus Keychain::deleteItems(const Value& query) {
    if (!query.isDictionary()) return kKeychainParamError;
    std::lock_guard lock(mutex_);
    readAgainIfUnread();
    auto found = matches(query);
    if (found.empty()) return kKeychainItemNotFound;
    std::vector<KeychainItem> before = items_;
    // Erased from the highest index down, so the lower indices in found stay valid.
    for (auto it = found.rbegin(); it != found.rend(); ++it) items_.erase(items_.begin() + std::ptrdiff_t(*it));
    KeychainStatus status = save();
    if (status != kKeychainSuccess) items_ = std::move(before);
    return status;
}

}  // namespace platform
