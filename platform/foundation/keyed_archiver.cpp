/*
 * Saves objects by key into a binary property list and reads them back. KeyedArchiver builds a
 * libplist tree. fields_ is a stack of dictionaries being filled: "$top" at the bottom, then each
 * object's "$fields" while that object encodes itself. reference() turns each object into a UID,
 * its index in "$objects", and remembers the index by address so a shared object is written only
 * once. KeyedUnarchiver checks the header keys, then reads through a BinaryPlistReader over the
 * bytes it keeps. It decodes each object by its UID on demand and tracks a state per index so that
 * cycles stop. A process-wide table, guarded by one mutex, maps class names to factories and types
 * to names.
 */
#include "platform/foundation/keyed_archiver.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <mutex>

#include "platform/foundation/binary_plist_reader.h"
#include "platform/foundation/binary_plist_writer.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/plist_bridge.h"

namespace platform {

namespace {

// The writer and reader share these keys. unarchiverForReadingWithData rejects any archive whose
// format string or version differs from these values.
constexpr const char* kFormatKey = "$format";
constexpr const char* kFormatName = "varnex keyed archive";
constexpr const char* kVersionKey = "$version";
constexpr std::uint64_t kVersion = 1;
constexpr const char* kTopKey = "$top";
constexpr const char* kObjectsKey = "$objects";
constexpr const char* kClassKey = "$class";
constexpr const char* kFieldsKey = "$fields";

// names is keyed by type and is used when encoding; factories is keyed by name and is used when
// decoding. std::less<> lets factoryFor search with a string_view without building a string.
struct ArchivableClassTable {
    std::mutex mutex;
    std::map<std::string, ArchivableClasses::Factory, std::less<>> factories;
    std::unordered_map<std::type_index, std::string> names;
};

ArchivableClassTable& archivableClassTable() {
    // The table is created on first use and never deleted, so registrations made while other
    // statics initialise, and lookups during static destruction, still find it.
    static ArchivableClassTable* r = new ArchivableClassTable;
    return *r;
}

// The libplist calls here take NUL-terminated keys, so the view is copied into a string to get
// one.
std::string keyString(std::string_view key) { return std::string(key); }

}  // namespace

// ArchivableClassTable

void ArchivableClasses::registerFactory(std::string name, std::type_index type, Factory factory) {
    ArchivableClassTable& r = archivableClassTable();
    std::lock_guard lock(r.mutex);
    // Registering again replaces the earlier entries. If one type is registered under two names,
    // both names keep a factory, but nameOf gives the latest.
    r.names.insert_or_assign(type, name);
    r.factories.insert_or_assign(std::move(name), std::move(factory));
}

std::optional<std::string> ArchivableClasses::nameOf(std::type_index type) {
    ArchivableClassTable& r = archivableClassTable();
    std::lock_guard lock(r.mutex);
    auto it = r.names.find(type);
    if (it == r.names.end()) return std::nullopt;
    return it->second;
}

ArchivableClasses::Factory ArchivableClasses::factoryFor(std::string_view name) {
    ArchivableClassTable& r = archivableClassTable();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(name);
    // An unknown name gives an empty Factory, and callers test it as a bool.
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
    // Seeding the stack with "$top" makes the top-level encode calls write into "$top".
    fields_.push_back(top);
}

// objects_ and every field dictionary are children of root_, so they are freed with it.
KeyedArchiver::~KeyedArchiver() { plist_free(root_); }

// Writes into the innermost dictionary being filled. Writing the same key twice in one dictionary
// replaces the earlier node.
void KeyedArchiver::set(std::string_view key, void* node) { plist_dict_set_item(fields_.back(), keyString(key).c_str(), node); }

void KeyedArchiver::encodeBoolForKey(bool value, std::string_view key) { set(key, plist_new_bool(value ? 1 : 0)); }
void KeyedArchiver::encodeInt32ForKey(std::int32_t value, std::string_view key) { encodeInt64ForKey(value, key); }
// Negative values are stored as their unsigned bit pattern. integerOf casts the value back to
// int64, so -1 round-trips.
void KeyedArchiver::encodeInt64ForKey(std::int64_t value, std::string_view key) {
    set(key, plist_new_uint(std::uint64_t(value)));
}
void KeyedArchiver::encodeFloatForKey(float value, std::string_view key) { set(key, plist_new_real(value)); }
void KeyedArchiver::encodeDoubleForKey(double value, std::string_view key) { set(key, plist_new_real(value)); }

void KeyedArchiver::encodeObjectForKey(const Value& value, std::string_view key) {
    // A null value writes no key, so decoding it later gives absent.
    if (value.isNull()) return;
    std::string problem;
    plist_t node = plist_bridge::toNode(value, &problem, *dates_);
    if (!node) {
        // Only the first problem is kept. Encoding goes on, and encodedData reports the problem.
        if (problem_.empty()) problem_ = "cannot encode \"" + keyString(key) + "\": " + problem;
        return;
    }
    set(key, node);
}

void KeyedArchiver::encodeObjectForKey(const std::shared_ptr<const Archivable>& object, std::string_view key) {
    // A null object writes no key.
    if (!object) return;
    set(key, plist_new_uid(reference(object)));
}

void KeyedArchiver::encodeArchivableArray(const std::vector<std::shared_ptr<const Archivable>>& objects,
                                          std::string_view key) {
    plist_t array = plist_new_array();
    // Null items are dropped, so [a, null, b] encodes two UIDs.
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

// The first time an object is seen, it gets an entry in "$objects" and its fields are encoded into
// that entry. Later references to it return the same id.
std::uint64_t KeyedArchiver::reference(const std::shared_ptr<const Archivable>& object) {
    if (auto it = ids_.find(object.get()); it != ids_.end()) return it->second;
    const Archivable& target = *object;
    auto name = ArchivableClasses::nameOf(std::type_index(typeid(target)));
    if (!name) assertFailure(std::string("archiving an unregistered class: ") + typeid(target).name());
    // Each new object is appended once both to keepAlive_ and to "$objects", so the size before
    // appending is its index: the third object gets id 2.
    std::uint64_t id = keepAlive_.size();  // one entry per object, in "$objects" order
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, kClassKey, plist_new_string(name->c_str()));
    plist_t fields = plist_new_dict();
    plist_dict_set_item(entry, kFieldsKey, fields);
    plist_array_append_item(objects_, entry);
    // Known before its fields are written, so a reference back to it (a cycle) ends here.
    ids_.emplace(object.get(), id);
    // Holding the pointer stops a freed object's address from being reused by another object and
    // matched in ids_ by mistake.
    keepAlive_.push_back(object);
    fields_.push_back(fields);
    // If encodeWithCoder throws, fields_ is restored so the caller's later writes go to the right
    // dictionary. The object's entry stays in "$objects" with whatever fields were written.
    try {
        object->encodeWithCoder(*this);
    } catch (...) {
        fields_.pop_back();
        throw;
    }
    fields_.pop_back();
    return id;
}

// A recorded problem is reported before anything is serialised. On success, the error is cleared.
std::optional<Data> KeyedArchiver::encodedData(Error* error) const {
    if (!problem_.empty()) {
        Error::set(error, Error::withDescription("KeyedArchiverErrorDomain", 1, problem_));
        return std::nullopt;
    }
    // dates_ is passed because dates are kept outside the libplist tree.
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
    // The root is stored under kRootKey, and unarchiveObjectWithData and unarchiveValueWithData
    // read it from there.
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
    // The file is written only if encoding succeeded. The error comes from whichever step failed.
    return data && writeFileAtomically(path, *data, error, mode);
}

bool KeyedArchiver::archiveRootObjectToFile(const Value& value, const std::string& path, Error* error,
                                            unsigned mode) {
    auto data = archivedDataWithRootObject(value, error);
    return data && writeFileAtomically(path, *data, error, mode);
}

// KeyedUnarchiver

KeyedUnarchiver::KeyedUnarchiver() = default;

namespace {

using plist_bridge::BinaryPlistReader;
using Kind = BinaryPlistReader::Kind;
using Object = BinaryPlistReader::Object;

// False when the node is absent.
bool isKind(const std::optional<Object>& object, Kind kind) {
    return object && BinaryPlistReader::kind(*object) == kind;
}

// A plain value (no archived objects) of the list, as the property-list reader gives it.
// `budget` counts the items still allowed, so a value made of shared parts cannot grow
// without bound.
bool plainValue(const BinaryPlistReader& reader, const Object& object, Value& out, std::size_t depth,
                std::size_t& budget) {
    // One budget is shared across the whole value and charged once for every node, containers
    // included. An array of three integers uses 4.
    if (depth > BinaryPlistReader::kMaxNesting || budget == 0) return false;
    --budget;
    switch (BinaryPlistReader::kind(object)) {
        case Kind::Bool: out = Value(reader.boolValue(object)); return true;
        case Kind::Integer: out = Value(static_cast<long long>(std::int64_t(reader.integerValue(object)))); return true;
        case Kind::Real: out = Value(reader.realValue(object)); return true;
        case Kind::Date: out = Value(Date::fromReferenceInterval(reader.realValue(object))); return true;
        case Kind::String: out = Value(reader.stringValue(object)); return true;
        case Kind::Data: {
            std::string_view bytes = reader.dataBytes(object);
            out = Value(Data(bytes.begin(), bytes.end()));
            return true;
        }
        // A UID is an archived object, so a plain value that contains one fails as a whole.
        case Kind::UID: return false;
        case Kind::Array: {
            Array items;
            std::size_t n = BinaryPlistReader::count(object);
            // Limiting the reservation to the budget stops a large claimed count from allocating
            // more than can ever be read.
            items.reserve(std::min(n, budget));
            for (std::size_t i = 0; i < n; ++i) {
                Value item;
                if (!plainValue(reader, reader.item(object, i), item, depth + 1, budget)) return false;
                items.push_back(std::move(item));
            }
            out = Value(std::move(items));
            return true;
        }
        case Kind::Dictionary: {
            Dictionary dict;
            std::size_t n = BinaryPlistReader::count(object);
            for (std::size_t i = 0; i < n; ++i) {
                Value item;
                if (!plainValue(reader, reader.valueAt(object, i), item, depth + 1, budget)) return false;
                // Each key is read as a string.
                dict.set(reader.stringValue(reader.keyAt(object, i)), std::move(item));
            }
            out = Value(std::move(dict));
            return true;
        }
    }
    // Any kind not handled above fails.
    return false;
}

}  // namespace

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::unarchiverForReadingWithData(Data data) {
    // Checks the size and the "bplist00" header before the reader parses anything.
    if (data.size() < 8 || data.size() > std::numeric_limits<std::uint32_t>::max() ||
        std::memcmp(data.data(), "bplist00", 8) != 0)
        return nullptr;
    std::unique_ptr<KeyedUnarchiver> coder(new KeyedUnarchiver);
    coder->bytes_ = std::move(data);  // the reader points into them from here on
    // The bytes have now reached their final place inside the heap-allocated coder, so moving the
    // returned unique_ptr does not move them.
    auto reader = BinaryPlistReader::open(coder->bytes_.data(), coder->bytes_.size());
    if (!reader) return nullptr;
    Object root = reader->top();
    if (BinaryPlistReader::kind(root) != Kind::Dictionary) return nullptr;
    auto format = reader->valueForKey(root, kFormatKey);
    auto version = reader->valueForKey(root, kVersionKey);
    auto top = reader->valueForKey(root, kTopKey);
    auto objects = reader->valueForKey(root, kObjectsKey);
    if (!isKind(format, Kind::String) || !isKind(version, Kind::Integer) || !isKind(top, Kind::Dictionary) ||
        !isKind(objects, Kind::Array))
        return nullptr;
    // Any other format string or version rejects the archive.
    if (reader->stringValue(*format) != kFormatName || reader->integerValue(*version) != kVersion) return nullptr;
    // Keys are looked up in "$top" until an object decodes.
    coder->fields_.push_back(*top);
    coder->objects_ = std::make_unique<Object>(*objects);
    std::size_t count = BinaryPlistReader::count(*objects);
    // There is one state and one slot for each "$objects" entry, indexed by UID.
    coder->states_.assign(count, State::NotDecoded);
    coder->decoded_.resize(count);
    // The reader is moved into the coder only after the archive has passed every check.
    coder->reader_ = std::make_unique<BinaryPlistReader>(std::move(*reader));
    return coder;
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

std::optional<Data> KeyedUnarchiver::readArchiveFile(const std::string& path) { return readFile(path); }

// While a factory runs, this is that object's "$fields"; otherwise it is "$top".
std::optional<Object> KeyedUnarchiver::nodeForKey(std::string_view key) const {
    return reader_->valueForKey(fields_.back(), key);
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const { return nodeForKey(key).has_value(); }

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) const {
    auto node = nodeForKey(key);
    if (isKind(node, Kind::Bool)) return reader_->boolValue(*node);
    // An integer also decodes as a bool, true when it is not zero.
    return integerOf(node) != 0;
}

std::int64_t KeyedUnarchiver::integerOf(const std::optional<Object>& node) const {
    if (isKind(node, Kind::Integer)) return std::int64_t(reader_->integerValue(*node));
    // A bool decodes as 1 or 0.
    if (isKind(node, Kind::Bool)) return reader_->boolValue(*node);
    return 0;
}

std::int64_t KeyedUnarchiver::decodeInt64ForKey(std::string_view key) const { return integerOf(nodeForKey(key)); }

std::int32_t KeyedUnarchiver::decodeInt32ForKey(std::string_view key) const {
    std::int64_t v = decodeInt64ForKey(key);
    // An out-of-range value gives 0 instead of being truncated. For example, 2^31 decodes as 0.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return 0;
    return std::int32_t(v);
}

double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) const {
    auto node = nodeForKey(key);
    if (isKind(node, Kind::Real)) return reader_->realValue(*node);
    // An integer is accepted and converted to double.
    if (isKind(node, Kind::Integer)) return double(std::int64_t(reader_->integerValue(*node)));
    return 0;
}

float KeyedUnarchiver::decodeFloatForKey(std::string_view key) const { return float(decodeDoubleForKey(key)); }

Value KeyedUnarchiver::decodeObjectForKey(std::string_view key) const {
    auto node = nodeForKey(key);
    // Each call gets a fresh budget from the reader.
    std::size_t budget = reader_->itemLimit();
    Value v;
    if (!node || !plainValue(*reader_, *node, v, 0, budget)) return {};
    return v;
}

std::optional<std::string> KeyedUnarchiver::decodeStringForKey(std::string_view key) const {
    auto node = nodeForKey(key);
    if (!isKind(node, Kind::String)) return std::nullopt;
    return reader_->stringValue(*node);
}

std::optional<Data> KeyedUnarchiver::decodeDataForKey(std::string_view key) const {
    auto node = nodeForKey(key);
    if (!isKind(node, Kind::Data)) return std::nullopt;
    std::string_view bytes = reader_->dataBytes(*node);
    return Data(bytes.begin(), bytes.end());
}

std::optional<Date> KeyedUnarchiver::decodeDateForKey(std::string_view key) const {
    auto node = nodeForKey(key);
    if (!isKind(node, Kind::Date)) return std::nullopt;
    return Date::fromReferenceInterval(reader_->realValue(*node));
}

Value KeyedUnarchiver::decodeArrayForKey(std::string_view key) const {
    Value v = decodeObjectForKey(key);
    // The whole value is decoded first; anything that is not an array then becomes null.
    return v.isArray() ? v : Value();
}

Value KeyedUnarchiver::decodeDictionaryForKey(std::string_view key) const {
    Value v = decodeObjectForKey(key);
    return v.isDictionary() ? v : Value();
}

std::shared_ptr<Archivable> KeyedUnarchiver::objectForNode(const std::optional<Object>& node) {
    if (!isKind(node, Kind::UID)) return nullptr;
    std::uint64_t id = reader_->integerValue(*node);
    // A UID past the end of "$objects" gives absent.
    if (id >= states_.size()) return nullptr;
    // A shared object gives back the same pointer every time it is referenced.
    if (states_[id] == State::Decoded) return decoded_[id];
    if (states_[id] == State::Decoding) return nullptr;  // a cycle: the back reference stays absent
    if (fields_.size() > BinaryPlistReader::kMaxNesting) return nullptr;  // a hostile chain of objects would exhaust the stack
    Object entry = reader_->item(*objects_, std::size_t(id));
    bool isDictionary = BinaryPlistReader::kind(entry) == Kind::Dictionary;
    // An entry that is not a dictionary has no class or fields, so it decodes as absent.
    auto className = isDictionary ? reader_->valueForKey(entry, kClassKey) : std::nullopt;
    auto fields = isDictionary ? reader_->valueForKey(entry, kFieldsKey) : std::nullopt;
    states_[id] = State::Decoded;  // failures below stay absent
    if (!isKind(className, Kind::String) || !isKind(fields, Kind::Dictionary)) return nullptr;
    // Objects of one class share their class name's string object: its factory is looked
    // up in the registry (a lock and a search) once per archive, not once per object.
    std::string name = reader_->stringValue(*className);
    // Entries are matched by the class-name string object's place in the bytes. Two separate
    // string objects with the same name get separate entries that hold the same factory.
    auto known = std::find_if(factories_.begin(), factories_.end(),
                              [&](const auto& f) { return f.first == className->contents; });
    if (known == factories_.end())
        known = factories_.insert(factories_.end(), {className->contents, ArchivableClasses::factoryFor(name)});
    const ArchivableClasses::Factory& factory = known->second;
    if (!factory) return nullptr;
    // While the object is decoding, a reference back to it returns null through the Decoding
    // check.
    states_[id] = State::Decoding;
    fields_.push_back(*fields);
    std::shared_ptr<Archivable> object;
    try {
        // The factory reads its fields through the decode calls, which look in the "$fields"
        // pushed above.
        object = factory(*this);
    } catch (const std::exception& e) {
        log("KeyedUnarchiver: dropped an object of class %s: %s", name.c_str(), e.what());
        object = nullptr;
    }
    fields_.pop_back();
    // The result is stored even when it is null, so later references to this id return it without
    // decoding again.
    states_[id] = State::Decoded;
    decoded_[id] = object;
    return object;
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeArchivableForKey(std::string_view key) {
    return objectForNode(nodeForKey(key));
}

std::optional<std::vector<std::shared_ptr<Archivable>>> KeyedUnarchiver::decodeArchivableArrayForKey(
    std::string_view key) {
    auto node = nodeForKey(key);
    if (!isKind(node, Kind::Array)) return std::nullopt;
    std::size_t n = BinaryPlistReader::count(*node);
    std::vector<std::shared_ptr<Archivable>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto object = objectForNode(reader_->item(*node, i));
        // One absent item fails the whole array.
        if (!object) return std::nullopt;
        out.push_back(std::move(object));
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, std::shared_ptr<Archivable>>>>
KeyedUnarchiver::decodeArchivableDictionaryForKey(std::string_view key) {
    auto node = nodeForKey(key);
    if (!isKind(node, Kind::Dictionary)) return std::nullopt;
    std::size_t n = BinaryPlistReader::count(*node);
    std::vector<std::pair<std::string, std::shared_ptr<Archivable>>> out;
    for (std::size_t i = 0; i < n; ++i) {
        auto object = objectForNode(reader_->valueAt(*node, i));
        if (!object) return std::nullopt;
        // Keys are read as strings, in the order they are stored.
        out.emplace_back(reader_->stringValue(reader_->keyAt(*node, i)), std::move(object));
    }
    return out;
}

Value KeyedUnarchiver::unarchiveValueWithData(Data data) {
    auto coder = unarchiverForReadingWithData(std::move(data));
    // Reads the plain value stored under the root key.
    return coder ? coder->decodeObjectForKey(KeyedArchiver::kRootKey) : Value();
}

Value KeyedUnarchiver::unarchiveValueWithFile(const std::string& path) {
    auto data = readFile(path);
    // If the file cannot be read, the result is null.
    return data ? unarchiveValueWithData(std::move(*data)) : Value();
}

}  // namespace platform
