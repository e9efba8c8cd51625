// Internal to the foundation library: a binary property list read where it lies, for the
// keyed unarchiver. No tree is built: an object is its number in the list's offset table
// and is looked at in the bytes when asked for. A tree of libplist nodes cost three
// allocations per object, and freeing it again cost about as much as building it, which
// made a large feed archive's restore mostly allocator work. Not for other layers.
//
// open() checks every object the top object reaches (a kind this reader knows, contents
// and references inside the bytes, dictionary keys that are strings), so a damaged list
// is refused whole, as before, and the accessors below never read outside the bytes. It
// refuses what the property-list screening refuses too (plist_bridge.h): strings with a
// NUL character, containers nested deeper than 512 levels or in a cycle.
// Each accessor expects an object of the kind it names (ask kind() first).
//
// Dictionary keys are found by their object numbers: open() notes which objects serve as
// keys and their texts, so a lookup compares numbers, and a key that no dictionary of the
// list holds is absent at once. Writers keep one object per distinct key, so a feed's
// thousands of entries share a handful of key objects.
//
// The reader points into the bytes it was opened on; they must outlive it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/binary_plist_layout.h"

namespace platform::plist_bridge {

// One object as it lies in the bytes.
struct BinaryPlistObject {
    std::uint8_t marker;
    std::uint64_t length;  // the length field: bytes, characters or references
    std::size_t contents;  // where the contents start
};

class BinaryPlistReader {
public:
    static constexpr std::size_t kMaxNesting = 512;
    enum class Kind : std::uint8_t { Bool, Integer, Real, Date, Data, String, UID, Array, Dictionary };
    using Ref = std::uint64_t;
    using Object = BinaryPlistObject;

    // Nullopt unless every object the top reaches reads (see above).
    static std::optional<BinaryPlistReader> open(const std::uint8_t* bytes, std::size_t size);

    Object top() const { return object(layout_.top); }
    Object object(Ref ref) const;
    static Kind kind(const Object& object);
    // The most items a plain value built from this list can honestly hold (each costs at
    // least one byte of a reference); a value of shared parts that would hold more is hostile.
    std::size_t itemLimit() const { return layout_.size; }

    bool boolValue(const Object& object) const { return object.marker == 0x09; }
    // An integer's low 64 bits (a negative number's two's complement), or a UID's number.
    std::uint64_t integerValue(const Object& object) const;
    // A real, or a date's seconds since 2001-01-01.
    double realValue(const Object& object) const;
    // A string's text in UTF-8 (UTF-16 strings converted).
    std::string stringValue(const Object& object) const;
    // A data object's bytes.
    std::string_view dataBytes(const Object& object) const;

    // Arrays and dictionaries: the number of items (of key-value pairs), an array's item,
    // a dictionary's key and value at a position.
    static std::size_t count(const Object& container) { return std::size_t(container.length); }
    Object item(const Object& array, std::size_t index) const { return object(reference(array, index)); }
    Object keyAt(const Object& dictionary, std::size_t index) const { return object(reference(dictionary, index)); }
    Object valueAt(const Object& dictionary, std::size_t index) const {
        return object(reference(dictionary, std::size_t(dictionary.length) + index));
    }
    // The value of the first entry whose key is `key`.
    std::optional<Object> valueForKey(const Object& dictionary, std::string_view key) const;

private:
    explicit BinaryPlistReader(BinaryLayout layout) : layout_(layout) {}

    std::optional<Object> checkedObjectAt(Ref ref) const;
    Ref reference(const Object& container, std::size_t index) const {
        return readBigEndian(layout_.p + container.contents + index * layout_.refSize, layout_.refSize);
    }
    bool checkReachable();
    bool noteKey(Ref ref);

    // The objects that serve as dictionary keys of one text (one, as a rule), and where the
    // last lookup found one: dictionaries written by one class hold their keys in one order.
    struct KeyObjects {
        std::string text;
        Ref first;
        std::vector<Ref> others;
        mutable std::size_t lastIndex = 0;
        bool includes(Ref ref) const {
            return ref == first || (!others.empty() && std::find(others.begin(), others.end(), ref) != others.end());
        }
    };
    const KeyObjects* keyObjectsFor(std::string_view text) const;
    std::size_t keyPosition(std::string_view text) const;  // keys_.size() when none
    void addKeyObject(std::string text, Ref ref);
    void place(std::size_t key);

    BinaryLayout layout_;
    // Open addressing over keys_ (a position + 1 per slot, 0 for empty; a power of two in
    // size, at most half full): a lookup per decoded field, so a cheap hash of the key's
    // ends instead of a hash of every byte.
    std::vector<KeyObjects> keys_;
    std::vector<std::uint32_t> keySlots_;
    bool repeatedKeys_ = false;  // some dictionary holds one key object twice
};

}  // namespace platform::plist_bridge
