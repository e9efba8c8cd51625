/*
 * Opens a binary property list in place and answers questions about its objects straight from the
 * bytes. open() checks the header and layout, screens strings for NUL, and then runs
 * checkReachable(). That walk checks each reachable object once with checkedObjectAt() and records
 * every dictionary key object, through noteKey(), in an open-addressing table from key text to
 * object numbers. After that, object() and the value accessors read without bounds checks, relying
 * on that walk. valueForKey() finds a key by object number, using the table and a per-text hint of
 * the last position where it was found.
 */
#include "platform/foundation/binary_plist_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/foundation/binary_plist_markers.h"
#include "platform/foundation/plist_bridge.h"
#include "platform/foundation/strings.h"

namespace platform::plist_bridge {

namespace {

// Contents must end before the trailer, so checkedObjectAt measures room against size minus these
// bytes.
constexpr std::size_t kTrailer = 32;

unsigned typeOf(std::uint8_t marker) { return marker >> 4; }

// Reads 2 * count bytes as big-endian pairs, so 0x00 0x41 gives u'A'. The caller must already know
// that many bytes lie inside the list, as checkedObjectAt ensures for UTF-16 strings.
std::u16string utf16Units(const std::uint8_t* p, std::uint64_t count) {
    std::u16string units(std::size_t(count), u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = char16_t(p[2 * i] << 8 | p[2 * i + 1]);
    return units;
}

}  // namespace

// Unchecked: the offset, the marker and any extended length are trusted, so ref must be an object
// that open() checked, reached from top() through item, keyAt or valueAt. Types without a length
// prefix keep the low nibble, so an integer marker 0x13 gives length 3, which integerValue reads
// as 1 << 3 = 8 bytes.
BinaryPlistReader::Object BinaryPlistReader::object(Ref ref) const {
    std::size_t offset = std::size_t(readBigEndian(layout_.p + layout_.table + ref * layout_.offsetSize, layout_.offsetSize));
    Object o{layout_.p[offset], 0, offset + 1};
    switch (typeOf(o.marker)) {
        case object_type::kData:
        case object_type::kAscii:
        case object_type::kUtf16:
        case object_type::kArray:
        case object_type::kDict: layout_.lengthAt(offset, o.length, o.contents); break;
        default: o.length = o.marker & 0x0F; break;
    }
    return o;
}

// The object, when it is one this reader knows and its contents lie inside the bytes.
std::optional<BinaryPlistReader::Object> BinaryPlistReader::checkedObjectAt(Ref object) const {
    // offsetOf does not bound the index, so it is tested against count first. BinaryLayout::of has
    // already ensured that count table entries fit after the table's offset.
    auto offset = object < layout_.count ? layout_.offsetOf(object) : std::nullopt;
    if (!offset) return std::nullopt;
    const std::size_t end = layout_.size - kTrailer;
    Object o{layout_.p[*offset], 0, *offset + 1};
    std::uint64_t bytes = 0;
    switch (typeOf(o.marker)) {
        case object_type::kBool:
            // Only false (0x08) and true (0x09) are accepted; any other marker of this type is
            // refused.
            if (o.marker != 0x08 && o.marker != 0x09) return std::nullopt;
            break;
        case object_type::kInt:
            // The nibble is log2 of the byte count, so 0x10 means 1 byte and 0x14 means 16 bytes.
            if ((o.marker & 0x0F) > 4) return std::nullopt;  // 1, 2, 4, 8 or 16 bytes
            bytes = 1u << (o.marker & 0x0F);
            break;
        case object_type::kReal:
            if ((o.marker & 0x0F) != 2 && (o.marker & 0x0F) != 3) return std::nullopt;  // float or double
            bytes = 1u << (o.marker & 0x0F);
            break;
        case object_type::kDate:
            if (o.marker != 0x33) return std::nullopt;
            bytes = 8;
            break;
        // The nibble is the byte count minus one, so 0x80 means 1 byte and 0x8F means 16 bytes.
        case object_type::kUid: bytes = (o.marker & 0x0F) + 1u; break;
        case object_type::kData:
        case object_type::kAscii:
        case object_type::kUtf16:
        case object_type::kArray:
        case object_type::kDict: {
            if (!layout_.lengthAt(*offset, o.length, o.contents)) return std::nullopt;
            unsigned type = typeOf(o.marker);
            // Bytes per counted item. A dictionary counts pairs, so with refSize 2 a dictionary of
            // length 3 spans 3 * 4 = 12 bytes of references.
            std::uint64_t unit = type == object_type::kUtf16   ? 2
                                 : type == object_type::kArray ? layout_.refSize
                                 : type == object_type::kDict  ? 2 * std::uint64_t(layout_.refSize)
                                                               : 1;
            // Dividing instead of multiplying keeps length * unit from overflowing. The min()
            // leaves no room when the contents already start past the end.
            if (o.length > (end - std::min(end, o.contents)) / unit) return std::nullopt;
            bytes = o.length * unit;
            break;
        }
        default: return std::nullopt;
    }
    // Also covers the fixed-size types, whose size was set in the cases above.
    if (o.contents > end || bytes > end - o.contents) return std::nullopt;
    return o;
}

// A key that is not an ASCII or UTF-16 string fails the whole open().
bool BinaryPlistReader::noteKey(Ref ref) {
    auto key = checkedObjectAt(ref);
    if (!key || (typeOf(key->marker) != object_type::kAscii && typeOf(key->marker) != object_type::kUtf16)) return false;
    addKeyObject(stringValue(*key), ref);
    return true;
}

namespace {

// Mixes only the first and last (up to) 8 bytes and the length; texts shorter than 9 bytes leave
// tail at 0. Texts that agree in all three collide, and probing then tells them apart by comparing
// the whole text.
std::uint64_t keyHash(std::string_view text) {
    std::uint64_t head = 0, tail = 0;
    std::memcpy(&head, text.data(), std::min<std::size_t>(8, text.size()));
    if (text.size() > 8) std::memcpy(&tail, text.data() + text.size() - 8, 8);
    std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ text.size();
    return h ^ (h >> 29);
}

}  // namespace

const BinaryPlistReader::KeyObjects* BinaryPlistReader::keyObjectsFor(std::string_view text) const {
    std::size_t at = keyPosition(text);
    return at < keys_.size() ? &keys_[at] : nullptr;
}

// Linear probing stops at an empty slot, and one always exists because place() keeps the table at
// most half full.
std::size_t BinaryPlistReader::keyPosition(std::string_view text) const {
    if (keySlots_.empty()) return keys_.size();
    std::size_t mask = keySlots_.size() - 1;
    for (std::size_t slot = keyHash(text) & mask;; slot = (slot + 1) & mask) {
        std::uint32_t at = keySlots_[slot];
        if (at == 0) return keys_.size();
        if (keys_[at - 1].text == text) return at - 1;
    }
}

// A second object with the same text goes to others. When a new entry would make the table more
// than half full, it doubles (to at least 16) and reinserts the older entries. The 8th key fits 16
// slots (16 > 16 is false); the 9th gives 18 > 16, so the table becomes 32 slots.
void BinaryPlistReader::addKeyObject(std::string text, Ref ref) {
    if (std::size_t at = keyPosition(text); at < keys_.size()) {
        keys_[at].others.push_back(ref);
        return;
    }
    keys_.push_back(KeyObjects{std::move(text), ref, {}});
    if (keys_.size() * 2 > keySlots_.size()) {
        keySlots_.assign(std::max<std::size_t>(16, keySlots_.size() * 2), 0);
        for (std::size_t i = 0; i + 1 < keys_.size(); ++i) place(i);
    }
    place(keys_.size() - 1);
}

// Stores position + 1 because 0 marks an empty slot.
void BinaryPlistReader::place(std::size_t key) {
    std::size_t mask = keySlots_.size() - 1;
    std::size_t slot = keyHash(keys_[key].text) & mask;
    while (keySlots_[slot] != 0) slot = (slot + 1) & mask;
    keySlots_[slot] = std::uint32_t(key + 1);
}

// The order matters: the layout must be valid before the NUL screen walks it, and top must be
// below count before checkReachable reads its offset.
std::optional<BinaryPlistReader> BinaryPlistReader::open(const std::uint8_t* bytes, std::size_t size) {
    if (size < 8 || std::memcmp(bytes, "bplist00", 8) != 0) return std::nullopt;
    auto layout = BinaryLayout::of(bytes, size);
    if (!layout || layout->top >= layout->count || !binaryPlistStringsHaveNoNul(*layout)) return std::nullopt;
    BinaryPlistReader reader(*layout);
    if (!reader.checkReachable()) return std::nullopt;
    return reader;
}

// Depth first from the top, each object checked once (shared keys and strings are many):
// a container's depth (in containers) is known when its last child is done, and one met
// again while it is still open closes a cycle.
bool BinaryPlistReader::checkReachable() {
    // Per object: kUnseen, kOpen while its frame is on the stack, or its finished depth (0 for a
    // scalar). Depths up to 513 fit in int16.
    constexpr std::int16_t kUnseen = -1, kOpen = -2;
    std::vector<std::int16_t> depth(std::size_t(layout_.count), kUnseen);
    // keyNumber indexes keySeenIn. The keys of one dictionary are strings and push no frame, so
    // they are met one after another. A key object whose last dictionary is the current one
    // therefore appears twice in it.
    std::vector<std::uint32_t> keyNumber(std::size_t(layout_.count));  // among the key objects, + 1
    std::vector<std::uint64_t> keySeenIn;  // per key object: the last dictionary holding it
    std::uint64_t dictionaries = 0;
    struct Frame {
        Ref ref;
        Object object;
        std::uint64_t refs, next, dictionary;  // dictionary: its number, 0 for an array
        int deepest;
    };
    std::vector<Frame> stack;
    // Checks an object met for the first time; a container opens a frame.
    auto visit = [&](Ref ref) {
        auto o = checkedObjectAt(ref);
        if (!o) return false;
        unsigned type = typeOf(o->marker);
        if (type != object_type::kArray && type != object_type::kDict) {
            depth[std::size_t(ref)] = 0;
            return true;
        }
        // Refuses to open more than kMaxNesting containers at once, which bounds the stack.
        if (stack.size() >= kMaxNesting) return false;
        depth[std::size_t(ref)] = kOpen;
        bool dict = type == object_type::kDict;
        stack.push_back({ref, *o, dict ? 2 * o->length : o->length, 0, dict ? ++dictionaries : 0, 0});
        return true;
    };
    if (!visit(layout_.top)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        // All children are done. The depth is the deepest child plus one, so an array of scalars
        // gets 1, and that value is passed up to the parent frame.
        if (f.next == f.refs) {
            int d = f.deepest + 1;
            depth[std::size_t(f.ref)] = std::int16_t(d);
            stack.pop_back();
            if (!stack.empty()) stack.back().deepest = std::max(stack.back().deepest, d);
            continue;
        }
        std::uint64_t i = f.next++;
        Ref child = reference(f.object, std::size_t(i));
        // reference() reads raw bytes, so a child's number is checked here before it is used as an
        // index.
        if (child >= layout_.count) return false;
        if (f.dictionary && i < f.object.length) {
            std::uint32_t& number = keyNumber[std::size_t(child)];
            if (number == 0) {
                if (!noteKey(child)) return false;
                keySeenIn.push_back(0);
                number = std::uint32_t(keySeenIn.size());
            }
            if (keySeenIn[number - 1] == f.dictionary) repeatedKeys_ = true;
            keySeenIn[number - 1] = f.dictionary;
        }
        std::int16_t known = depth[std::size_t(child)];
        // A child that is still open is an ancestor, so following it would close a cycle.
        if (known == kOpen) return false;
        if (known >= 0) {
            f.deepest = std::max<int>(f.deepest, known);
            continue;
        }
        if (!visit(child)) return false;  // `f` may be stale from here on
    }
    // A container can reach depth kMaxNesting + 1 when its deepest children are scalars, and this
    // refuses it.
    return depth[std::size_t(layout_.top)] <= std::int16_t(kMaxNesting);
}

BinaryPlistReader::Kind BinaryPlistReader::kind(const Object& object) {
    switch (typeOf(object.marker)) {
        case object_type::kBool: return Kind::Bool;
        case object_type::kInt: return Kind::Integer;
        case object_type::kReal: return Kind::Real;
        case object_type::kDate: return Kind::Date;
        case object_type::kData: return Kind::Data;
        case object_type::kAscii:
        case object_type::kUtf16: return Kind::String;
        case object_type::kUid: return Kind::UID;
        case object_type::kArray: return Kind::Array;
        default: return Kind::Dictionary;  // open() let no other kind through
    }
}

std::uint64_t BinaryPlistReader::integerValue(const Object& o) const {
    // A UID holds the nibble + 1 bytes.
    if (typeOf(o.marker) == object_type::kUid) return readBigEndian(layout_.p + o.contents, unsigned(o.length) + 1);
    // An integer's nibble is log2 of its size.
    unsigned bytes = 1u << o.length;
    // A 16-byte integer: its low 64 bits.
    return bytes == 16 ? readBigEndian(layout_.p + o.contents + 8, 8) : readBigEndian(layout_.p + o.contents, bytes);
}

double BinaryPlistReader::realValue(const Object& o) const {
    // Marker 0x22 is a 4-byte float; every other real or date is 8 bytes.
    if (o.marker == 0x22) return double(std::bit_cast<float>(std::uint32_t(readBigEndian(layout_.p + o.contents, 4))));
    return std::bit_cast<double>(readBigEndian(layout_.p + o.contents, 8));
}

std::string BinaryPlistReader::stringValue(const Object& o) const {
    const std::uint8_t* p = layout_.p + o.contents;
    if (typeOf(o.marker) == object_type::kUtf16) return utf16ToUTF8(utf16Units(p, o.length));
    return std::string(reinterpret_cast<const char*>(p), std::size_t(o.length));
}

std::string_view BinaryPlistReader::dataBytes(const Object& o) const {
    return std::string_view(reinterpret_cast<const char*>(layout_.p + o.contents), std::size_t(o.length));
}

std::optional<BinaryPlistReader::Object> BinaryPlistReader::valueForKey(const Object& dictionary,
                                                                         std::string_view key) const {
    const KeyObjects* known = keyObjectsFor(key);
    if (!known) return std::nullopt;
    const KeyObjects& objects = *known;
    // The fast path is taken only when no dictionary repeats a key object, the text has a single
    // object, and that object sits at the hinted position. An example is a class whose
    // dictionaries keep a key at index 3.
    std::size_t n = count(dictionary), hint = objects.lastIndex;
    // The first entry with the key: where a dictionary holds a key twice (no writer of ours
    // makes one), only reading in order finds it.
    if (!repeatedKeys_ && hint < n && objects.others.empty() && reference(dictionary, hint) == objects.first)
        return valueAt(dictionary, hint);
    for (std::size_t i = 0; i < n; ++i)
        if (objects.includes(reference(dictionary, i))) {
            // lastIndex is mutable, so a const lookup can move the hint for the next dictionary.
            objects.lastIndex = i;
            return valueAt(dictionary, i);
        }
    return std::nullopt;
}

}  // namespace platform::plist_bridge
