/*
 * Keeps the application's defaults as a dictionary of property-list values, backed by one file.
 * Reads look first at the set values, then at the registered defaults, then at the global domain.
 * Setters only change memory and mark the object dirty. synchronize() takes a snapshot under
 * mutex_, serializes it as a binary property list, and skips the write when the bytes and the
 * file's stamp match what was last read or written. Otherwise it writes the file atomically and
 * records the new bytes and stamp. saveMutex_ serializes saves and guards saved_, and the
 * destructor saves any leftover changes.
 */
#include "platform/foundation/user_defaults.h"

#include <sys/stat.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/singletons.h"

namespace platform {

namespace {

// The defaults are the user's: private to the application.
constexpr unsigned kFileMode = 0600;

// Refuses nulls and objects at any depth of arrays and dictionaries; every other type is accepted.
// Dictionary keys are not checked, only their values.
bool holdsOnlyPlistValues(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null:
        case Value::Type::Object: return false;
        case Value::Type::Array:
            for (const Value& item : v.asArray())
                if (!holdsOnlyPlistValues(item)) return false;
            return true;
        case Value::Type::Dictionary:
            for (const auto& [key, item] : v.asDictionary())
                if (!holdsOnlyPlistValues(item)) return false;
            return true;
        default: return true;
    }
}

std::string defaultsFileName() {
    std::string id = Bundle::mainBundle()->bundleIdentifier();
    // An empty identifier, "." or "..", would not make a usable file name, so a fixed name is used
    // instead.
    if (id.empty() || id == "." || id == "..") id = "varnex";
    for (char& c : id)
        if (c == '/') c = '_';
    return id + ".plist";
}

// What the phone's global domain answers for keys the application has not set.
Value globalDomainValue(std::string_view key) {
    // Only the two global keys get an answer; every other key reads as null.
    if (key == kAppleLanguagesKey) {
        Value languages = Value::array();
        for (std::string& language : Settings::listValue(kLanguagesSetting)) languages.append(Value(std::move(language)));
        return languages;
    }
    if (key == kAppleLocaleKey) return Value(Settings::value(kLocaleSetting));
    return Value();
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    return Singletons::instance<UserDefaults>([] {
        return std::make_shared<UserDefaults>(joinPath(Sandbox::preferencesDirectory(), defaultsFileName()));
    });
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    // A missing file is not an error: the defaults simply start empty.
    if (!fileExists(path_)) return;
    Error error;
    auto bytes = readFile(path_, &error);
    auto saved = bytes ? PropertyListSerialization::propertyListFromData(*bytes, nullptr, &error) : std::nullopt;
    if (saved && saved->isDictionary()) {
        // The loaded values start out clean, since dirty_ stays false.
        values_ = *saved;
        std::lock_guard saving(saveMutex_);
        // Recording the bytes read, with the file's stamp, lets an unchanged save at exit skip the
        // write.
        rememberSaved(std::move(*bytes));
    } else {
        // A file that cannot be read or parsed, or whose root is not a dictionary, is logged and
        // ignored; the next save replaces it.
        log("UserDefaults: ignoring unreadable %@: %@", path_, error.isSet() ? error.localizedDescription() : "not a dictionary");
    }
}

std::optional<UserDefaults::FileStamp> UserDefaults::stampOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Device, inode, size, modification time in nanoseconds and permission bits. A replacement or
    // an edit by another writer changes at least one of them in the usual case.
    return FileStamp{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                     std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, unsigned(st.st_mode & 07777)};
}

void UserDefaults::rememberSaved(Data bytes) {
    // If the file cannot be stat'ed, nothing is remembered, so the next save always writes.
    auto stamp = stampOf(path_);
    if (stamp) saved_ = SavedFile{std::move(bytes), *stamp};
    else saved_.reset();
}

UserDefaults::~UserDefaults() {
    Error error;
    // Unsaved changes are written on destruction; a failure can only be logged here.
    if (!synchronize(&error)) log("UserDefaults: could not save %@: %@", path_, error.localizedDescription());
}

const Value* UserDefaults::find(std::string_view key) const {
    // A set value hides a registered one with the same key.
    if (const Value* v = values_.asDictionary().find(key)) return v;
    return registered_.asDictionary().find(key);
}

Value UserDefaults::objectForKey(std::string_view key) const {
    {
        // The lock covers only the lookup; the value is copied out before the lock is released.
        std::lock_guard lock(mutex_);
        if (const Value* v = find(key)) return *v;
    }
    // The global domain is consulted outside the lock, because it reads Settings.
    return globalDomainValue(key);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (v.isString()) return v.asString();
    // Numbers come back as their description, for example 25 as "25".
    if (v.isNumber()) return v.stringValue();
    return std::nullopt;
}

long long UserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).longLongValue(); }
float UserDefaults::floatForKey(std::string_view key) const { return objectForKey(key).floatValue(); }
double UserDefaults::doubleForKey(std::string_view key) const { return objectForKey(key).doubleValue(); }
bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).boolValue(); }

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (v.isData()) return v.asData();
    return std::nullopt;
}

std::optional<Date> UserDefaults::dateForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (v.isDate()) return v.asDate();
    return std::nullopt;
}

Value UserDefaults::arrayForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isArray() ? v : Value();
}

Value UserDefaults::dictionaryForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isDictionary() ? v : Value();
}

void UserDefaults::setObjectForKey(const Value& value, std::string_view key) {
    if (value.isNull()) {
        // Storing null means removal, so a registered default for the key becomes visible again.
        removeObjectForKey(key);
        return;
    }
    if (!holdsOnlyPlistValues(value)) {
        // Refused values are dropped; the stored value and the dirty flag stay as they were.
        log("UserDefaults: refused a value for \"%@\" that a property list cannot hold", key);
        return;
    }
    std::lock_guard lock(mutex_);
    values_.set(std::string(key), value);
    dirty_ = true;
}

void UserDefaults::setIntegerForKey(long long value, std::string_view key) { setObjectForKey(Value(value), key); }
void UserDefaults::setFloatForKey(float value, std::string_view key) { setObjectForKey(Value(value), key); }
void UserDefaults::setDoubleForKey(double value, std::string_view key) { setObjectForKey(Value(value), key); }
void UserDefaults::setBoolForKey(bool value, std::string_view key) { setObjectForKey(Value(value), key); }

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    // Removing an absent key does not dirty the object, so no write follows. Registered defaults
    // are never removed here.
    if (!values_.contains(key)) return;
    values_.remove(key);
    dirty_ = true;
}

void UserDefaults::registerDefaults(const Value& dictionary) {
    const Dictionary* d = dictionary.dictionaryIf();
    // Anything that is not a dictionary is ignored. Entries that fail the property-list check are
    // skipped one by one, and registration never marks the object dirty.
    if (!d) return;
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : *d)
        if (holdsOnlyPlistValues(value)) registered_.set(key, value);
}

bool UserDefaults::synchronize(Error* error) {
    // One save at a time, so a newer snapshot is never overwritten by an older one.
    std::lock_guard saving(saveMutex_);
    Value snapshot;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_) {
            Error::clear(error);
            return true;
        }
        // dirty_ is cleared before the write, so a change made during the write sets it again and
        // is saved next time.
        snapshot = values_;
        dirty_ = false;
    }
    // Written outside the lock so readers are not held up by the disk.
    auto data = PropertyListSerialization::dataFromPropertyList(snapshot, PropertyListFormat::Binary, error);
    // The skip also requires mode 0600 and an unchanged stamp. A file whose permissions or
    // contents changed behind this process is therefore rewritten.
    if (data && saved_ && saved_->bytes == *data && saved_->stamp.mode == kFileMode && stampOf(path_) == saved_->stamp) {
        Error::clear(error);  // the file holds these bytes already
        return true;
    }
    auto slash = path_.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash);
    // Serialization failure, folder creation failure or write failure each leave ok false.
    bool ok = data && (folder.empty() || createDirectory(folder, error, 0700)) &&
              writeFileAtomically(path_, *data, error, kFileMode);
    if (ok) rememberSaved(std::move(*data));
    if (!ok) {
        std::lock_guard lock(mutex_);
        // After a failed save the object is marked dirty again, so a later synchronize or the
        // destructor retries the write.
        dirty_ = true;
    }
    return ok;
}

Value UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    Value merged = registered_;
    // Set values override registered ones; the global domain is not part of the result.
    for (const auto& [key, value] : values_.asDictionary()) merged.set(key, value);
    return merged;
}

}  // namespace platform
