// UserDefaults: the application's small persisted state (preferences, counters, tokens),
// a dictionary of property-list values saved in Library/Preferences/<bundle id>.plist.
//
// Reads see the saved (or set) value first, then the registered defaults, which live only
// in memory, then the device's global domain: "AppleLanguages" (an array, from the
// "languages" setting) and "AppleLocale" (from the "locale" setting). Changes are kept in memory until synchronize(), which writes the file
// atomically with mode 0600; the standard instance also saves unsaved changes when it is
// dropped (at a relaunch or exit). The next launch reads the file back. A missing or
// corrupt file reads as empty.
//
//   auto defaults = platform::UserDefaults::standardUserDefaults();
//   defaults->registerDefaults(platform::Value::dictionary({{"max_stories", 25}}));
//   defaults->setObjectForKey("2.1", "version_preference");
//   int n = int(defaults->integerForKey("max_stories"));
//   defaults->synchronize();
//
// Typed readings: strings come back as they are and numbers as their description; the
// numeric and boolean readings follow Value's readings of numbers and strings (0 / false
// for anything else). Values a property list cannot hold (nulls) are refused and logged.
// Secrets do not belong here: they go to the keychain.
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace platform {

inline constexpr const char* kAppleLanguagesKey = "AppleLanguages";
inline constexpr const char* kAppleLocaleKey = "AppleLocale";

class UserDefaults {
public:
    // The application's defaults, one per launch (a Singletons member).
    static std::shared_ptr<UserDefaults> standardUserDefaults();

    // Defaults kept in the file at `path` (read now when it exists).
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    Value objectForKey(std::string_view key) const;  // null when neither set nor registered
    std::optional<std::string> stringForKey(std::string_view key) const;
    long long integerForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;
    std::optional<Date> dateForKey(std::string_view key) const;
    Value arrayForKey(std::string_view key) const;       // null unless an array
    Value dictionaryForKey(std::string_view key) const;  // null unless a dictionary

    // A null value removes the key.
    void setObjectForKey(const Value& value, std::string_view key);
    void setIntegerForKey(long long value, std::string_view key);
    void setFloatForKey(float value, std::string_view key);
    void setDoubleForKey(double value, std::string_view key);
    void setBoolForKey(bool value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Adds the dictionary's entries to the registered defaults (memory only).
    void registerDefaults(const Value& dictionary);

    // Writes unsaved changes; true when there was nothing to write or the write succeeded.
    bool synchronize(Error* error = nullptr);

    // The registered defaults overlaid with the set values.
    Value dictionaryRepresentation() const;
    const std::string& path() const { return path_; }

private:
    // The file as this process last read or wrote it: its bytes and its identity then. A save
    // of the same bytes to the same, untouched, private file writes nothing (and flushes
    // nothing to the disk): most launches end by saving exactly what they read.
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNanoseconds = 0;
        unsigned mode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct SavedFile {
        Data bytes;
        FileStamp stamp;
    };
    static std::optional<FileStamp> stampOf(const std::string& path);
    void rememberSaved(Data bytes);  // under saveMutex_

    const Value* find(std::string_view key) const;  // under the lock
    std::string path_;
    mutable std::mutex mutex_;
    std::mutex saveMutex_;
    std::optional<SavedFile> saved_;  // under saveMutex_
    Value values_ = Value::dictionary();
    Value registered_ = Value::dictionary();
    bool dirty_ = false;
};

}  // namespace platform
