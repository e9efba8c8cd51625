#include "platform/foundation/keyed_archiver.h"

#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <mutex>

#include "platform/foundation/binary_plist_writer.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/plist_bridge.h"

namespace platform {

namespace {

constexpr const char* kFormatKey = "$format";
constexpr const char* kFormatName = "varnex keyed archive";
constexpr const char* kVersionKey = "$version";
constexpr std::uint64_t kVersion = 1;
constexpr const char* kTopKey = "$top";
constexpr const char* kObjectsKey = "$objects";
constexpr const char* kClassKey = "$class";
constexpr const char* kFieldsKey = "$fields";
constexpr std::size_t kMaxNesting = 512;

struct Registry {
    std::mutex mutex;
    std::map<std::string, ArchivableClasses::Factory, std::less<>> factories;
    std::unordered_map<std::type_index, std::string> names;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

std::string keyString(std::string_view key) { return std::string(key); }

bool isType(plist_t node, plist_type type) { return node && plist_get_node_type(node) == type; }

}  // namespace

// Registry

void ArchivableClasses::registerFactory(std::string name, std::type_index type, Factory factory) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.names.insert_or_assign(type, name);
    r.factories.insert_or_assign(std::move(name), std::move(factory));
}

std::optional<std::string> ArchivableClasses::nameOf(std::type_index type) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.names.find(type);
    if (it == r.names.end()) return std::nullopt;
    return it->second;
}

ArchivableClasses::Factory ArchivableClasses::factoryFor(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(name);
    return it == r.factories.end() ? Factory() : it->second;
}

// KeyedArchiver

KeyedArchiver::KeyedArchiver() : dates_(std::make_unique<plist_bridge::PlistDates>()) {
    root_ = plist_new_dict();
    plist_dict_set_item(root_, kFormatKey, plist_new_string(kFormatName));
    plist_dict_set_item(root_, kVersionKey, plist_new_uint(kVersion));
    plist_t top = plist_new_dict();
    plist_dict_set_item(root_, kTopKey, top);
    objects_ = plist_new_array();
    plist_dict_set_item(root_, kObjectsKey, objects_);
    fields_.push_back(top);
}

KeyedArchiver::~KeyedArchiver() { plist_free(root_); }

void KeyedArchiver::set(std::string_view key, void* node) { plist_dict_set_item(fields_.back(), keyString(key).c_str(), node); }

void KeyedArchiver::encodeBoolForKey(bool value, std::string_view key) { set(key, plist_new_bool(value ? 1 : 0)); }
void KeyedArchiver::encodeInt32ForKey(std::int32_t value, std::string_view key) { encodeInt64ForKey(value, key); }
void KeyedArchiver::encodeInt64ForKey(std::int64_t value, std::string_view key) {
    set(key, plist_new_uint(std::uint64_t(value)));
}
void KeyedArchiver::encodeFloatForKey(float value, std::string_view key) { set(key, plist_new_real(value)); }
void KeyedArchiver::encodeDoubleForKey(double value, std::string_view key) { set(key, plist_new_real(value)); }

void KeyedArchiver::encodeObjectForKey(const Value& value, std::string_view key) {
    if (value.isNull()) return;
    std::string problem;
    plist_t node = plist_bridge::toNode(value, &problem, *dates_);
    if (!node) {
        if (problem_.empty()) problem_ = "cannot encode \"" + keyString(key) + "\": " + problem;
        return;
    }
    set(key, node);
}

void KeyedArchiver::encodeObjectForKey(const std::shared_ptr<const Archivable>& object, std::string_view key) {
    if (!object) return;
    set(key, plist_new_uid(reference(object)));
}

void KeyedArchiver::encodeArchivableArray(const std::vector<std::shared_ptr<const Archivable>>& objects,
                                          std::string_view key) {
    plist_t array = plist_new_array();
    for (const auto& object : objects)
        if (object) plist_array_append_item(array, plist_new_uid(reference(object)));
    set(key, array);
}

void KeyedArchiver::encodeArchivableDictionary(
    const std::vector<std::pair<std::string, std::shared_ptr<const Archivable>>>& objects, std::string_view key) {
    plist_t dict = plist_new_dict();
    for (const auto& [name, object] : objects)
        if (object) plist_dict_set_item(dict, name.c_str(), plist_new_uid(reference(object)));
    set(key, dict);
}

std::uint64_t KeyedArchiver::reference(const std::shared_ptr<const Archivable>& object) {
    if (auto it = ids_.find(object.get()); it != ids_.end()) return it->second;
    const Archivable& target = *object;
    auto name = ArchivableClasses::nameOf(std::type_index(typeid(target)));
    if (!name) assertFailure(std::string("archiving an unregistered class: ") + typeid(target).name());
    std::uint64_t id = keepAlive_.size();  // one entry per object, in "$objects" order
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, kClassKey, plist_new_string(name->c_str()));
    plist_t fields = plist_new_dict();
    plist_dict_set_item(entry, kFieldsKey, fields);
    plist_array_append_item(objects_, entry);
    // Known before its fields are written, so a reference back to it (a cycle) ends here.
    ids_.emplace(object.get(), id);
    keepAlive_.push_back(object);
    fields_.push_back(fields);
    try {
        object->encodeWithCoder(*this);
    } catch (...) {
        fields_.pop_back();
        throw;
    }
    fields_.pop_back();
    return id;
}

std::optional<Data> KeyedArchiver::encodedData(Error* error) const {
    if (!problem_.empty()) {
        Error::set(error, Error::withDescription("KeyedArchiverErrorDomain", 1, problem_));
        return std::nullopt;
    }
    auto data = plist_bridge::binaryPlistBytesOrLibplist(root_, *dates_);
    if (!data) {
        Error::set(error, Error::withDescription("KeyedArchiverErrorDomain", 1, "cannot write the archive"));
        return std::nullopt;
    }
    Error::clear(error);
    return data;
}

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const std::shared_ptr<const Archivable>& object,
                                                              Error* error) {
    KeyedArchiver archiver;
    archiver.encodeObjectForKey(object, kRootKey);
    return archiver.encodedData(error);
}

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const Value& value, Error* error) {
    KeyedArchiver archiver;
    archiver.encodeObjectForKey(value, kRootKey);
    return archiver.encodedData(error);
}

bool KeyedArchiver::archiveRootObjectToFile(const std::shared_ptr<const Archivable>& object, const std::string& path,
                                            Error* error, unsigned mode) {
    auto data = archivedDataWithRootObject(object, error);
    return data && writeFileAtomically(path, *data, error, mode);
}

bool KeyedArchiver::archiveRootObjectToFile(const Value& value, const std::string& path, Error* error,
                                            unsigned mode) {
    auto data = archivedDataWithRootObject(value, error);
    return data && writeFileAtomically(path, *data, error, mode);
}

// KeyedUnarchiver

KeyedUnarchiver::KeyedUnarchiver() = default;

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::unarchiverForReadingWithData(const Data& data) {
    if (data.size() < 8 || data.size() > std::numeric_limits<std::uint32_t>::max() ||
        std::memcmp(data.data(), "bplist00", 8) != 0)
        return nullptr;
    auto dates = std::make_unique<plist_bridge::PlistDates>();
    auto withPlaceholders = dates->takeFromBinary(data.data(), data.size());
    const std::uint8_t* bytes = withPlaceholders ? withPlaceholders->data() : data.data();
    if (!plist_bridge::binaryPlistIsSafe(bytes, data.size())) return nullptr;
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes), std::uint32_t(data.size()), &root);
    if (!root) return nullptr;
    std::unique_ptr<KeyedUnarchiver> coder(new KeyedUnarchiver);
    coder->root_ = root;  // freed by the destructor from here on
    coder->dates_ = std::move(dates);
    if (!isType(root, PLIST_DICT)) return nullptr;
    plist_t format = plist_dict_get_item(root, kFormatKey);
    plist_t version = plist_dict_get_item(root, kVersionKey);
    plist_t top = plist_dict_get_item(root, kTopKey);
    plist_t objects = plist_dict_get_item(root, kObjectsKey);
    std::uint64_t v = 0;
    if (!isType(format, PLIST_STRING) || !isType(version, PLIST_UINT) || !isType(top, PLIST_DICT) ||
        !isType(objects, PLIST_ARRAY))
        return nullptr;
    std::uint64_t length = 0;
    const char* name = plist_get_string_ptr(format, &length);
    plist_get_uint_val(version, &v);
    if (!name || std::string_view(name, length) != kFormatName || v != kVersion) return nullptr;
    coder->fields_.push_back(top);
    // Entries are looked up by index many times; the list answers in constant time.
    plist_bridge::forEachArrayItem(objects, [&](plist_t entry) {
        coder->entries_.push_back(entry);
        return true;
    });
    coder->states_.assign(coder->entries_.size(), State::NotDecoded);
    coder->decoded_.resize(coder->entries_.size());
    return coder;
}

KeyedUnarchiver::~KeyedUnarchiver() {
    if (root_) plist_free(root_);
}

std::optional<Data> KeyedUnarchiver::readArchiveFile(const std::string& path) { return readFile(path); }

void* KeyedUnarchiver::nodeForKey(std::string_view key) const {
    return plist_dict_get_item(fields_.back(), keyString(key).c_str());
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const { return nodeForKey(key) != nullptr; }

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) const {
    plist_t node = nodeForKey(key);
    if (isType(node, PLIST_BOOLEAN)) {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    return decodeInt64ForKey(key) != 0;
}

std::int64_t KeyedUnarchiver::decodeInt64ForKey(std::string_view key) const {
    plist_t node = nodeForKey(key);
    if (isType(node, PLIST_UINT)) {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return std::int64_t(u);
    }
    if (isType(node, PLIST_BOOLEAN)) {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b;
    }
    return 0;
}

std::int32_t KeyedUnarchiver::decodeInt32ForKey(std::string_view key) const {
    std::int64_t v = decodeInt64ForKey(key);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return 0;
    return std::int32_t(v);
}

double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) const {
    plist_t node = nodeForKey(key);
    if (isType(node, PLIST_REAL)) {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    if (isType(node, PLIST_UINT)) return double(decodeInt64ForKey(key));
    return 0;
}

float KeyedUnarchiver::decodeFloatForKey(std::string_view key) const { return float(decodeDoubleForKey(key)); }

Value KeyedUnarchiver::decodeObjectForKey(std::string_view key) const {
    plist_t node = nodeForKey(key);
    Value v;
    if (!node || !plist_bridge::fromNode(node, v, false, *dates_)) return {};
    return v;
}

std::optional<std::string> KeyedUnarchiver::decodeStringForKey(std::string_view key) const {
    plist_t node = nodeForKey(key);
    if (!isType(node, PLIST_STRING)) return std::nullopt;
    std::uint64_t length = 0;
    const char* p = plist_get_string_ptr(node, &length);
    return p ? std::string(p, length) : std::string();
}

std::optional<Data> KeyedUnarchiver::decodeDataForKey(std::string_view key) const {
    plist_t node = nodeForKey(key);
    if (!isType(node, PLIST_DATA)) return std::nullopt;
    std::uint64_t length = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
    return p ? Data(p, p + length) : Data();
}

std::optional<Date> KeyedUnarchiver::decodeDateForKey(std::string_view key) const {
    plist_t node = nodeForKey(key);
    if (!isType(node, PLIST_DATE)) return std::nullopt;
    return dates_->dateOf(node);
}

Value KeyedUnarchiver::decodeArrayForKey(std::string_view key) const {
    Value v = decodeObjectForKey(key);
    return v.isArray() ? v : Value();
}

Value KeyedUnarchiver::decodeDictionaryForKey(std::string_view key) const {
    Value v = decodeObjectForKey(key);
    return v.isDictionary() ? v : Value();
}

std::shared_ptr<Archivable> KeyedUnarchiver::objectForNode(void* node) {
    if (!isType(node, PLIST_UID)) return nullptr;
    std::uint64_t id = 0;
    plist_get_uid_val(node, &id);
    if (id >= states_.size()) return nullptr;
    if (states_[id] == State::Decoded) return decoded_[id];
    if (states_[id] == State::Decoding) return nullptr;  // a cycle: the back reference stays absent
    if (fields_.size() > kMaxNesting) return nullptr;      // a hostile chain of objects would exhaust the stack
    plist_t entry = entries_[id];
    plist_t className = isType(entry, PLIST_DICT) ? plist_dict_get_item(entry, kClassKey) : nullptr;
    plist_t fields = isType(entry, PLIST_DICT) ? plist_dict_get_item(entry, kFieldsKey) : nullptr;
    states_[id] = State::Decoded;  // failures below stay absent
    if (!isType(className, PLIST_STRING) || !isType(fields, PLIST_DICT)) return nullptr;
    std::uint64_t length = 0;
    const char* name = plist_get_string_ptr(className, &length);
    auto factory = ArchivableClasses::factoryFor(std::string_view(name ? name : "", name ? length : 0));
    if (!factory) return nullptr;
    states_[id] = State::Decoding;
    fields_.push_back(fields);
    std::shared_ptr<Archivable> object;
    try {
        object = factory(*this);
    } catch (const std::exception& e) {
        log("KeyedUnarchiver: dropped an object of class %s: %s", name, e.what());
        object = nullptr;
    }
    fields_.pop_back();
    states_[id] = State::Decoded;
    decoded_[id] = object;
    return object;
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeArchivableForKey(std::string_view key) {
    return objectForNode(nodeForKey(key));
}

std::optional<std::vector<std::shared_ptr<Archivable>>> KeyedUnarchiver::decodeArchivableArrayForKey(
    std::string_view key) {
    plist_t node = nodeForKey(key);
    if (!isType(node, PLIST_ARRAY)) return std::nullopt;
    std::vector<std::shared_ptr<Archivable>> out;
    out.reserve(plist_array_get_size(node));
    bool ok = plist_bridge::forEachArrayItem(node, [&](plist_t child) {
        auto object = objectForNode(child);
        if (!object) return false;
        out.push_back(std::move(object));
        return true;
    });
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::vector<std::pair<std::string, std::shared_ptr<Archivable>>>>
KeyedUnarchiver::decodeArchivableDictionaryForKey(std::string_view key) {
    plist_t node = nodeForKey(key);
    if (!isType(node, PLIST_DICT)) return std::nullopt;
    std::vector<std::pair<std::string, std::shared_ptr<Archivable>>> out;
    bool ok = plist_bridge::forEachDictionaryItem(node, [&](const char* name, plist_t child) {
        auto object = name ? objectForNode(child) : nullptr;
        if (!object) return false;
        out.emplace_back(name, std::move(object));
        return true;
    });
    if (!ok) return std::nullopt;
    return out;
}

Value KeyedUnarchiver::unarchiveValueWithData(const Data& data) {
    auto coder = unarchiverForReadingWithData(data);
    return coder ? coder->decodeObjectForKey(KeyedArchiver::kRootKey) : Value();
}

Value KeyedUnarchiver::unarchiveValueWithFile(const std::string& path) {
    auto data = readFile(path);
    return data ? unarchiveValueWithData(*data) : Value();
}

}  // namespace platform
