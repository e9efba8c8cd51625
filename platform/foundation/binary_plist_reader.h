// Internal to the foundation library: a binary property list read where it lies, for the
// keyed unarchiver. No tree is built: an object is its number in the list's offset table
// and is looked at in the bytes when asked for. A tree of libplist nodes cost three
// allocations per object, and freeing it again cost about as much as building it, which
// made a large feed archive's restore mostly allocator work. Not for other layers.
//
// open() checks every object the top object reaches (a kind this reader knows, contents
// and references inside the bytes, dictionary keys that are strings), so a damaged list
// is refused whole, as before, and the accessors below never read outside the bytes.
// Each accessor expects an object of the kind it names (ask kind() first).
//
// The reader points into the bytes it was opened on; they must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/binary_plist_layout.h"

namespace platform::plist_bridge {

class BinaryPlistReader {
public:
    enum class Kind : std::uint8_t { Bool, Integer, Real, Date, Data, String, UID, Array, Dictionary };
    using Ref = std::uint64_t;

    // Nullopt unless every object the top reaches reads (see above).
    static std::optional<BinaryPlistReader> open(const std::uint8_t* bytes, std::size_t size);

    Ref top() const { return layout_.top; }
    Kind kind(Ref object) const;

    bool boolValue(Ref object) const;
    // An integer's low 64 bits (a negative number's two's complement), or a UID's number.
    std::uint64_t integerValue(Ref object) const;
    // A real, or a date's seconds since 2001-01-01.
    double realValue(Ref object) const;
    // A string's text in UTF-8 (UTF-16 strings converted).
    std::string stringValue(Ref object) const;
    // A data object's bytes.
    std::string_view dataBytes(Ref object) const;

    // Arrays and dictionaries: the number of items (of key-value pairs), an array's item,
    // a dictionary's key and value at a position.
    std::size_t count(Ref container) const;
    Ref item(Ref array, std::size_t index) const;
    Ref keyAt(Ref dictionary, std::size_t index) const;
    Ref valueAt(Ref dictionary, std::size_t index) const;
    // The value of the first entry whose key is `key`.
    std::optional<Ref> valueForKey(Ref dictionary, std::string_view key) const;

private:
    explicit BinaryPlistReader(BinaryLayout layout) : layout_(layout) {}

    struct Object {
        std::uint8_t marker;
        std::uint64_t length;  // the length field: bytes, characters or references
        std::size_t contents;  // where the contents start
    };
    Object objectAt(Ref object) const;
    std::optional<Object> checkedObjectAt(Ref object) const;
    Ref reference(std::size_t at) const { return readBigEndian(layout_.p + at, layout_.refSize); }
    bool keyEquals(Ref key, std::string_view text) const;

    BinaryLayout layout_;
};

}  // namespace platform::plist_bridge
