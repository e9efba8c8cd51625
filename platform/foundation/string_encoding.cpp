/*
 * Maps the platform's encoding numbers to ICU converter names and IANA names through the fixed
 * kKnown table, and converts between UTF-8 text and bytes by going through UTF-16 with a converter
 * opened per call. A name that no kKnown row carries is resolved by ICU to a canonical converter
 * name. That name is compared against the canonical names of kKnown, which are computed once on
 * first use of the table, and failing that it is appended to a growing dynamic list whose index
 * becomes the number. encodeString writes UTF-8 and the mark-prefixed UTF-16/UTF-32 itself, and
 * decodeString reads UTF-8, ASCII and Latin-1 itself; every other encoding goes through fromUTF16
 * or toUTF16. The dynamic list is read and grown only under the table's mutex.
 */
#include "platform/foundation/string_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/strings.h"

namespace platform {

namespace {

// One row per encoding the platform numbers itself. A null converter makes conversion fail; an
// empty ianaName means the name lookup skips the row and ianaCharsetNameForEncoding returns "".
struct KnownEncoding {
    std::uint32_t value;
    const char* converter;  // ICU converter name, or nullptr when there is none
    const char* ianaName;   // the platform's name for it ("" when it has none)
};

// Example: derived(0x0506) is 0x80000506, the WindowsCP1256 value.
constexpr std::uint32_t derived(std::uint32_t code) { return 0x80000000u | code; }

// The platform's own encodings first, then the derived ones of the common web character sets.
// Where two entries share a converter, a lookup by name finds the first.
constexpr KnownEncoding kKnown[] = {
    {1, "US-ASCII", "us-ascii"},
    {2, nullptr, "x-nextstep"},
    {3, "EUC-JP", "euc-jp"},
    {4, "UTF-8", "utf-8"},
    {5, "ISO-8859-1", "iso-8859-1"},
    {6, nullptr, "x-mac-symbol"},
    {7, nullptr, ""},
    {8, "Shift_JIS", "shift_jis"},
    {9, "ISO-8859-2", "iso-8859-2"},
    {10, "UTF-16", "utf-16"},
    {11, "windows-1251", "windows-1251"},
    {12, "windows-1252", "windows-1252"},
    {13, "windows-1253", "windows-1253"},
    {14, "windows-1254", "windows-1254"},
    {15, "windows-1250", "windows-1250"},
    {21, "ISO-2022-JP", "iso-2022-jp"},
    {30, "macintosh", "macintosh"},
    {0x90000100, "UTF-16BE", "utf-16be"},
    {0x94000100, "UTF-16LE", "utf-16le"},
    {0x8c000100, "UTF-32", "utf-32"},
    {0x98000100, "UTF-32BE", "utf-32be"},
    {0x9c000100, "UTF-32LE", "utf-32le"},
    {derived(0x0203), "ISO-8859-3", "iso-8859-3"},
    {derived(0x0204), "ISO-8859-4", "iso-8859-4"},
    {derived(0x0205), "ISO-8859-5", "iso-8859-5"},
    {derived(0x0206), "ISO-8859-6", "iso-8859-6"},
    {derived(0x0207), "ISO-8859-7", "iso-8859-7"},
    {derived(0x0208), "ISO-8859-8", "iso-8859-8"},
    {derived(0x0209), "ISO-8859-9", "iso-8859-9"},
    {derived(0x020A), "ISO-8859-10", "iso-8859-10"},
    {derived(0x020B), "ISO-8859-11", "iso-8859-11"},
    {derived(0x020D), "ISO-8859-13", "iso-8859-13"},
    {derived(0x020E), "ISO-8859-14", "iso-8859-14"},
    {derived(0x020F), "ISO-8859-15", "iso-8859-15"},
    {derived(0x0400), "IBM437", "ibm437"},
    {derived(0x0410), "IBM850", "ibm850"},
    {derived(0x0419), "IBM866", "ibm866"},
    {derived(0x041D), "windows-874", "windows-874"},
    {derived(0x0505), "windows-1255", "windows-1255"},
    {derived(0x0506), "windows-1256", "windows-1256"},
    {derived(0x0507), "windows-1257", "windows-1257"},
    {derived(0x0508), "windows-1258", "windows-1258"},
    {derived(0x0631), "GBK", "gbk"},
    {derived(0x0632), "GB18030", "gb18030"},
    {derived(0x0830), "ISO-2022-CN", "iso-2022-cn"},
    {derived(0x0840), "ISO-2022-KR", "iso-2022-kr"},
    {derived(0x0930), "GB2312", "gb2312"},
    {derived(0x0940), "EUC-KR", "euc-kr"},
    {derived(0x0A02), "KOI8-R", "koi8-r"},
    {derived(0x0A03), "Big5", "big5"},
    {derived(0x0A05), "HZ-GB-2312", "hz-gb-2312"},
    {derived(0x0A06), "Big5-HKSCS", "big5-hkscs"},
    {derived(0x0A08), "KOI8-U", "koi8-u"},
    {derived(0x04000100), "UTF-7", "utf-7"},
};

// Character sets looked up by name that have no number of the platform's.
constexpr std::uint32_t kDynamicBase = 0x40000000u;

// Entry n stands for encoding number 0x40000000 | n, so entries are only appended, never removed
// or reordered.
struct DynamicEncoding {
    std::string converter;  // ICU canonical name
    std::string ianaName;
};

// knownCanonical is filled once when the table is built and only read afterwards; dynamic grows
// under the lock.
struct EncodingTable {
    std::mutex lock;
    std::vector<std::string> knownCanonical;  // parallel to kKnown ("" when no converter)
    std::vector<DynamicEncoding> dynamic;
};

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Null when ICU cannot open the name. Warnings such as an ambiguous alias are not failures, so
// such converters are still returned.
Converter openConverter(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &err));
    if (U_FAILURE(err)) return nullptr;
    return c;
}

// ICU's own name for the converter an alias opens, so different aliases of one character set
// compare equal; "" when none opens.
std::string canonicalName(const char* name) {
    Converter c = openConverter(name);
    if (!c) return {};
    UErrorCode err = U_ZERO_ERROR;
    const char* n = ucnv_getName(c.get(), &err);
    return U_SUCCESS(err) && n ? std::string(n) : std::string();
}

EncodingTable& encodingTable() {
    // Built once as a function-local static and never freed; every kKnown converter is opened here
    // once to learn its canonical name.
    static EncodingTable* r = [] {
        auto* reg = new EncodingTable;
        for (const KnownEncoding& k : kKnown) reg->knownCanonical.push_back(k.converter ? canonicalName(k.converter) : "");
        return reg;
    }();
    return *r;
}

// Linear scan; the first row with the value wins.
const KnownEncoding* findKnown(StringEncoding e) {
    for (const KnownEncoding& k : kKnown)
        if (k.value == std::uint32_t(e)) return &k;
    return nullptr;
}

// The ICU converter for an encoding, or "" when there is none.
std::string converterName(StringEncoding e) {
    if (const KnownEncoding* k = findKnown(e)) return k->converter ? k->converter : "";
    auto v = std::uint32_t(e);
    // Only numbers whose top four bits match kDynamicBase index the dynamic list. For example,
    // 0x40000002 reads entry 2, while an unlisted derived value such as 0x80000999 gives "".
    if ((v & 0xF0000000u) != kDynamicBase) return {};
    EncodingTable& reg = encodingTable();
    std::lock_guard<std::mutex> guard(reg.lock);
    std::size_t index = v & 0x0FFFFFFFu;
    return index < reg.dynamic.size() ? reg.dynamic[index].converter : std::string();
}

// Screens a caller's name before ICU sees it: 1 to 60 characters, drawn from letters, digits and -
// _ . : +.
bool plausibleName(std::string_view name) {
    if (name.empty() || name.size() > 60) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':' || c == '+';
    });
}

// Lowers ASCII letters only and keeps every other byte as it is.
std::string lowerASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// ICU's own stop callback lets default-ignorable characters (U+200B, U+FEFF, ...) vanish
// silently; a strict conversion must fail on them like on any other missing character.
void stopOnEveryMissingCharacter(const void*, UConverterFromUnicodeArgs*, const UChar*, int32_t, UChar32,
                                 UConverterCallbackReason reason, UErrorCode* err) {
    // UCNV_UNASSIGNED, UCNV_ILLEGAL and UCNV_IRREGULAR are the reasons up to UCNV_IRREGULAR; for
    // the reset, close and clone calls the error is left alone.
    if (reason <= UCNV_IRREGULAR) *err = U_INVALID_CHAR_FOUND;
}

template <class T>
const char* asChars(const T* p) {
    return reinterpret_cast<const char*>(p);
}

std::optional<std::u16string> toUTF16(std::span<const std::uint8_t> bytes, const std::string& converter, bool lossy) {
    Converter c = openConverter(converter.c_str());
    if (!c) return std::nullopt;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(c.get(), lossy ? UCNV_TO_U_CALLBACK_SUBSTITUTE : UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr,
                        nullptr, &err);
    if (U_FAILURE(err)) return std::nullopt;
    // This returns only after the callback is set, so even empty input gives std::nullopt when the
    // converter cannot be opened or configured.
    if (bytes.empty()) return std::u16string();
    // At most two UTF-16 units per input byte for every converter (four bytes of UTF-32 give at
    // most two units); grow once more if a converter ever disagrees.
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), asChars(bytes.data()),
                              int32_t(bytes.size()), &err);
    // On overflow ICU returns the full length it needs, so the buffer is rebuilt one unit larger
    // and the whole input is converted again. Example: 3 input bytes first get a buffer of 8
    // units.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(std::size_t(n) + 1, u'\0');
        err = U_ZERO_ERROR;
        n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), asChars(bytes.data()),
                          int32_t(bytes.size()), &err);
    }
    // With the stop callback an invalid sequence ends here as a failure; with the substitute
    // callback it has already become a substitute character.
    if (U_FAILURE(err)) return std::nullopt;
    out.resize(std::size_t(n));
    return out;
}

std::optional<Data> fromUTF16(std::u16string_view text, const std::string& converter, bool lossy) {
    Converter c = openConverter(converter.c_str());
    if (!c) return std::nullopt;
    UErrorCode err = U_ZERO_ERROR;
    if (lossy) {
        ucnv_setSubstChars(c.get(), "?", 1, &err);
        err = U_ZERO_ERROR;  // a converter without "?" keeps its own substitute
        ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    } else {
        ucnv_setFromUCallBack(c.get(), stopOnEveryMissingCharacter, nullptr, nullptr, nullptr, &err);
    }
    if (U_FAILURE(err)) return std::nullopt;
    if (text.empty()) return Data();
    // Sized by ICU's worst-case macro for this converter's widest character, plus slack; the
    // overflow branch below covers anything the estimate misses.
    Data out(std::size_t(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(c.get()))) + 8);
    int32_t n = ucnv_fromUChars(c.get(), reinterpret_cast<char*>(out.data()), int32_t(out.size()),
                                reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(std::size_t(n) + 1, 0);
        err = U_ZERO_ERROR;
        n = ucnv_fromUChars(c.get(), reinterpret_cast<char*>(out.data()), int32_t(out.size()),
                            reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &err);
    }
    if (U_FAILURE(err)) return std::nullopt;
    out.resize(std::size_t(n));
    return out;
}

}  // namespace

// A known row answers directly, so value 7 gives ""; any other number answers only when it indexes
// the dynamic list.
std::string ianaCharsetNameForEncoding(StringEncoding encoding) {
    if (const KnownEncoding* k = findKnown(encoding)) return k->ianaName;
    auto v = std::uint32_t(encoding);
    if ((v & 0xF0000000u) != kDynamicBase) return {};
    EncodingTable& reg = encodingTable();
    std::lock_guard<std::mutex> guard(reg.lock);
    std::size_t index = v & 0x0FFFFFFFu;
    return index < reg.dynamic.size() ? reg.dynamic[index].ianaName : std::string();
}

std::optional<StringEncoding> encodingForIANACharsetName(std::string_view name) {
    // Lookup runs in three stages: an exact match on a row's IANA name, then a match by ICU
    // canonical name against kKnown and the dynamic list, then a new dynamic entry.
    if (!plausibleName(name)) return std::nullopt;
    std::string lower = lowerASCII(name);
    for (const KnownEncoding& k : kKnown)
        if (*k.ianaName && lower == k.ianaName) return StringEncoding(k.value);

    // A name that ICU maps to the same converter as a kKnown row resolves to that row's number,
    // the earliest such row when several share it; a name ICU cannot open gives std::nullopt.
    std::string canonical = canonicalName(lower.c_str());
    if (canonical.empty()) return std::nullopt;
    EncodingTable& reg = encodingTable();
    // The lock is held from the search through the append, so two threads asking for the same new
    // name get one number.
    std::lock_guard<std::mutex> guard(reg.lock);
    for (std::size_t i = 0; i < std::size(kKnown); ++i)
        if (reg.knownCanonical[i] == canonical) return StringEncoding(kKnown[i].value);
    for (std::size_t i = 0; i < reg.dynamic.size(); ++i)
        if (reg.dynamic[i].converter == canonical) return StringEncoding(kDynamicBase | std::uint32_t(i));

    // A character set of ICU's that the platform has no number for: name it as IANA does when
    // it can, else as the caller did.
    std::string iana;
    for (const char* standard : {"IANA", "MIME"}) {
        UErrorCode err = U_ZERO_ERROR;
        const char* s = ucnv_getStandardName(canonical.c_str(), standard, &err);
        if (U_SUCCESS(err) && s) {
            iana = lowerASCII(s);
            break;
        }
    }
    if (iana.empty()) iana = lower;
    // Example: the first new character set gets 0x40000000 and the next 0x40000001; the number
    // lasts only as long as this process's table.
    reg.dynamic.push_back({canonical, iana});
    return StringEncoding(kDynamicBase | std::uint32_t(reg.dynamic.size() - 1));
}

bool isEncodingAvailable(StringEncoding encoding) {
    std::string converter = converterName(encoding);
    // A converter name alone is not enough: ICU must also open it in this build.
    return !converter.empty() && openConverter(converter.c_str()) != nullptr;
}

std::optional<Data> encodeString(std::string_view text, StringEncoding encoding, bool allowLossyConversion) {
    // Invalid input fails here, before any converter is opened.
    if (!isValidUTF8(text)) return std::nullopt;
    switch (encoding) {
    case StringEncoding::UTF8:
        return Data(text.begin(), text.end());
    case StringEncoding::Unicode: {
        // BOM, then the phone's own (little-endian) order.
        auto body = fromUTF16(utf8ToUTF16(text), "UTF-16LE", false);
        if (!body) return std::nullopt;
        // FF FE is the little-endian mark, matching the UTF-16LE body. These branches pass false
        // for lossy conversion whatever allowLossyConversion says.
        body->insert(body->begin(), {0xFF, 0xFE});
        return body;
    }
    case StringEncoding::UTF32: {
        auto body = fromUTF16(utf8ToUTF16(text), "UTF-32LE", false);
        if (!body) return std::nullopt;
        body->insert(body->begin(), {0xFF, 0xFE, 0x00, 0x00});
        return body;
    }
    default:
        break;
    }
    std::string converter = converterName(encoding);
    // NEXTSTEP, Symbol and NonLossyASCII have no converter and fail here.
    if (converter.empty()) return std::nullopt;
    return fromUTF16(utf8ToUTF16(text), converter, allowLossyConversion);
}

std::optional<std::string> decodeString(std::span<const std::uint8_t> bytes, StringEncoding encoding,
                                        bool allowLossyConversion) {
    switch (encoding) {
    case StringEncoding::UTF8: {
        std::string_view text(asChars(bytes.data()), bytes.size());
        if (isValidUTF8(text)) return std::string(text);
        if (!allowLossyConversion) return std::nullopt;
        return utf16ToUTF8(utf8ToUTF16(text));  // each byte of a broken sequence reads as U+FFFD
    }
    case StringEncoding::ASCII: {
        std::string out;
        out.reserve(bytes.size());
        for (std::uint8_t b : bytes) {
            // Bytes above 0x7F are outside ASCII: with lossy conversion each one is replaced one
            // for one, otherwise the whole decode fails.
            if (b <= 0x7F) out += char(b);
            else if (allowLossyConversion) out += "\xEF\xBF\xBD";
            else return std::nullopt;
        }
        return out;
    }
    case StringEncoding::ISOLatin1: {
        std::string out;
        out.reserve(bytes.size());
        for (std::uint8_t b : bytes) {
            // Every byte is the character of the same code point, so this never fails and ignores
            // allowLossyConversion. Bytes from 0x80 take two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
            if (b < 0x80) {
                out += char(b);
            } else {
                out += char(0xC0 | (b >> 6));
                out += char(0x80 | (b & 0x3F));
            }
        }
        return out;
    }
    default:
        break;
    }
    // "UTF-16" and "UTF-32" read a BOM in either order (and drop it), big-endian without one.
    std::string converter = converterName(encoding);
    if (converter.empty()) return std::nullopt;
    auto units = toUTF16(bytes, converter, allowLossyConversion);
    if (!units) return std::nullopt;
    return utf16ToUTF8(*units);
}

UTF16Layout utf16Layout(std::span<const std::uint8_t> bytes) {
    // FE FF marks big-endian and FF FE little-endian; both report a two-byte mark to skip.
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return {StringEncoding::UTF16BigEndian, 2};
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return {StringEncoding::UTF16LittleEndian, 2};
    // The start is enough to tell: markup opens with ASCII.
    constexpr std::size_t kSample = 512;
    std::size_t evenZeros = 0, oddZeros = 0;
    // Only whole pairs within the first 512 bytes are counted, and a trailing odd byte is ignored.
    // Example: 3C 00 68 00 has two zeros at odd offsets and none at even ones, so it reads as
    // little-endian.
    for (std::size_t i = 0; i + 1 < std::min(bytes.size(), kSample); i += 2) {
        evenZeros += bytes[i] == 0;
        oddZeros += bytes[i + 1] == 0;
    }
    // Ties, including empty or one-byte input, fall to big-endian with no mark.
    return {oddZeros > evenZeros ? StringEncoding::UTF16LittleEndian : StringEncoding::UTF16BigEndian, 0};
}

}  // namespace platform
