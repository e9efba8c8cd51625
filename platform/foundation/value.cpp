/*
 * Implements Value, a tagged variant over null, bool, integer, real, string, data, date, array,
 * dictionary and object, together with its inline-or-shared string and the insertion-ordered
 * Dictionary. Scalars live in the cell itself. Data, arrays, dictionaries and objects sit in
 * reference-counted boxes that the last holder frees. A writer copies a shared or arena-held
 * container before changing it. Dictionary keeps its entries in a vector in insertion order and
 * adds a hashed slot table only past kIndexThreshold entries. Erasing leaves holes that closeHoles
 * later squeezes out. The lenient string readings and numberDescription supply the conversions
 * behind boolValue, longLongValue, doubleValue and stringValue.
 */
#include "platform/foundation/value.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/seeded_hash.h"
#include "platform/foundation/value_arena.h"

namespace platform {

// An object's default description is its class name in angle brackets.
std::string ValueObject::description() const { return concatenated("<", className(), ">"); }

namespace {

// Used only to build the wrongType message; "?" covers a tag outside the enum.
const char* typeName(Value::Type t) {
    switch (t) {
        case Value::Type::Null: return "null";
        case Value::Type::Bool: return "bool";
        case Value::Type::Integer: return "integer";
        case Value::Type::Real: return "real";
        case Value::Type::String: return "string";
        case Value::Type::Data: return "data";
        case Value::Type::Date: return "date";
        case Value::Type::Array: return "array";
        case Value::Type::Dictionary: return "dictionary";
        case Value::Type::Object: return "object";
    }
    return "?";
}

// Every as...() accessor ends here on a mismatch; for example asInteger on a string throws "value
// of type string used as integer".
[[noreturn]] void wrongType(Value::Type have, const char* want) {
    throw Exception(kInvalidArgumentException,
                    std::string("value of type ") + typeName(have) + " used as " + want);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Strings whose description needs quotes: anything but letters, digits and "_$./:-".
bool needsQuotes(std::string_view s) {
    // An empty string is quoted so that it stays visible in a description.
    if (s.empty()) return true;
    for (unsigned char c : s) {
        // The unsigned char keeps isalnum's argument in its defined range.
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '.' || c == '/' || c == ':' || c == '-')) return true;
    }
    return false;
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // Only '"', '\\' and newline are escaped; other control bytes pass through raw.
        if (c == '\n') { out += "\\n"; continue; }
        out += c;
    }
    return out + "\"";
}

// Arrays print as "(" followed by comma-separated items and ")", dictionaries as "{" followed by
// "key = value;" entries and "}", with each level indented four more spaces. nested is false only
// for the outermost value, so a top-level string prints bare, while a string inside a container is
// quoted when needsQuotes says so.
void describe(const Value& v, std::string& out, int indent, bool nested) {
    std::string pad(indent * 4, ' ');
    switch (v.type()) {
        case Value::Type::Array: {
            const Array& a = v.asArray();
            out += "(";
            for (std::size_t i = 0; i < a.size(); ++i) {
                out += "\n" + pad + "    ";
                describe(a[i], out, indent + 1, true);
                if (i + 1 < a.size()) out += ",";
            }
            out += "\n" + pad + ")";
            break;
        }
        case Value::Type::Dictionary: {
            out += "{";
            for (const auto& [k, val] : v.asDictionary()) {
                out += "\n" + pad + "    " + (needsQuotes(k) ? quoted(k) : k.str()) + " = ";
                describe(val, out, indent + 1, true);
                out += ";";
            }
            out += "\n" + pad + "}";
            break;
        }
        case Value::Type::String: {
            std::string_view s = v.asString();
            if (nested && needsQuotes(s)) out += quoted(s);
            else out += s;
            break;
        }
        // Null prints as "(null)" at the top level and as "<null>" inside a container.
        case Value::Type::Null: out += nested ? "<null>" : "(null)"; break;
        // Numbers, booleans, data, dates and objects use stringValue.
        default: out += v.stringValue(); break;
    }
}

}  // namespace

// ---- ValueString ----

void ValueString::assign(std::string_view s) {
    // Short strings are stored inline and zero-padded, with their length as the tag, so the bytes
    // past the length are always defined.
    if (s.size() <= kInlineCapacity) {
        std::memset(bytes_, 0, sizeof bytes_);
        if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
        tag_ = std::uint8_t(s.size());
        return;
    }
    // A long string gets one allocation holding the header, the characters and a terminating NUL,
    // with its holder count starting at 1. Only the block pointer is stored in bytes_.
    auto* block = static_cast<LongBlock*>(::operator new(sizeof(LongBlock) + s.size() + 1));
    new (block) LongBlock{{1}, s.size()};
    std::memcpy(block->chars(), s.data(), s.size());
    block->chars()[s.size()] = '\0';
    std::memcpy(bytes_, &block, sizeof block);
    tag_ = kLongTag;
}

void ValueString::releaseLong() {
    LongBlock* block = longBlock();
    // The acq_rel ordering lets the last holder see every other holder's accesses before the block
    // is destroyed.
    if (block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~LongBlock();
        ::operator delete(block);
    }
}

// One reservation covers both parts, so neither append reallocates.
std::string ValueString::concat(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a);
    out.append(b);
    return out;
}

std::ostream& operator<<(std::ostream& out, const ValueString& s) { return out << s.view(); }

// ---- Value ----

Value::Value(platform::Data d) : Value(new detail::SharedBox<platform::Data>(std::move(d)), Type::Data) {}
Value::Value(Array a) : Value(new detail::SharedBox<Array>(std::move(a)), Type::Array) {}
Value::Value(platform::Dictionary d) : Value(new detail::SharedBox<platform::Dictionary>(std::move(d)), Type::Dictionary) {}
// A null pointer yields a null Value rather than an Object box.
Value::Value(std::shared_ptr<const ValueObject> object) : Value() {
    if (object) *this = Value(new detail::SharedBox<ObjectPointer>(std::move(object)), Type::Object);
}

void Value::releaseShared() {
    // Only the last holder frees the box; scalar and string types have nothing to free here.
    if (holders().fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    switch (type()) {
        case Type::Data: delete box<platform::Data>(); break;
        case Type::Object: delete box<ObjectPointer>(); break;
        case Type::Array: {
            auto* shared = box<Array>();
            // Containers read into an arena are handed back to that arena instead of being
            // deleted.
            if (ValueArena* arena = ValueArena::of(shared->value)) arena->destroy(shared);
            else delete shared;
            break;
        }
        case Type::Dictionary: {
            auto* shared = box<platform::Dictionary>();
            if (ValueArena* arena = ValueArena::of(shared->value)) arena->destroy(shared);
            else delete shared;
            break;
        }
        default: break;
    }
}

Value Value::array(Array items) { return Value(std::move(items)); }
Value Value::dictionary() { return Value(platform::Dictionary{}); }
Value Value::dictionary(std::initializer_list<std::pair<std::string, Value>> entries) {
    platform::Dictionary d;
    for (const auto& [key, value] : entries) d.set(key, value);
    return Value(std::move(d));
}

// A function-local static, so every lookup miss can return a reference that outlives the call.
const Value& Value::null() {
    static const Value n;
    return n;
}

bool Value::asBool() const {
    // A bool keeps its flag in the first byte of the cell.
    if (isBool()) return cell_.bytes_[0] != 0;
    wrongType(type(), "bool");
}
std::int64_t Value::asInteger() const {
    // Booleans read as 0 or 1; reals are refused, not truncated.
    if (isInteger()) return scalar<std::int64_t>();
    if (isBool()) return asBool();
    wrongType(type(), "integer");
}
double Value::asReal() const {
    if (isReal()) return scalar<double>();
    // Integers and booleans widen to double; every other type throws.
    if (isInteger()) return double(scalar<std::int64_t>());
    if (isBool()) return asBool();
    wrongType(type(), "real");
}
const ValueString& Value::asString() const {
    if (isString()) return cell_;
    wrongType(type(), "string");
}
const platform::Data& Value::asData() const {
    if (isData()) return box<platform::Data>()->value;
    wrongType(type(), "data");
}
platform::Date Value::asDate() const {
    if (isDate()) return platform::Date{scalar<double>()};
    wrongType(type(), "date");
}
const Array& Value::asArray() const {
    if (isArray()) return box<Array>()->value;
    wrongType(type(), "array");
}
const platform::Dictionary& Value::asDictionary() const {
    if (isDictionary()) return box<platform::Dictionary>()->value;
    wrongType(type(), "dictionary");
}
// Copy-on-write: a box with another holder, or one living in an arena, is replaced by a private
// heap copy. The returned reference therefore never alters a value that another Value sees.
Array& Value::mutableArray() {
    if (!isArray()) wrongType(type(), "array");
    // A shared array, or one read into an arena, is copied to the heap before the write.
    if (holders().load(std::memory_order_acquire) > 1 || ValueArena::holds(box<Array>()->value))
        *this = Value(Array(box<Array>()->value));
    return box<Array>()->value;
}
platform::Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) wrongType(type(), "dictionary");
    // The same rule as mutableArray. The copied Dictionary carries its index along through the
    // copy constructor.
    if (holders().load(std::memory_order_acquire) > 1 || ValueArena::holds(box<platform::Dictionary>()->value))
        *this = Value(platform::Dictionary(box<platform::Dictionary>()->value));
    return box<platform::Dictionary>()->value;
}

bool Value::boolValue() const {
    switch (type()) {
        case Type::Bool: return asBool();
        case Type::Integer: return scalar<std::int64_t>() != 0;
        case Type::Real: return scalar<double>() != 0;
        // Strings go through stringBoolValue, so "YES", "true" and "7" read as true. Data, dates,
        // containers, objects and null read as false.
        case Type::String: return stringBoolValue(asString().view());
        default: return false;
    }
}

std::int64_t Value::longLongValue() const {
    switch (type()) {
        case Type::Bool: return asBool();
        case Type::Integer: return scalar<std::int64_t>();
        case Type::Real: {
            double d = scalar<double>();
            // NaN reads as 0, and anything at or beyond plus or minus 2^63 clamps to the int64
            // limits instead of being cast out of range.
            if (std::isnan(d)) return 0;
            if (d >= 9.2233720368547758e18) return INT64_MAX;
            if (d <= -9.2233720368547758e18) return INT64_MIN;
            return std::int64_t(d);
        }
        // Strings saturate too: see stringLongLongValue.
        case Type::String: return stringLongLongValue(asString().view());
        default: return 0;
    }
}

int Value::intValue() const {
    // Strings and reals clamp to the int range.
    if (isString()) return stringIntValue(asString());
    if (isReal()) {
        double d = asReal();
        if (std::isnan(d)) return 0;
        if (d >= 2147483647.0) return INT_MAX;
        if (d <= -2147483648.0) return INT_MIN;
        return int(d);
    }
    // Numbers narrow the way a C cast does, as the platform's intValue does.
    return int(std::uint32_t(std::uint64_t(longLongValue())));
}

double Value::doubleValue() const {
    switch (type()) {
        case Type::Bool: return asBool();
        case Type::Integer: return double(scalar<std::int64_t>());
        case Type::Real: return scalar<double>();
        case Type::String: return stringDoubleValue(asString().view());
        default: return 0;
    }
}

// The float reading narrows the double reading.
float Value::floatValue() const { return float(doubleValue()); }

std::string Value::stringValue() const {
    switch (type()) {
        case Type::Null: return "";
        // Booleans print as "1" or "0". Reals go through numberDescription, so 3.0 prints "3".
        // Containers fall back to the multi-line description.
        case Type::Bool: return asBool() ? "1" : "0";
        case Type::Integer: return std::to_string(scalar<std::int64_t>());
        case Type::Real: return numberDescription(scalar<double>());
        case Type::String: return asString().str();
        case Type::Data: return dataDescription(asData());
        case Type::Date: return asDate().description();
        case Type::Object: return objectIf()->description();
        default: return description();
    }
}

std::string Value::description() const {
    std::string out;
    describe(*this, out, 0, false);
    return out;
}

const Value& Value::operator[](std::string_view key) const {
    // Missing keys, out-of-range indexes and non-containers all yield the shared null, so a
    // chained lookup such as v["a"]["b"] does not throw.
    if (auto* d = dictionaryIf()) return d->get(key);
    return null();
}
const Value& Value::operator[](std::size_t index) const {
    if (auto* a = arrayIf(); a && index < a->size()) return (*a)[index];
    return null();
}
bool Value::contains(std::string_view key) const {
    auto* d = dictionaryIf();
    return d && d->contains(key);
}
std::size_t Value::count() const {
    if (auto* a = arrayIf()) return a->size();
    if (auto* d = dictionaryIf()) return d->size();
    return 0;
}

void Value::set(ValueString key, Value v) {
    // A null Value becomes an empty dictionary first; any other non-dictionary reaches
    // mutableDictionary and throws.
    if (isNull()) *this = dictionary();
    mutableDictionary().set(std::move(key), std::move(v));
}
void Value::remove(std::string_view key) {
    // On a non-dictionary this does nothing.
    if (isDictionary()) mutableDictionary().erase(key);
}
void Value::append(Value v) {
    // A null Value becomes an empty array first; any other non-array throws.
    if (isNull()) *this = array();
    mutableArray().push_back(std::move(v));
}

bool Value::operator==(const Value& o) const {
    // Numbers compare by value across integer, real and bool, as the platform's numbers do.
    if (isNumber() && o.isNumber()) {
        // Integer 1, Real 1.0 and Bool true all compare equal. A real on either side makes the
        // comparison use doubles; otherwise it uses int64, so large integers keep full precision.
        if (isReal() || o.isReal()) return asReal() == o.asReal();
        return asInteger() == o.asInteger();
    }
    if (type() != o.type()) return false;
    switch (type()) {
        case Type::Null: return true;
        case Type::String: return asString() == o.asString();
        case Type::Data: return asData() == o.asData();
        case Type::Date: return asDate() == o.asDate();
        case Type::Array: return asArray() == o.asArray();
        case Type::Dictionary: return asDictionary() == o.asDictionary();
        // Objects compare through isEqual.
        case Type::Object: return objectIf()->isEqual(*o.objectIf());
        default: return false;
    }
}

// ---- Dictionary ----

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    // Goes through set, so a repeated key keeps its first position and takes the later value.
    for (const auto& e : entries) set(e.first, e.second);
}

// Small inputs with unique keys are adopted as they are, with no index. Larger inputs, or inputs
// with a repeated key, are rebuilt through insert, where the later value wins.
Dictionary::Dictionary(Entries&& entries) : entries_(entries.get_allocator()) {
    if (entries.size() <= kIndexThreshold) {
        // Keys almost always arrive unique. A one-byte signature of length and end bytes
        // tells most of them apart; only keys with equal signatures are compared.
        auto signature = [](const ValueString& k) -> std::uint8_t {
            if (k.empty()) return 0;
            // The low 8 bits of size*131 + first*31 + last; for "id" that is 262 + 3255 + 100 =
            // 3617, which gives 33.
            return std::uint8_t(k.size() * 131 + std::size_t(std::uint8_t(k.front())) * 31 + std::uint8_t(k.back()));
        };
        std::uint8_t signatures[kIndexThreshold];
        // A 256-bit set of the signatures seen so far. A pairwise key comparison runs only when a
        // signature repeats.
        std::uint64_t seen[4] = {};
        bool unique = true;
        for (std::size_t i = 0; i < entries.size() && unique; ++i) {
            std::uint8_t sig = signatures[i] = signature(entries[i].first);
            std::uint64_t& word = seen[sig / 64];
            const std::uint64_t bit = std::uint64_t(1) << (sig % 64);
            if (word & bit) {
                for (std::size_t j = 0; j < i && unique; ++j)
                    unique = signatures[j] != sig || entries[j].first != entries[i].first;
            }
            word |= bit;
        }
        if (unique) {
            entries_ = std::move(entries);
            return;
        }
    }
    entries_.reserve(entries.size());
    for (Entry& e : entries) insert(std::move(e));
}

// Open addressing, at most half full, probing by triangular steps (1, 2, 3...: over a
// power-of-two table they visit every slot, and keys that share a home slot part at
// once instead of piling into one run). A slot holds 32 bits of its key's hash (which
// also place it) and the entry's position plus one, 0 marking a free slot and all ones a
// slot whose entry was erased (a look-up passes over it), so a probe compares a key only
// when the hashes agree, and the table is rebuilt without hashing a key again. The hash
// is keyed with a secret of the process (seeded_hash.h): keys that a peer chose to share
// a hash, or its low bits, under any hash it can compute do not collide here.
namespace {

constexpr std::uint64_t kErasedSlot = ~std::uint64_t(0);
// Counts table builds in all dictionaries; it is read only through indexBuildsForTesting.
std::atomic<std::size_t> indexBuilds{0};

// Only the low 32 bits of the seeded hash are kept. They are both the stored hash and the source
// of the home slot.
std::uint32_t hashOf(std::string_view key) { return std::uint32_t(seededHash(key)); }
std::uint64_t slotFor(std::uint32_t hash, std::size_t position) {
    // The position is stored plus one so that 0 stays the free marker.
    return (std::uint64_t(hash) << 32) | std::uint64_t(position + 1);
}
std::uint32_t hashIn(std::uint64_t slot) { return std::uint32_t(slot >> 32); }
std::size_t positionIn(std::uint64_t slot) { return std::size_t(std::uint32_t(slot)) - 1; }
bool holdsEntry(std::uint64_t slot) { return slot != 0 && slot != kErasedSlot; }

// The table for `entries` entries: a power of two, at least twice as large.
std::size_t tableSizeFor(std::size_t entries) {
    // The table has at least 32 slots. For example, 10 entries give 32 slots, and 20 entries give
    // 64 because 32 < 40.
    std::size_t size = 32;
    while (size < 2 * entries) size *= 2;
    return size;
}

}  // namespace

Dictionary::Index::Index(std::size_t entries) : slots(tableSizeFor(entries), 0) {
    indexBuilds.fetch_add(1, std::memory_order_relaxed);
}

std::ptrdiff_t Dictionary::Index::findSlot(const Entries& entries, std::string_view key, std::uint32_t hash,
                                           std::size_t* probes) const {
    // The size is a power of two, so masking replaces the modulo.
    const std::size_t mask = slots.size() - 1;
    // From the home slot i, the probe visits i+1, i+3, i+6 and so on. It ends at the first free
    // slot, which exists because add keeps used at or below half the table.
    for (std::size_t i = hash & mask, step = 1;; i = (i + step++) & mask) {
        if (probes) ++*probes;
        const std::uint64_t s = slots[i];
        if (s == 0) return -1;
        // Erased slots are stepped over, not stopped at, so keys placed beyond them stay
        // reachable.
        if (s != kErasedSlot && hashIn(s) == hash && entries[positionIn(s)].first == key) return std::ptrdiff_t(i);
    }
}

void Dictionary::Index::place(std::uint64_t slot) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hashIn(slot) & mask;
    // Takes the first free slot on the key's probe path. Erased slots are not reused, and the
    // placed slot counts toward used.
    for (std::size_t step = 1; slots[i] != 0; i = (i + step++) & mask) {}
    slots[i] = slot;
    ++used;
}

// Adds the entry at `position`, the last one. A table that would be more than half full is
// rebuilt first: twice as large when it holds many entries, else at its size, which only
// clears the slots of erased entries.
void Dictionary::Index::add(std::uint32_t hash, std::size_t position, std::size_t live) {
    // used includes erased slots, so their build-up also forces a rebuild. With 32 slots and used
    // 16: 34 > 32, so the table is rebuilt. With 10 live entries, 44 > 32 doubles it to 64; with 5
    // live entries, 24 <= 32 rebuilds it at 32, dropping the erased marks.
    if (2 * (used + 1) > slots.size()) rebuild(4 * (live + 1) > slots.size() ? 2 * slots.size() : slots.size());
    place(slotFor(hash, position));
}

void Dictionary::Index::rebuild(std::size_t size) {
    // Reinserts only live slots, using their stored hashes, without touching any key.
    std::vector<std::uint64_t> old(size, 0);
    old.swap(slots);
    used = 0;
    for (std::uint64_t s : old)
        if (holdsEntry(s)) place(s);
    indexBuilds.fetch_add(1, std::memory_order_relaxed);
}

std::ptrdiff_t Dictionary::indexOf(std::string_view key) const {
    if (index_) {
        const std::ptrdiff_t slot = index_->findSlot(entries_, key, hashOf(key));
        return slot < 0 ? -1 : std::ptrdiff_t(positionIn(index_->slots[std::size_t(slot)]));
    }
    // Most keys differ in length or first byte, which is checked before the bytes.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ValueString& k = entries_[i].first;
        // An empty key matches on size alone.
        if (k.size() == key.size() && (key.empty() || (k[0] == key[0] && std::memcmp(k.data(), key.data(), key.size()) == 0)))
            return std::ptrdiff_t(i);
    }
    return -1;
}
const Value* Dictionary::find(std::string_view key) const {
    std::ptrdiff_t i = indexOf(key);
    return i < 0 ? nullptr : &entries_[std::size_t(i)].second;
}
Value* Dictionary::find(std::string_view key) {
    std::ptrdiff_t i = indexOf(key);
    return i < 0 ? nullptr : &entries_[std::size_t(i)].second;
}
const Value& Dictionary::get(std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : Value::null();
}
void Dictionary::set(ValueString key, Value v) { insert(Entry(std::move(key), std::move(v))); }
void Dictionary::insert(Entry&& entry) {
    if (index_) {
        // The key's hash serves both the look-up and the new slot.
        const std::uint32_t hash = hashOf(entry.first);
        if (std::ptrdiff_t slot = index_->findSlot(entries_, entry.first, hash); slot >= 0) {
            // An existing key keeps its position and slot; only its value is replaced.
            entries_[positionIn(index_->slots[std::size_t(slot)])].second = std::move(entry.second);
            return;
        }
        // The live count is taken before the push; add accounts for the new entry itself.
        const std::size_t live = size();
        entries_.push_back(std::move(entry));
        index_->add(hash, entries_.size() - 1, live);
        return;
    }
    if (Value* existing = find(entry.first)) {
        *existing = std::move(entry.second);
        return;
    }
    entries_.push_back(std::move(entry));
    // Passing kIndexThreshold builds the index for every entry at once.
    if (entries_.size() > kIndexThreshold) reindex();
}
bool Dictionary::erase(std::string_view key) {
    if (!index_) {
        const std::ptrdiff_t i = indexOf(key);
        if (i < 0) return false;
        // Without an index, later entries shift down, which keeps the insertion order.
        entries_.erase(entries_.begin() + i);
        return true;
    }
    // The entry leaves a hole in its place and its slot stays taken, so no other entry
    // moves and no probe sequence is cut short.
    const std::ptrdiff_t slot = index_->findSlot(entries_, key, hashOf(key));
    if (slot < 0) return false;
    std::uint64_t& s = index_->slots[std::size_t(slot)];
    const std::size_t position = positionIn(s);
    s = kErasedSlot;
    // The hole is a placeholder entry with the erasedPlace key and a null value.
    entries_[position] = Entry(ValueString::erasedPlace(), Value());
    ++index_->erased;
    while (index_->firstLive < entries_.size() && isErased(entries_[index_->firstLive])) ++index_->firstLive;
    // Holes are closed once the dictionary is small enough to go without an index, or once they
    // exceed half the vector.
    if (size() <= kIndexThreshold || 2 * index_->erased > entries_.size()) closeHoles();
    return true;
}
// Moves the entries down over the holes in one pass, and gives the index their new
// positions (a small dictionary goes back to having none).
void Dictionary::closeHoles() {
    // Maps each live entry's old position to its new one.
    std::vector<std::uint32_t> movedTo(entries_.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (isErased(entries_[i])) continue;
        movedTo[i] = std::uint32_t(kept);
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        ++kept;
    }
    entries_.erase(entries_.begin() + std::ptrdiff_t(kept), entries_.end());
    if (kept <= kIndexThreshold) {
        index_.reset();
        return;
    }
    // Slots are re-pointed to the new positions. The rebuild then drops the erased marks and may
    // shrink the table to fit the kept entries.
    for (std::uint64_t& s : index_->slots)
        if (holdsEntry(s)) s = slotFor(hashIn(s), movedTo[positionIn(s)]);
    index_->erased = 0;
    index_->firstLive = 0;
    index_->rebuild(tableSizeFor(kept));
}
void Dictionary::clear() {
    entries_.clear();
    index_.reset();
}
std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (const auto& e : *this) out.push_back(e.first.str());
    return out;
}
void Dictionary::reindex() {
    // Room for the entries the dictionary has made room for, so one filled to a known size
    // never grows its table.
    index_.reset(new Index(std::max(entries_.size(), entries_.capacity())));
    for (std::size_t i = 0; i < entries_.size(); ++i) index_->place(slotFor(hashOf(entries_[i].first), i));
}
std::size_t Dictionary::probesFor(std::string_view key) const {
    std::size_t probes = 0;
    // Without an index this reports 0 probes.
    if (index_) index_->findSlot(entries_, key, hashOf(key), &probes);
    return probes;
}
std::size_t Dictionary::indexBuildsForTesting() { return indexBuilds.load(std::memory_order_relaxed); }
// A copy's entries sit where the original's do (holes included), so its index is the same table.
Dictionary::Dictionary(const Dictionary& other) : entries_(other.entries_) {
    // The index is copied, not rebuilt, because positions and holes match exactly.
    if (other.index_) index_.reset(new Index(*other.index_));
}
Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this != &other) {
        entries_ = other.entries_;
        index_.reset(other.index_ ? new Index(*other.index_) : nullptr);
    }
    return *this;
}
bool Dictionary::operator==(const Dictionary& o) const {
    // The comparison ignores order: equal counts, and every key found in the other with an equal
    // value.
    if (size() != o.size()) return false;
    for (const auto& [k, v] : *this) {
        const Value* other = o.find(k);
        if (!other || !(*other == v)) return false;
    }
    return true;
}

// ---- readings of strings ----

namespace {

// Skips blanks and an optional sign; returns the index of the first digit candidate.
std::size_t skipBlanksAndSign(std::string_view s, bool& negative) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    return i;
}

}  // namespace

// Skips blanks, one sign and leading zeros; the next character decides. "007" is true, "00" is
// false, "-1" is true and "no" is false.
bool stringBoolValue(std::string_view s) {
    bool negative;
    std::size_t i = skipBlanksAndSign(s, negative);
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t stringLongLongValue(std::string_view s) {
    bool negative;
    std::size_t i = skipBlanksAndSign(s, negative);
    std::uint64_t acc = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // The check trips before a multiply could wrap. The remaining digits are still consumed
        // but ignored, and the result saturates.
        if (acc > (UINT64_MAX - 9) / 10) overflow = true;
        if (!overflow) acc = acc * 10 + std::uint64_t(s[i] - '0');
    }
    if (negative) {
        if (overflow || acc > std::uint64_t(INT64_MAX) + 1) return INT64_MIN;
        // Negating 2^63 as an int64 would overflow, so that magnitude returns INT64_MIN directly.
        return acc == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -std::int64_t(acc);
    }
    // "99999999999999999999" reads as INT64_MAX. Text after the digits is ignored, so "12abc"
    // reads as 12.
    if (overflow || acc > std::uint64_t(INT64_MAX)) return INT64_MAX;
    return std::int64_t(acc);
}

int stringIntValue(std::string_view s) {
    std::int64_t v = stringLongLongValue(s);
    // Clamps rather than truncates: a value beyond INT_MAX gives INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

double stringDoubleValue(std::string_view s) {
    // Only a leading decimal number counts: no hex, no "inf"/"nan" words.
    bool negative;
    // start skips only the blanks, so the sign stays in the text handed to from_chars.
    std::size_t start = 0;
    while (start < s.size() && isBlank(s[start])) ++start;
    std::size_t i = skipBlanksAndSign(s, negative);
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // With no digits on either side of the point, as in "." or "-e5", the result is 0.
    if (digits == 0) return 0;
    // An exponent counts only when a digit follows it: "2e3x" reads as 2000, while "1e" and "1e+"
    // read as 1.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
            i = j;
        }
    }
    std::string_view number = s.substr(start, i - start);
    // from_chars rejects a leading '+', so it is dropped here.
    if (!number.empty() && number[0] == '+') number.remove_prefix(1);
    double value = 0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Keep the platform's saturation: huge numbers read as infinity, tiny ones as 0.
        bool negative = !number.empty() && number[0] == '-';
        std::size_t ePos = number.find_first_of("eE");
        // For example "1e-400" gives 0.0 and "-1e400" gives negative infinity.
        bool tiny = ePos != std::string_view::npos && ePos + 1 < number.size() && number[ePos + 1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

std::string numberDescription(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[40];
    // Whole numbers below 1e15 in magnitude print without a point: 3.0 gives "3" and -42.0 gives
    // "-42".
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
        return std::string(buf, r.ptr);
    }
    // Shortest text that reads back as the same double, in %g style, whatever the locale.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general);
    std::string out(buf, r.ptr);
    auto e = out.find('e');
    // An exponent without a sign gets '+'; then a one-digit exponent is padded, so text shaped
    // like "2.5e-7" becomes "2.5e-07".
    if (e != std::string::npos && e + 1 < out.size() && out[e + 1] != '-' && out[e + 1] != '+') out.insert(e + 1, 1, '+');
    if (e != std::string::npos) {
        // Exponents have at least two digits, as printf writes them.
        std::size_t digits = out.size() - (e + 2);
        if (digits < 2) out.insert(e + 2, 1, '0');
    }
    return out;
}

}  // namespace platform
