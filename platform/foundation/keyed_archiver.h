// KeyedArchiver / KeyedUnarchiver: objects saved by key in a binary property list (feed
// archives, analytics sessions, cached records).
//
// A class becomes archivable by deriving from Archivable, writing its fields in
// encodeWithCoder(), reading them in a constructor taking a KeyedUnarchiver&, and
// registering itself under a class name, which the archive records:
//
//   class Link : public platform::Archivable {
//   public:
//       explicit Link(platform::KeyedUnarchiver& coder)
//           : href_(coder.decodeStringForKey("href").value_or("")) {}
//       void encodeWithCoder(platform::KeyedArchiver& coder) const override {
//           coder.encodeObjectForKey(href_, "href");
//       }
//   };
//   VNX_REGISTER_ARCHIVABLE(Link, "Link");                 // in link.cpp
//
//   platform::KeyedArchiver::archiveRootObjectToFile(feed, path, &error);       // atomic
//   auto feed = platform::KeyedUnarchiver::unarchiveObjectWithFile<Feed>(path);  // null if none
//
// Decoding checks every type: a missing key, a value of another type (a string where an
// integer was written, a Link where a Feed is expected, an int64 out of int32 range), an
// unregistered class name, or a corrupt or truncated archive all decode as absent (null,
// nullopt, 0, false), never a crash. An object shared by several fields is written once
// and decodes as one object; a reference cycle decodes with the back reference absent.
// A decoder that throws makes its object absent.
//
// The file is a binary property list: {"$format": "varnex keyed archive", "$version": 1,
// "$top": {key: value}, "$objects": [{"$class": name, "$fields": {key: value}}]}, where an
// object in a value is a UID, its index in "$objects".
//
// Thread safety: one archiver or unarchiver per thread; the class registry is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace platform {

namespace plist_bridge {
class PlistDates;
class BinaryPlistReader;
struct BinaryPlistObject;
}

class KeyedArchiver;
class KeyedUnarchiver;

class Archivable {
public:
    virtual ~Archivable() = default;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// Class names and factories of archivable classes.
class ArchivableClasses {
public:
    using Factory = std::function<std::shared_ptr<Archivable>(KeyedUnarchiver&)>;

    // Registers T under `name`, decoded by T's constructor from a KeyedUnarchiver&.
    template <class T>
    static void registerClass(std::string name) {
        registerClass<T>(std::move(name), [](KeyedUnarchiver& coder) -> std::shared_ptr<Archivable> {
            return std::make_shared<T>(coder);
        });
    }
    template <class T>
    static void registerClass(std::string name, Factory factory) {
        registerFactory(std::move(name), std::type_index(typeid(T)), std::move(factory));
    }

    static void registerFactory(std::string name, std::type_index type, Factory factory);
    static std::optional<std::string> nameOf(std::type_index type);
    static Factory factoryFor(std::string_view name);
};

#define VNX_ARCHIVABLE_CONCAT2(a, b) a##b
#define VNX_ARCHIVABLE_CONCAT(a, b) VNX_ARCHIVABLE_CONCAT2(a, b)
// Registers an archivable class at load time (put it in the class's .cpp file).
#define VNX_REGISTER_ARCHIVABLE(Type, name)                                             \
    static const bool VNX_ARCHIVABLE_CONCAT(vnxArchivableRegistered_, __COUNTER__) = \
        (::platform::ArchivableClasses::registerClass<Type>(name), true)

class KeyedArchiver {
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    void encodeBoolForKey(bool value, std::string_view key);
    void encodeInt32ForKey(std::int32_t value, std::string_view key);
    void encodeInt64ForKey(std::int64_t value, std::string_view key);
    void encodeFloatForKey(float value, std::string_view key);
    void encodeDoubleForKey(double value, std::string_view key);
    // Strings, numbers, data, dates, arrays and dictionaries of them. Null writes nothing;
    // a null inside an array or dictionary, or a string with a NUL character, makes the
    // archive fail (encodedData()).
    void encodeObjectForKey(const Value& value, std::string_view key);
    // A nested archivable object (null writes nothing). Its class must be registered.
    void encodeObjectForKey(const std::shared_ptr<const Archivable>& object, std::string_view key);
    // Arrays and dictionaries of archivable objects (null items are left out).
    template <class T>
    void encodeArrayOfObjectsForKey(const std::vector<std::shared_ptr<T>>& objects, std::string_view key) {
        std::vector<std::shared_ptr<const Archivable>> items(objects.begin(), objects.end());
        encodeArchivableArray(items, key);
    }
    template <class T>
    void encodeDictionaryOfObjectsForKey(const std::vector<std::pair<std::string, std::shared_ptr<T>>>& objects,
                                         std::string_view key) {
        std::vector<std::pair<std::string, std::shared_ptr<const Archivable>>> items(objects.begin(), objects.end());
        encodeArchivableDictionary(items, key);
    }

    // The archive so far; nullopt (with the reason) when a value could not be encoded.
    std::optional<Data> encodedData(Error* error = nullptr) const;

    // An archive whose key "root" holds the object or value.
    static std::optional<Data> archivedDataWithRootObject(const std::shared_ptr<const Archivable>& object,
                                                          Error* error = nullptr);
    static std::optional<Data> archivedDataWithRootObject(const Value& value, Error* error = nullptr);
    // Writes the archive atomically; false (with the reason) on failure, the old file intact.
    static bool archiveRootObjectToFile(const std::shared_ptr<const Archivable>& object, const std::string& path,
                                        Error* error = nullptr, unsigned mode = 0644);
    static bool archiveRootObjectToFile(const Value& value, const std::string& path, Error* error = nullptr,
                                        unsigned mode = 0644);

    static constexpr const char* kRootKey = "root";

private:
    void encodeArchivableArray(const std::vector<std::shared_ptr<const Archivable>>& objects, std::string_view key);
    void encodeArchivableDictionary(
        const std::vector<std::pair<std::string, std::shared_ptr<const Archivable>>>& objects, std::string_view key);
    std::uint64_t reference(const std::shared_ptr<const Archivable>& object);
    void set(std::string_view key, void* node);

    void* root_;                    // the archive dictionary (libplist node)
    void* objects_;                 // its "$objects" array
    std::vector<void*> fields_;     // dictionaries being filled: "$top", then nested objects' "$fields"
    std::unordered_map<const Archivable*, std::uint64_t> ids_;
    std::vector<std::shared_ptr<const Archivable>> keepAlive_;  // so no address is reused while encoding
    std::unique_ptr<plist_bridge::PlistDates> dates_;            // the dates, kept out of libplist's hands
    std::string problem_;
};

class KeyedUnarchiver {
public:
    // Null when the data is not a readable archive. The unarchiver keeps the bytes (and
    // reads them where they lie), so a caller done with them moves them in.
    static std::unique_ptr<KeyedUnarchiver> unarchiverForReadingWithData(Data data);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    bool containsValueForKey(std::string_view key) const;
    bool decodeBoolForKey(std::string_view key) const;
    std::int32_t decodeInt32ForKey(std::string_view key) const;
    std::int64_t decodeInt64ForKey(std::string_view key) const;
    float decodeFloatForKey(std::string_view key) const;
    double decodeDoubleForKey(std::string_view key) const;
    // Plain values; null when absent or when the key holds archived objects.
    Value decodeObjectForKey(std::string_view key) const;
    std::optional<std::string> decodeStringForKey(std::string_view key) const;
    std::optional<Data> decodeDataForKey(std::string_view key) const;
    std::optional<Date> decodeDateForKey(std::string_view key) const;
    Value decodeArrayForKey(std::string_view key) const;       // null unless an array of plain values
    Value decodeDictionaryForKey(std::string_view key) const;  // null unless a dictionary of plain values

    template <class T>
    std::shared_ptr<T> decodeObjectOfClassForKey(std::string_view key) {
        return std::dynamic_pointer_cast<T>(decodeArchivableForKey(key));
    }
    // Nullopt unless the key holds an array (dictionary) whose every item is a T.
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> decodeArrayOfObjectsOfClassForKey(std::string_view key) {
        auto items = decodeArchivableArrayForKey(key);
        if (!items) return std::nullopt;
        std::vector<std::shared_ptr<T>> out;
        out.reserve(items->size());
        for (auto& item : *items) {
            auto typed = std::dynamic_pointer_cast<T>(std::move(item));
            if (!typed) return std::nullopt;
            out.push_back(std::move(typed));
        }
        return out;
    }
    template <class T>
    std::optional<std::vector<std::pair<std::string, std::shared_ptr<T>>>> decodeDictionaryOfObjectsOfClassForKey(
        std::string_view key) {
        auto items = decodeArchivableDictionaryForKey(key);
        if (!items) return std::nullopt;
        std::vector<std::pair<std::string, std::shared_ptr<T>>> out;
        out.reserve(items->size());
        for (auto& [name, item] : *items) {
            auto typed = std::dynamic_pointer_cast<T>(item);
            if (!typed) return std::nullopt;
            out.emplace_back(name, std::move(typed));
        }
        return out;
    }

    // The root object of an archive made by archivedDataWithRootObject / archiveRootObjectToFile;
    // null when absent, of another class, or unreadable.
    template <class T>
    static std::shared_ptr<T> unarchiveObjectWithData(Data data) {
        auto coder = unarchiverForReadingWithData(std::move(data));
        return coder ? coder->decodeObjectOfClassForKey<T>(KeyedArchiver::kRootKey) : nullptr;
    }
    template <class T>
    static std::shared_ptr<T> unarchiveObjectWithFile(const std::string& path) {
        auto data = readArchiveFile(path);
        return data ? unarchiveObjectWithData<T>(std::move(*data)) : nullptr;
    }
    // A root that is a plain value.
    static Value unarchiveValueWithData(Data data);
    static Value unarchiveValueWithFile(const std::string& path);

    std::shared_ptr<Archivable> decodeArchivableForKey(std::string_view key);
    std::optional<std::vector<std::shared_ptr<Archivable>>> decodeArchivableArrayForKey(std::string_view key);
    std::optional<std::vector<std::pair<std::string, std::shared_ptr<Archivable>>>> decodeArchivableDictionaryForKey(
        std::string_view key);

private:
    KeyedUnarchiver();
    static std::optional<Data> readArchiveFile(const std::string& path);
    using Object = plist_bridge::BinaryPlistObject;
    std::optional<Object> nodeForKey(std::string_view key) const;
    std::int64_t integerOf(const std::optional<Object>& node) const;
    std::shared_ptr<Archivable> objectForNode(const std::optional<Object>& node);

    enum class State : std::uint8_t { NotDecoded, Decoding, Decoded };
    Data bytes_;
    std::unique_ptr<plist_bridge::BinaryPlistReader> reader_;  // over bytes_
    std::unique_ptr<Object> objects_;                           // "$objects"
    std::vector<Object> fields_;
    std::vector<State> states_;
    std::vector<std::shared_ptr<Archivable>> decoded_;
    std::vector<std::pair<std::size_t, ArchivableClasses::Factory>> factories_;  // by class name's place in the bytes
};

}  // namespace platform
