// Value: the platform's mixed-type object graph (numbers, strings, data, dates, arrays,
// dictionaries, and objects of the program's own classes) as one copyable value. Used wherever the kind of a value is known only at
// run time: property lists, JSON, user defaults, configuration, user-info dictionaries.
//
// Dictionaries keep insertion order, so everything written from them is deterministic.
// Arrays and dictionaries are shared between copies and copied on the first write
// (copy-on-write), so passing a large configuration around is cheap. A Value is 16 bytes
// (a tag and a number, date or pointer); strings are ValueStrings, immutable, short ones
// kept in place and long ones shared by their copies; data and objects are shared too.
//
// Thread safety: a Value may be read from several threads at once, and copies of one
// may be made and dropped on any thread (the counts of what they share are atomic);
// writing one object from two threads needs a lock, as for any standard container.
//
//   Value config = Value::dictionary();
//   config.set("title", "News");
//   config.set("max_stories", 25);
//   int n = config["max_stories"].intValue();      // 25
//   bool ok = Value("YES").boolValue();              // true, as the platform reads it
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <iterator>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

// An immutable string as a Value holds it, and a dictionary's key: 16 bytes. Up to 14
// bytes are kept in place; a longer string is one heap block that its copies share (its
// count of holders is atomic, so copies may be made and dropped on any thread). Always
// followed by a zero byte, so c_str() is free. Reads as a std::string_view, converts to
// std::string where one is wanted, and compares with any string.
class alignas(8) ValueString {
public:
    static constexpr std::size_t kInlineCapacity = 14;

    ValueString() noexcept : bytes_{}, tag_(0) {}
    ValueString(std::string_view s) { assign(s); }
    ValueString(const char* s) { assign(s ? std::string_view(s) : std::string_view()); }
    ValueString(const std::string& s) { assign(s); }
    ValueString(const ValueString& other) noexcept : ValueString(other, Raw{}) { retain(); }
    ValueString(ValueString&& other) noexcept : ValueString(other, Raw{}) { other.tag_ = 0, other.bytes_[0] = 0; }
    ValueString& operator=(const ValueString& other) noexcept {
        ValueString copy(other);
        swap(copy);
        return *this;
    }
    ValueString& operator=(ValueString&& other) noexcept {
        ValueString taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~ValueString() { release(); }

    const char* data() const { return isLong() ? longBlock()->chars() : reinterpret_cast<const char*>(bytes_); }
    const char* c_str() const { return data(); }
    std::size_t size() const { return isLong() ? longBlock()->size : tag_; }
    std::size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }
    char operator[](std::size_t i) const { return data()[i]; }
    char front() const { return data()[0]; }
    char back() const { return data()[size() - 1]; }

    // The read-only half of std::string, for callers that held one before.
    static constexpr std::size_t npos = std::string_view::npos;
    std::size_t find(std::string_view s, std::size_t from = 0) const { return view().find(s, from); }
    std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
    std::size_t rfind(std::string_view s, std::size_t from = npos) const { return view().rfind(s, from); }
    std::size_t rfind(char c, std::size_t from = npos) const { return view().rfind(c, from); }
    std::size_t find_first_of(std::string_view s, std::size_t from = 0) const { return view().find_first_of(s, from); }
    std::size_t find_first_not_of(std::string_view s, std::size_t from = 0) const {
        return view().find_first_not_of(s, from);
    }
    std::string substr(std::size_t from, std::size_t count = npos) const { return std::string(view().substr(from, count)); }
    bool starts_with(std::string_view s) const { return view().starts_with(s); }
    bool ends_with(std::string_view s) const { return view().ends_with(s); }
    int compare(std::string_view s) const { return view().compare(s); }

    std::string_view view() const { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return str(); }

    friend bool operator==(const ValueString& a, const ValueString& b) { return a.view() == b.view(); }
    friend bool operator==(const ValueString& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const ValueString& a, const std::string& b) { return a.view() == std::string_view(b); }
    friend bool operator==(const ValueString& a, const char* b) { return a.view() == std::string_view(b); }
    friend auto operator<=>(const ValueString& a, const ValueString& b) { return a.view() <=> b.view(); }
    friend auto operator<=>(const ValueString& a, std::string_view b) { return a.view() <=> b; }
    friend std::string operator+(const ValueString& a, std::string_view b) { return concat(a.view(), b); }
    friend std::string operator+(std::string_view a, const ValueString& b) { return concat(a, b.view()); }
    friend std::string operator+(const ValueString& a, const std::string& b) { return concat(a.view(), b); }
    friend std::string operator+(const std::string& a, const ValueString& b) { return concat(a, b.view()); }
    friend std::string operator+(const ValueString& a, const char* b) { return concat(a.view(), b); }
    friend std::string operator+(const char* a, const ValueString& b) { return concat(a, b.view()); }
    friend std::string operator+(const ValueString& a, char b) { return concat(a.view(), std::string_view(&b, 1)); }

    void swap(ValueString& other) noexcept {
        ValueString* a = this;
        unsigned char temp[16];
        std::memcpy(temp, static_cast<void*>(a), 16);
        std::memcpy(static_cast<void*>(a), static_cast<const void*>(&other), 16);
        std::memcpy(static_cast<void*>(&other), temp, 16);
    }

private:
    friend class Value;
    friend class Dictionary;
    struct Raw {};
    // A long string's block: its holders, its length, then its bytes and a zero.
    struct LongBlock {
        std::atomic<std::size_t> holders;
        std::size_t size;
        char* chars() { return reinterpret_cast<char*>(this + 1); }
    };
    // Tags 0 to kInlineCapacity are the length of a string kept in place; Value uses the
    // tags above kLongTag for its other types.
    static constexpr std::uint8_t kLongTag = kInlineCapacity + 1;
    // The key of a dictionary's erased place: no string has it, and it holds nothing.
    static constexpr std::uint8_t kErasedPlaceTag = 0xff;
    static ValueString erasedPlace() noexcept { return ValueString(kErasedPlaceTag); }
    bool isErasedPlace() const { return tag_ == kErasedPlaceTag; }

    ValueString(const ValueString& other, Raw) noexcept { std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), 16); }
    explicit ValueString(std::uint8_t tag) noexcept : bytes_{}, tag_(tag) {}

    static std::string concat(std::string_view a, std::string_view b);
    void assign(std::string_view s);
    bool isLong() const { return tag_ == kLongTag; }
    LongBlock* longBlock() const {
        LongBlock* block;
        std::memcpy(&block, bytes_, sizeof block);
        return block;
    }
    void retain() const {
        if (isLong()) longBlock()->holders.fetch_add(1, std::memory_order_relaxed);
    }
    void release() {
        if (isLong()) releaseLong();
    }
    void releaseLong();

    // The characters of a string kept in place and their zero; a long string's block
    // pointer; or, in a Value, the bytes of its number, date or shared container.
    unsigned char bytes_[15];
    std::uint8_t tag_;
};

std::ostream& operator<<(std::ostream& out, const ValueString& s);

namespace detail {
// A container, data or object a Value shares with its copies.
struct SharedCount {
    std::atomic<std::int64_t> holders{1};
};
template <class T>
struct SharedBox : SharedCount {
    template <class... Args>
    explicit SharedBox(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
};
}  // namespace detail

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary, Object };

    Value() noexcept : cell_(tagOf(Type::Null)) {}
    Value(std::nullptr_t) noexcept : Value() {}
    Value(bool b) noexcept : cell_(tagOf(Type::Bool)) { cell_.bytes_[0] = b; }
    Value(int i) noexcept : Value(std::int64_t(i), Type::Integer) {}
    Value(long i) noexcept : Value(std::int64_t(i), Type::Integer) {}
    Value(long long i) noexcept : Value(std::int64_t(i), Type::Integer) {}
    Value(unsigned i) noexcept : Value(std::int64_t(i), Type::Integer) {}
    Value(unsigned long i) noexcept : Value(std::int64_t(i), Type::Integer) {}
    Value(unsigned long long i) noexcept : Value(std::int64_t(i), Type::Integer) {}
    Value(double d) noexcept : Value(d, Type::Real) {}
    Value(float f) noexcept : Value(double(f), Type::Real) {}
    Value(const char* s) : cell_(s) {}
    Value(const std::string& s) : cell_(s) {}
    Value(std::string_view s) : cell_(s) {}
    Value(ValueString s) noexcept : cell_(std::move(s)) {}
    Value(platform::Data d);
    Value(platform::Date d) noexcept : Value(d.seconds, Type::Date) {}
    Value(Array a);
    Value(platform::Dictionary d);
    Value(std::shared_ptr<const ValueObject> object);
    Value(std::initializer_list<Value>) = delete;  // ambiguous: say Value::array({...})

    Value(const Value& other) noexcept : cell_(other.cell_, ValueString::Raw{}) { retain(); }
    Value(Value&& other) noexcept : cell_(other.cell_, ValueString::Raw{}) { other.cell_.tag_ = tagOf(Type::Null); }
    Value& operator=(const Value& other) noexcept {
        Value copy(other);
        cell_.swap(copy.cell_);
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        Value taken(std::move(other));
        cell_.swap(taken.cell_);
        return *this;
    }
    ~Value() {
        if (cell_.tag_ > ValueString::kLongTag && isShared(cell_.tag_)) releaseShared();
    }

    static Value array(Array items = {});
    static Value dictionary();
    static Value dictionary(std::initializer_list<std::pair<std::string, Value>> entries);

    Type type() const { return cell_.tag_ <= ValueString::kLongTag ? Type::String : Type(cell_.tag_ - kFirstTag); }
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
    const ValueString& asString() const;
    const platform::Data& asData() const;
    platform::Date asDate() const;
    const Array& asArray() const;
    const platform::Dictionary& asDictionary() const;
    Array& mutableArray();                        // copies a shared array first
    platform::Dictionary& mutableDictionary();    // copies a shared dictionary first

    // Checked access without exceptions: null when the type differs.
    // Inline because encoders and readers call them once per value in their hot loops.
    const ValueString* stringIf() const { return isString() ? &cell_ : nullptr; }
    const Array* arrayIf() const { return isArray() ? &box<Array>()->value : nullptr; }
    inline const platform::Dictionary* dictionaryIf() const;
    const platform::Data* dataIf() const { return isData() ? &box<platform::Data>()->value : nullptr; }
    const ValueObject* objectIf() const { return isObject() ? box<ObjectPointer>()->value.get() : nullptr; }
    // The object when it is of class T, else null.
    template <class T>
    std::shared_ptr<const T> objectAs() const {
        return isObject() ? std::dynamic_pointer_cast<const T>(box<ObjectPointer>()->value) : nullptr;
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
    const Value& operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }
    const Value& operator[](const ValueString& key) const { return (*this)[key.view()]; }
    bool contains(std::string_view key) const;
    // Number of array items or dictionary entries; 0 otherwise.
    std::size_t count() const;

    // Mutation (the value becomes an array or dictionary if it is null).
    void set(ValueString key, Value v);
    void remove(std::string_view key);
    void append(Value v);

    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    static const Value& null();

private:
    friend class ValueArena;
    using ObjectPointer = std::shared_ptr<const ValueObject>;
    // Tags of the types other than strings, above the string's own.
    static constexpr std::uint8_t kFirstTag = ValueString::kLongTag + 1;
    static constexpr std::uint8_t tagOf(Type type) { return std::uint8_t(kFirstTag + int(type)); }
    static constexpr bool isShared(std::uint8_t tag) {
        return tag == tagOf(Type::Data) || tag >= tagOf(Type::Array);
    }

    template <class T>
    Value(T scalar, Type type) noexcept : cell_(tagOf(type)) {
        static_assert(sizeof(T) == 8);
        std::memcpy(cell_.bytes_, &scalar, sizeof scalar);
    }
    template <class T>
    T scalar() const {
        T out;
        std::memcpy(&out, cell_.bytes_, sizeof out);
        return out;
    }
    // Takes over a box whose one holder is the new value.
    template <class T>
    Value(detail::SharedBox<T>* shared, Type type) noexcept : cell_(tagOf(type)) {
        detail::SharedCount* counted = shared;
        std::memcpy(cell_.bytes_, &counted, sizeof counted);
    }
    template <class T>
    detail::SharedBox<T>* box() const {
        return static_cast<detail::SharedBox<T>*>(scalar<detail::SharedCount*>());
    }
    // The holders of the box of a value of a shared type.
    std::atomic<std::int64_t>& holders() const { return scalar<detail::SharedCount*>()->holders; }
    void retain() const {
        if (cell_.tag_ > ValueString::kLongTag) {
            if (isShared(cell_.tag_)) holders().fetch_add(1, std::memory_order_relaxed);
        } else {
            cell_.retain();
        }
    }
    void releaseShared();

    // A string, or (tags above the string's) the bytes of any other type.
    ValueString cell_;
};

static_assert(sizeof(ValueString) == 16 && sizeof(Value) == 16);

// An insertion-ordered dictionary with string keys and hashed lookup.
//
// Look-up, insertion and erasure take near constant time whatever the keys, including keys a
// peer chose to collide (see value.cpp): an erased entry leaves a hole in the order that
// iteration skips, and the holes are closed up in one pass once they are half the storage.
class Dictionary {
public:
    using Entry = std::pair<ValueString, Value>;
    using Entries = std::pmr::vector<Entry>;

    // Walks the entries in their order, skipping the places of erased ones.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        const_iterator& operator++() {
            ++at_;
            skipErased();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

    private:
        friend class Dictionary;
        const_iterator(const Entry* at, const Entry* end) : at_(at), end_(end) { skipErased(); }
        void skipErased() {
            while (at_ != end_ && isErased(*at_)) ++at_;
        }
        const Entry* at_ = nullptr;
        const Entry* end_ = nullptr;
    };

    Dictionary() = default;
    Dictionary(const Dictionary& other);
    Dictionary(Dictionary&&) noexcept = default;
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&&) noexcept = default;
    Dictionary(std::initializer_list<Entry> entries);
    // Takes the entries in their order, and their storage; a later entry with the key of an
    // earlier one replaces its value in the earlier place, as set() would.
    explicit Dictionary(Entries&& entries);

    std::size_t size() const { return entries_.size() - (index_ ? index_->erased : 0); }
    bool empty() const { return size() == 0; }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    const Value& get(std::string_view key) const;  // null when absent
    // Sets a key; an existing key keeps its place in the order.
    void set(ValueString key, Value v);
    // The same, moving the key and value out of the entry (readers build with it).
    void insert(Entry&& entry);
    bool erase(std::string_view key);
    void clear();
    std::vector<std::string> keys() const;

    const_iterator begin() const {
        const Entry* first = entries_.data() + (index_ ? index_->firstLive : 0);
        return const_iterator(first, entries_.data() + entries_.size());
    }
    const_iterator end() const {
        const Entry* end = entries_.data() + entries_.size();
        return const_iterator(end, end);
    }
    // Where the entries' storage comes from (the heap, or a reader's arena).
    std::pmr::memory_resource* resource() const { return entries_.get_allocator().resource(); }

    bool operator==(const Dictionary& o) const;  // same keys and values, in any order

    // Makes room for `n` entries (a reader that knows the size builds without regrowth).
    void reserve(std::size_t n) { entries_.reserve(n); }

    // For tests of the index: how many slots a look-up of `key` examines (0 while the
    // dictionary is small enough to be searched without one), and how many times any
    // dictionary of the process has built an index table (each build is a pass over its
    // entries).
    std::size_t probesFor(std::string_view key) const;
    static std::size_t indexBuildsForTesting();

private:
    // Small dictionaries (the common case: configuration entries, JSON objects) are
    // searched linearly; the hash index is built only once a dictionary grows past this.
    static constexpr std::size_t kIndexThreshold = 12;
    // Positions of the entries in a table addressed by their keys' hashes (one block,
    // nothing per key: see value.cpp), and the count of erased places in the entries.
    struct Index {
        std::vector<std::uint64_t> slots;
        std::size_t used = 0;        // slots that are not free: entries' and erased entries'
        std::size_t erased = 0;      // holes in the entries
        std::size_t firstLive = 0;   // where iteration starts: the entries before it are holes

        explicit Index(std::size_t entries);
        std::ptrdiff_t findSlot(const Entries& entries, std::string_view key, std::uint32_t hash,
                                std::size_t* probes = nullptr) const;
        void place(std::uint64_t slot);
        void add(std::uint32_t hash, std::size_t position, std::size_t live);
        void rebuild(std::size_t size);
    };
    static bool isErased(const Entry& entry) { return entry.first.isErasedPlace(); }
    std::ptrdiff_t indexOf(std::string_view key) const;
    void reindex();
    void closeHoles();
    Entries entries_;
    // Only large dictionaries have one, so the common small dictionary stays small.
    std::unique_ptr<Index> index_;
};

// The platform's readings of a string, shared by Value and by string helpers.
bool stringBoolValue(std::string_view s);
std::int64_t stringLongLongValue(std::string_view s);
int stringIntValue(std::string_view s);
double stringDoubleValue(std::string_view s);

// The description of a number as the platform writes it ("1", "0.5", "1e+20").
std::string numberDescription(double d);

inline const platform::Dictionary* Value::dictionaryIf() const {
    return isDictionary() ? &box<platform::Dictionary>()->value : nullptr;
}

}  // namespace platform
