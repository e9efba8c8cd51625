// Value: the platform's mixed-type object graph (numbers, strings, data, dates, arrays,
// dictionaries, and objects of the program's own classes) as one copyable value. Used wherever the kind of a value is known only at
// run time: property lists, JSON, user defaults, configuration, user-info dictionaries.
//
// Dictionaries keep insertion order, so everything written from them is deterministic.
// Arrays and dictionaries are shared between copies and copied on the first write
// (copy-on-write), so passing a large configuration around is cheap.
//
// Thread safety: a Value may be read from several threads at once; writing one object
// from two threads needs a lock, as for any standard container.
//
//   Value config = Value::dictionary();
//   config.set("title", "News");
//   config.set("max_stories", 25);
//   int n = config["max_stories"].intValue();      // 25
//   bool ok = Value("YES").boolValue();              // true, as the platform reads it
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"

namespace platform {

class Value;
class Dictionary;
class ValueArena;

// An object of a class of the program's own, kept in a Value the way the platform's
// collections keep any object (a writer's pre-made output, say). Immutable once made; the
// readers that know the class take it out with objectAs<T>(); property lists refuse it.
class ValueObject {
public:
    virtual ~ValueObject() = default;
    virtual std::string className() const = 0;
    // What description() and stringValue() of the Value show: "<ClassName>" unless the class says more.
    virtual std::string description() const;
    // Identity unless the class compares contents.
    virtual bool isEqual(const ValueObject& other) const { return this == &other; }
};
// Arrays and dictionaries made by a program live on the heap; those a reader makes may
// draw from a ValueArena (see value_arena.h), hence the polymorphic allocator.
using Array = std::pmr::vector<Value>;

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(unsigned i) : v_(std::int64_t(i)) {}
    Value(unsigned long i) : v_(std::int64_t(i)) {}
    Value(unsigned long long i) : v_(std::int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(double(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(platform::Data d) : v_(std::move(d)) {}
    Value(platform::Date d) : v_(d) {}
    Value(Array a);
    Value(platform::Dictionary d);
    Value(std::shared_ptr<const ValueObject> object);
    Value(std::initializer_list<Value>) = delete;  // ambiguous: say Value::array({...})

    static Value array(Array items = {});
    static Value dictionary();
    static Value dictionary(std::initializer_list<std::pair<std::string, Value>> entries);

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isObject() const { return type() == Type::Object; }

    // Typed access: throws platform::Exception ("NSInvalidArgumentException") on a wrong type.
    bool asBool() const;
    std::int64_t asInteger() const;
    double asReal() const;  // integers and booleans convert
    const std::string& asString() const;
    const platform::Data& asData() const;
    platform::Date asDate() const;
    const Array& asArray() const;
    const platform::Dictionary& asDictionary() const;
    Array& mutableArray();                        // copies a shared array first
    platform::Dictionary& mutableDictionary();    // copies a shared dictionary first

    // Makes the value an empty string and returns it, so a reader can build text in place.
    std::string& assignEmptyString() { return v_.emplace<std::string>(); }

    // Checked access without exceptions: null when the type differs.
    // Inline because encoders and readers call them once per value in their hot loops.
    const std::string* stringIf() const { return std::get_if<std::string>(&v_); }
    const Array* arrayIf() const {
        auto* a = std::get_if<std::shared_ptr<Array>>(&v_);
        return a ? a->get() : nullptr;
    }
    const platform::Dictionary* dictionaryIf() const {
        auto* d = std::get_if<std::shared_ptr<platform::Dictionary>>(&v_);
        return d ? d->get() : nullptr;
    }
    const platform::Data* dataIf() const { return std::get_if<platform::Data>(&v_); }
    const ValueObject* objectIf() const;
    // The object when it is of class T, else null.
    template <class T>
    std::shared_ptr<const T> objectAs() const {
        auto* o = std::get_if<std::shared_ptr<const ValueObject>>(&v_);
        return o ? std::dynamic_pointer_cast<const T>(*o) : nullptr;
    }

    // The platform's readings of strings and numbers (0/false/"" for anything else).
    // Strings: boolValue is true after optional blanks, sign and zeros when the next
    // character is Y, y, T, t or a digit 1-9; the numeric readings take the leading
    // decimal number (0 if none), saturating on overflow.
    bool boolValue() const;
    int intValue() const;
    std::int64_t longLongValue() const;
    float floatValue() const;
    double doubleValue() const;
    // The string itself for strings, the description for everything else.
    std::string stringValue() const;

    // The platform's description: strings as they are at top level, numbers as "1" or
    // "1.5", arrays "(\n    a,\n    b\n)", dictionaries "{\n    key = value;\n}".
    std::string description() const;

    // Lookups that never throw: a missing key, an index out of range or a value of
    // another type yields a null Value.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](std::size_t index) const;
    const Value& operator[](int index) const { return (*this)[std::size_t(index < 0 ? -1 : index)]; }
    const Value& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    bool contains(std::string_view key) const;
    // Number of array items or dictionary entries; 0 otherwise.
    std::size_t count() const;

    // Mutation (the value becomes an array or dictionary if it is null).
    void set(std::string key, Value v);
    void remove(std::string_view key);
    void append(Value v);

    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    static const Value& null();

private:
    friend class ValueArena;
    explicit Value(std::shared_ptr<Array> a) : v_(std::move(a)) {}
    explicit Value(std::shared_ptr<platform::Dictionary> d) : v_(std::move(d)) {}

    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, platform::Data,
                                 platform::Date, std::shared_ptr<Array>, std::shared_ptr<platform::Dictionary>,
                                 std::shared_ptr<const ValueObject>>;
    Storage v_;
};

// An insertion-ordered dictionary with string keys and hashed lookup.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    using Entries = std::pmr::vector<Entry>;
    using const_iterator = Entries::const_iterator;

    Dictionary() = default;
    Dictionary(const Dictionary& other);
    Dictionary(Dictionary&&) noexcept = default;
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&&) noexcept = default;
    Dictionary(std::initializer_list<Entry> entries);
    // Takes the entries in their order, and their storage; a later entry with the key of an
    // earlier one replaces its value in the earlier place, as set() would.
    explicit Dictionary(Entries&& entries);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    const Value& get(std::string_view key) const;  // null when absent
    // Sets a key; an existing key keeps its place in the order.
    void set(std::string key, Value v);
    // The same, moving the key and value out of the entry (readers build with it).
    void insert(Entry&& entry);
    bool erase(std::string_view key);
    void clear();
    std::vector<std::string> keys() const;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const Entries& entries() const { return entries_; }

    bool operator==(const Dictionary& o) const;  // same keys and values, in any order

    // Makes room for `n` entries (a reader that knows the size builds without regrowth).
    void reserve(std::size_t n) { entries_.reserve(n); }

private:
    // Small dictionaries (the common case: configuration entries, JSON objects) are
    // searched linearly; the hash index is built only once a dictionary grows past this.
    static constexpr std::size_t kIndexThreshold = 12;
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::ptrdiff_t indexOf(std::string_view key) const;
    void reindex();
    Entries entries_;
    // Only large dictionaries have one, so the common small dictionary stays two words.
    using Index = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;
    std::unique_ptr<Index> index_;
};

// The platform's readings of a string, shared by Value and by string helpers.
bool stringBoolValue(std::string_view s);
std::int64_t stringLongLongValue(std::string_view s);
int stringIntValue(std::string_view s);
double stringDoubleValue(std::string_view s);

// The description of a number as the platform writes it ("1", "0.5", "1e+20").
std::string numberDescription(double d);

}  // namespace platform
