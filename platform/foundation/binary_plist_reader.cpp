#include "platform/foundation/binary_plist_reader.h"

#include <bit>
#include <cstring>
#include <vector>

#include "platform/foundation/strings.h"

namespace platform::plist_bridge {

namespace {

constexpr unsigned kBool = 0x0, kInt = 0x1, kReal = 0x2, kDate = 0x3, kData = 0x4, kAscii = 0x5, kUtf16 = 0x6,
                   kUid = 0x8, kArray = 0xA, kDict = 0xD;
constexpr std::size_t kTrailer = 32;

unsigned typeOf(std::uint8_t marker) { return marker >> 4; }

std::u16string utf16Units(const std::uint8_t* p, std::uint64_t count) {
    std::u16string units(std::size_t(count), u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = char16_t(p[2 * i] << 8 | p[2 * i + 1]);
    return units;
}

}  // namespace

BinaryPlistReader::Object BinaryPlistReader::object(Ref ref) const {
    std::size_t offset = std::size_t(readBigEndian(layout_.p + layout_.table + ref * layout_.offsetSize, layout_.offsetSize));
    Object o{layout_.p[offset], 0, offset + 1};
    switch (typeOf(o.marker)) {
        case kData:
        case kAscii:
        case kUtf16:
        case kArray:
        case kDict: layout_.lengthAt(offset, o.length, o.contents); break;
        default: o.length = o.marker & 0x0F; break;
    }
    return o;
}

// The object, when it is one this reader knows and its contents lie inside the bytes.
std::optional<BinaryPlistReader::Object> BinaryPlistReader::checkedObjectAt(Ref object) const {
    auto offset = object < layout_.count ? layout_.offsetOf(object) : std::nullopt;
    if (!offset) return std::nullopt;
    const std::size_t end = layout_.size - kTrailer;
    Object o{layout_.p[*offset], 0, *offset + 1};
    std::uint64_t bytes = 0;
    switch (typeOf(o.marker)) {
        case kBool:
            if (o.marker != 0x08 && o.marker != 0x09) return std::nullopt;
            break;
        case kInt:
            if ((o.marker & 0x0F) > 4) return std::nullopt;  // 1, 2, 4, 8 or 16 bytes
            bytes = 1u << (o.marker & 0x0F);
            break;
        case kReal:
            if ((o.marker & 0x0F) != 2 && (o.marker & 0x0F) != 3) return std::nullopt;  // float or double
            bytes = 1u << (o.marker & 0x0F);
            break;
        case kDate:
            if (o.marker != 0x33) return std::nullopt;
            bytes = 8;
            break;
        case kUid: bytes = (o.marker & 0x0F) + 1u; break;
        case kData:
        case kAscii:
        case kUtf16:
        case kArray:
        case kDict: {
            if (!layout_.lengthAt(*offset, o.length, o.contents)) return std::nullopt;
            std::uint64_t unit = typeOf(o.marker) == kUtf16 ? 2
                                 : typeOf(o.marker) == kArray ? layout_.refSize
                                 : typeOf(o.marker) == kDict  ? 2 * std::uint64_t(layout_.refSize)
                                                              : 1;
            if (o.length > (end - std::min(end, o.contents)) / unit) return std::nullopt;
            bytes = o.length * unit;
            break;
        }
        default: return std::nullopt;
    }
    if (o.contents > end || bytes > end - o.contents) return std::nullopt;
    return o;
}

bool BinaryPlistReader::noteKey(Ref ref) {
    auto key = checkedObjectAt(ref);
    if (!key || (typeOf(key->marker) != kAscii && typeOf(key->marker) != kUtf16)) return false;
    keys_[stringValue(*key)].push_back(ref);
    return true;
}

std::optional<BinaryPlistReader> BinaryPlistReader::open(const std::uint8_t* bytes, std::size_t size) {
    if (size < 8 || std::memcmp(bytes, "bplist00", 8) != 0) return std::nullopt;
    auto layout = BinaryLayout::of(bytes, size);
    if (!layout || layout->top >= layout->count) return std::nullopt;
    BinaryPlistReader reader(*layout);
    // Every object the top reaches, each once (shared keys and strings are many).
    constexpr std::uint8_t kQueued = 1, kKey = 2;
    std::vector<std::uint8_t> marks(std::size_t(layout->count));
    std::vector<Ref> pending{layout->top};
    marks[std::size_t(layout->top)] = kQueued;
    while (!pending.empty()) {
        Ref ref = pending.back();
        pending.pop_back();
        auto o = reader.checkedObjectAt(ref);
        if (!o) return std::nullopt;
        unsigned type = typeOf(o->marker);
        if (type != kArray && type != kDict) continue;
        std::uint64_t refs = type == kDict ? 2 * o->length : o->length;
        for (std::uint64_t i = 0; i < refs; ++i) {
            Ref child = reader.reference(*o, std::size_t(i));
            if (child >= layout->count) return std::nullopt;
            std::uint8_t& mark = marks[std::size_t(child)];
            if (type == kDict && i < o->length && !(mark & kKey)) {
                if (!reader.noteKey(child)) return std::nullopt;
                mark |= kKey;
            }
            if (!(mark & kQueued)) {
                mark |= kQueued;
                pending.push_back(child);
            }
        }
    }
    return reader;
}

BinaryPlistReader::Kind BinaryPlistReader::kind(const Object& object) {
    switch (typeOf(object.marker)) {
        case kBool: return Kind::Bool;
        case kInt: return Kind::Integer;
        case kReal: return Kind::Real;
        case kDate: return Kind::Date;
        case kData: return Kind::Data;
        case kAscii:
        case kUtf16: return Kind::String;
        case kUid: return Kind::UID;
        case kArray: return Kind::Array;
        default: return Kind::Dictionary;  // open() let no other kind through
    }
}

std::uint64_t BinaryPlistReader::integerValue(const Object& o) const {
    if (typeOf(o.marker) == kUid) return readBigEndian(layout_.p + o.contents, unsigned(o.length) + 1);
    unsigned bytes = 1u << o.length;
    // A 16-byte integer: its low 64 bits.
    return bytes == 16 ? readBigEndian(layout_.p + o.contents + 8, 8) : readBigEndian(layout_.p + o.contents, bytes);
}

double BinaryPlistReader::realValue(const Object& o) const {
    if (o.marker == 0x22) return double(std::bit_cast<float>(std::uint32_t(readBigEndian(layout_.p + o.contents, 4))));
    return std::bit_cast<double>(readBigEndian(layout_.p + o.contents, 8));
}

std::string BinaryPlistReader::stringValue(const Object& o) const {
    const std::uint8_t* p = layout_.p + o.contents;
    if (typeOf(o.marker) == kUtf16) return utf16ToUTF8(utf16Units(p, o.length));
    return std::string(reinterpret_cast<const char*>(p), std::size_t(o.length));
}

std::string_view BinaryPlistReader::dataBytes(const Object& o) const {
    return std::string_view(reinterpret_cast<const char*>(layout_.p + o.contents), std::size_t(o.length));
}

std::optional<BinaryPlistReader::Object> BinaryPlistReader::valueForKey(const Object& dictionary,
                                                                         std::string_view key) const {
    auto known = keys_.find(key);
    if (known == keys_.end()) return std::nullopt;
    const std::vector<Ref>& refs = known->second;
    for (std::size_t i = 0; i < dictionary.length; ++i) {
        Ref ref = reference(dictionary, i);
        for (Ref candidate : refs)
            if (ref == candidate) return valueAt(dictionary, i);
    }
    return std::nullopt;
}

}  // namespace platform::plist_bridge
