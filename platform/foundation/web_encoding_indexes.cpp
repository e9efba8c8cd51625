/*
 * Builds the standard's decoding indexes from ICU's converters. Each pointer, or each high byte,
 * is written in the matching ICU encoding, all of them are decoded in one ICU call, and an entry
 * is kept only where it comes out as exactly one character. Fixed tables then overwrite the
 * entries where ICU differs, and ISO-8859-16, which has no converter here, is filled from its own
 * table. Each public accessor keeps its index in a function-local static, so the build runs on the
 * first call and later calls return the same object. Four-byte gb18030 has no per-pointer table;
 * it is computed from kGB18030Ranges.
 */
#include "platform/foundation/web_encoding_indexes.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace platform::web_indexes {

namespace {

using enum WebEncoding;

// Lets std::unique_ptr close the converter on every return from charactersICUReads, the two early
// returns included.
struct IndexConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// The character ICU reads each pointer's bytes as (0 where it reads them as none, or as more
// than one), in one call: each pointer's bytes are followed by a line feed, which is no
// trail byte in any of these encodings, so bytes ICU does not read never run into the next.
template <class BytesOf>
std::vector<char32_t> charactersICUReads(const char* converterName, std::size_t pointers, BytesOf bytesOf) {
    // Starts all zero, so failing to open or run the converter leaves every pointer reading as no
    // character instead of stopping the build.
    std::vector<char32_t> characters(pointers, 0);
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, IndexConverterCloser> converter(ucnv_open(converterName, &err));
    if (U_FAILURE(err)) return characters;
    // All pointers' bytes go into one buffer with a separator after each; for the 128 single bytes
    // that is 256 bytes.
    std::string bytes;
    for (std::size_t pointer = 0; pointer < pointers; ++pointer) {
        bytes += bytesOf(pointer);
        bytes += '\n';
    }
    // Sized at two UTF-16 units per input byte; if ICU needs more it reports a buffer overflow,
    // and the all-zero vector is returned.
    std::u16string units(bytes.size() * 2, u'\0');
    int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()), int32_t(units.size()),
                              bytes.data(), int32_t(bytes.size()), &err);
    if (U_FAILURE(err)) return characters;
    // The decoded units are cut at each line feed; the units between start and the line feed are
    // one pointer's reading, so counting line feeds gives the pointer, and the loop stops once
    // every pointer is assigned.
    std::size_t pointer = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < n && pointer < pointers; ++i) {
        if (units[std::size_t(i)] != u'\n') continue;
        int32_t at = start;
        UChar32 c = 0;
        // U16_NEXT reads one code point, a surrogate pair counting as one, and an empty segment
        // leaves c at 0. If at then reaches i, the segment held exactly one code point. A base
        // letter followed by a combining mark leaves at short of i, so that pointer stays 0.
        if (at < i) U16_NEXT(units.data(), at, i, c);
        // ICU's substitutes for what it does not read: U+FFFD, or U+001A in some tables.
        if (at == i && c != 0xFFFD && c != 0x1A) characters[pointer] = char32_t(c);
        ++pointer;
        // The next pointer's segment begins just after this line feed.
        start = i + 1;
    }
    return characters;
}

// The BMP's area U+E000 to U+F8FF, and every code point from U+F0000 up, which covers the two
// supplementary private-use planes.
bool isPrivateUse(char32_t c) { return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000; }

// How one single-byte table is built: from the named ICU converter, or from kISO8859_16High when
// converter is null.
struct SingleByteSource {
    WebEncoding encoding;
    const char* converter;  // ICU's; nullptr for ISO-8859-16, which ICU lacks
    // Windows code pages: a byte of 0x80 to 0x9F that the code page leaves unassigned reads
    // as the C1 control of its value, as the code pages themselves read it.
    bool unassignedC1 = false;
};

// Tables are found by position, encoding minus IBM866, so these entries must stay in WebEncoding's
// order from IBM866 to MacCyrillic; ISO-8859-8-I reads ISO-8859-8's converter and so gets the same
// table.
constexpr SingleByteSource kSingleByteSources[] = {
    {IBM866, "ibm-866"},
    {ISO8859_2, "ISO-8859-2"},
    {ISO8859_3, "ISO-8859-3"},
    {ISO8859_4, "ISO-8859-4"},
    {ISO8859_5, "ISO-8859-5"},
    {ISO8859_6, "ISO-8859-6"},
    {ISO8859_7, "ISO-8859-7"},
    {ISO8859_8, "ISO-8859-8"},
    {ISO8859_8_I, "ISO-8859-8"},
    {ISO8859_10, "ISO-8859-10"},
    {ISO8859_13, "ISO-8859-13"},
    {ISO8859_14, "ISO-8859-14"},
    {ISO8859_15, "ISO-8859-15"},
    {ISO8859_16, nullptr},
    {KOI8_R, "KOI8-R"},
    {KOI8_U, "KOI8-U"},
    {Macintosh, "macintosh"},
    {Windows874, "windows-874", true},
    {Windows1250, "windows-1250", true},
    {Windows1251, "windows-1251", true},
    {Windows1252, "windows-1252", true},
    {Windows1253, "windows-1253", true},
    {Windows1254, "windows-1254", true},
    {Windows1255, "windows-1255", true},
    {Windows1256, "windows-1256", true},
    {Windows1257, "windows-1257", true},
    {Windows1258, "windows-1258", true},
    {MacCyrillic, "x-mac-cyrillic"},
};
// Checks only that there is one entry per single-byte encoding, not that they are in order.
static_assert(std::size(kSingleByteSources) == std::size_t(MacCyrillic) - std::size_t(IBM866) + 1);

// ISO-8859-16's characters for the bytes 0xA0 to 0xFF; below them it is ISO-8859-1.
constexpr std::array<char16_t, 96> kISO8859_16High = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// Where ICU's single-byte tables read otherwise than the standard's indexes.
struct ByteCorrection {
    WebEncoding encoding;
    std::uint8_t byte;
    // The character of the byte, as one UTF-16 unit.
    char16_t character;  // 0: the standard has none
};
// Applied after every ICU table is read, so each entry overrides whatever ICU or the C1 fill gave
// that byte.
constexpr ByteCorrection kByteCorrections[] = {
    // ў and Ў, where ICU has box drawing.
    {KOI8_U, 0xAE, 0x045E},
    {KOI8_U, 0xBE, 0x040E},
    // ICU's private-use characters of the Thai code page.
    {Windows874, 0xDB, 0},
    {Windows874, 0xDC, 0},
    {Windows874, 0xDD, 0},
    {Windows874, 0xDE, 0},
    {Windows874, 0xFC, 0},
    {Windows874, 0xFD, 0},
    {Windows874, 0xFE, 0},
    {Windows874, 0xFF, 0},
    {Windows1253, 0xAA, 0},
    // The Hebrew point holam haser for vav.
    {Windows1255, 0xCA, 0x05BA},
};

using SingleByteTables = std::array<std::array<char16_t, 128>, std::size(kSingleByteSources)>;

// Table e holds the characters of bytes 0x80 to 0xFF for kSingleByteSources[e], at positions 0 to
// 127.
SingleByteTables buildSingleByteTables() {
    SingleByteTables tables{};
    for (std::size_t e = 0; e < std::size(kSingleByteSources); ++e) {
        const SingleByteSource& source = kSingleByteSources[e];
        std::array<char16_t, 128>& table = tables[e];
        if (!source.converter) {
            for (std::size_t b = 0; b < 128; ++b)
                table[b] = b < 0x20 ? char16_t(0x80 + b) : kISO8859_16High[b - 0x20];
            continue;
        }
        // Byte 0x80 + b is the one-byte pointer b.
        std::vector<char32_t> read =
            charactersICUReads(source.converter, 128, [](std::size_t b) { return std::string(1, char(0x80 + b)); });
        for (std::size_t b = 0; b < 128; ++b) {
            char32_t c = read[b];
            // Only for the Windows code pages and only in 0x80 to 0x9F: byte 0x81, which ICU read
            // as nothing, becomes U+0081.
            if (c == 0 && source.unassignedC1 && b < 0x20) c = 0x80 + b;
            // An entry is one UTF-16 unit, so a character above U+FFFF cannot be stored and
            // becomes 0.
            table[b] = c <= 0xFFFF ? char16_t(c) : 0;
        }
    }
    // The row is the encoding's position from IBM866 and the column is the byte minus 0x80, so
    // KOI8-U's 0xAE lands in column 0x2E.
    for (const ByteCorrection& fix : kByteCorrections)
        tables[std::size_t(fix.encoding) - std::size_t(IBM866)][fix.byte - 0x80] = fix.character;
    return tables;
}

// `bytesOf`: a pointer's bytes in the encoding the index is read from.
template <class BytesOf>
DoubleByteIndex buildDoubleByte(const char* converterName, std::size_t pointers, BytesOf bytesOf) {
    // One character per pointer, in the vector ICU's reading gives, with 0 where ICU read none.
    return {charactersICUReads(converterName, pointers, bytesOf)};
}

// Both values are below 0x100, so narrowing each to char keeps the byte exactly.
std::string twoBytes(std::size_t lead, std::size_t trail) { return {char(lead), char(trail)}; }

// Where ICU's Big5 with the Hong Kong characters reads otherwise than the standard's big5
// index: the characters it has where ICU has private use or none.
struct PointerCorrection {
    std::uint16_t pointer;
    char32_t character;
};
// Applied after private-use entries are cleared, so a pointer listed here keeps its character even
// where ICU had private use.
constexpr PointerCorrection kBig5Corrections[] = {
    {1008, 0x9F97}, {1016, 0x9F96}, {1099, 0x31C0}, {1100, 0x31C1}, {1101, 0x31C2}, {1102, 0x31C3}, {1103, 0x31C4},
    {1105, 0x31C5}, {1108, 0x31C6}, {1109, 0x31C7}, {1112, 0x31C8}, {1114, 0x31C9}, {1115, 0x31CA}, {1116, 0x31CB},
    {1117, 0x31CC}, {1119, 0x31CD}, {1120, 0x31CE}, {1170, 0x23DA}, {1171, 0x23DB}, {1730, 0x9FA6}, {1772, 0x9FA7},
    {1779, 0x9FA8}, {1812, 0x9FA9}, {1814, 0x9FAA}, {1816, 0x9FAB}, {1821, 0x9FAC}, {1844, 0x9FAD}, {1845, 0x9FAE},
    {1847, 0x9FAF}, {1866, 0x9FB2}, {1892, 0x9FB3}, {2082, 0x7BB8}, {2088, 0x7C06}, {2103, 0x7CCE}, {2114, 0x7DD2},
    {2123, 0x7E1D}, {2148, 0x8005}, {2151, 0x8028}, {2221, 0x83C1}, {2239, 0x84A8}, {2244, 0x840F}, {2303, 0x89A6},
    {2304, 0x89A9}, {2354, 0x8D77}, {2400, 0x90FD}, {2413, 0x92B9}, {2477, 0x975C}, {2498, 0x97FF}, {2605, 0x9F16},
    {2673, 0x8503}, {2746, 0x5159}, {2747, 0x515B}, {2748, 0x515D}, {2749, 0x515E}, {2771, 0x936E}, {2780, 0x7479},
    {2990, 0x6D67}, {3087, 0x799B}, {3259, 0x9097}, {3301, 0x975D}, {3436, 0x701E}, {3451, 0x5B28}, {4136, 0x7201},
    {4138, 0x77D7}, {4141, 0x7E87}, {4182, 0x99D6}, {4206, 0x91D4}, {4220, 0x60DE}, {4230, 0x6FB6}, {4241, 0x8F36},
    {4258, 0x4FBB}, {4273, 0x71DF}, {4279, 0x9104}, {4282, 0x9DF0}, {4294, 0x83CF}, {4329, 0x5C10}, {4330, 0x79E3},
    {4349, 0x5A67}, {4419, 0x8F0B}, {4422, 0x7B51}, {4494, 0x62D0}, {4624, 0x6062}, {4694, 0x75F9}, {4708, 0x6C4A},
    {4742, 0x9B2E}, {4748, 0x9F17}, {4815, 0x50ED}, {4828, 0x5F0C}, {4902, 0x880F}, {4922, 0x62CE}, {4982, 0x7468},
    {4992, 0x7162}, {4997, 0x7250}, {5432, 0x2400}, {5433, 0x2401}, {5434, 0x2402}, {5435, 0x2403}, {5436, 0x2404},
    {5437, 0x2405}, {5438, 0x2406}, {5439, 0x2407}, {5440, 0x2408}, {5441, 0x2409}, {5442, 0x240A}, {5443, 0x240B},
    {5444, 0x240C}, {5445, 0x240D}, {5446, 0x240E}, {5447, 0x240F}, {5448, 0x2410}, {5449, 0x2411}, {5450, 0x2412},
    {5451, 0x2413}, {5452, 0x2414}, {5453, 0x2415}, {5454, 0x2416}, {5455, 0x2417}, {5456, 0x2418}, {5457, 0x2419},
    {5458, 0x241A}, {5459, 0x241B}, {5460, 0x241C}, {5461, 0x241D}, {5462, 0x241E}, {5463, 0x241F}, {5464, 0x2421},
    {10942, 0x5EF4}, {10946, 0x65E0}, {10948, 0x7676}, {10950, 0x96B6}, {10957, 0x3003}, {10958, 0x4EDD},
    {11204, 0x31CF}, {11210, 0x9FB0}, {11212, 0x9FB1}, {19028, 0x5029}, {19035, 0x507D}, {19088, 0x5305},
    {19096, 0x5344}, {19112, 0x537F}, {19162, 0x5605}, {19240, 0x5A77}, {19299, 0x5E75}, {19305, 0x5ED0},
    {19326, 0x5F58}, {19355, 0x60A4}, {19398, 0x6490}, {19439, 0x6674}, {19454, 0x675E}, {19553, 0x6C9C},
    {19554, 0x6E1D}, {19557, 0x6E2F}, {19611, 0x716E}, {19643, 0x732A}, {19672, 0x745C}, {19697, 0x74E9},
    {19748, 0x7809},
};

// The standard's ranges of four-byte gb18030: pointer, then the code point it starts at.
struct GB18030Range {
    std::uint32_t pointer;
    char32_t codePoint;
};
// Sorted by pointer and starting at pointer 0, which the binary search in gb18030Ranges relies on.
constexpr GB18030Range kGB18030Ranges[] = {
    {0, 0x80}, {36, 0xA5}, {38, 0xA9}, {45, 0xB2}, {50, 0xB8}, {81, 0xD8}, {89, 0xE2}, {95, 0xEB}, {96, 0xEE},
    {100, 0xF4}, {103, 0xF8}, {104, 0xFB}, {105, 0xFD}, {109, 0x102}, {126, 0x114}, {133, 0x11C}, {148, 0x12C},
    {172, 0x145}, {175, 0x149}, {179, 0x14E}, {208, 0x16C}, {306, 0x1CF}, {307, 0x1D1}, {308, 0x1D3}, {309, 0x1D5},
    {310, 0x1D7}, {311, 0x1D9}, {312, 0x1DB}, {313, 0x1DD}, {341, 0x1FA}, {428, 0x252}, {443, 0x262}, {544, 0x2C8},
    {545, 0x2CC}, {558, 0x2DA}, {741, 0x3A2}, {742, 0x3AA}, {749, 0x3C2}, {750, 0x3CA}, {805, 0x402}, {819, 0x450},
    {820, 0x452}, {7922, 0x2011}, {7924, 0x2017}, {7925, 0x201A}, {7927, 0x201E}, {7934, 0x2027}, {7943, 0x2031},
    {7944, 0x2034}, {7945, 0x2036}, {7950, 0x203C}, {8062, 0x20AD}, {8148, 0x2104}, {8149, 0x2106}, {8152, 0x210A},
    {8164, 0x2117}, {8174, 0x2122}, {8236, 0x216C}, {8240, 0x217A}, {8262, 0x2194}, {8264, 0x219A}, {8374, 0x2209},
    {8380, 0x2210}, {8381, 0x2212}, {8384, 0x2216}, {8388, 0x221B}, {8390, 0x2221}, {8392, 0x2224}, {8393, 0x2226},
    {8394, 0x222C}, {8396, 0x222F}, {8401, 0x2238}, {8406, 0x223E}, {8416, 0x2249}, {8419, 0x224D}, {8424, 0x2253},
    {8437, 0x2262}, {8439, 0x2268}, {8445, 0x2270}, {8482, 0x2296}, {8485, 0x229A}, {8496, 0x22A6}, {8521, 0x22C0},
    {8603, 0x2313}, {8936, 0x246A}, {8946, 0x249C}, {9046, 0x254C}, {9050, 0x2574}, {9063, 0x2590}, {9066, 0x2596},
    {9076, 0x25A2}, {9092, 0x25B4}, {9100, 0x25BE}, {9108, 0x25C8}, {9111, 0x25CC}, {9113, 0x25D0}, {9131, 0x25E6},
    {9162, 0x2607}, {9164, 0x260A}, {9218, 0x2641}, {9219, 0x2643}, {11329, 0x2E82}, {11331, 0x2E85},
    {11334, 0x2E89}, {11336, 0x2E8D}, {11346, 0x2E98}, {11361, 0x2EA8}, {11363, 0x2EAB}, {11366, 0x2EAF},
    {11370, 0x2EB4}, {11372, 0x2EB8}, {11375, 0x2EBC}, {11389, 0x2ECB}, {11682, 0x2FFC}, {11686, 0x3004},
    {11687, 0x3018}, {11692, 0x301F}, {11694, 0x302A}, {11714, 0x303F}, {11716, 0x3094}, {11723, 0x309F},
    {11725, 0x30F7}, {11730, 0x30FF}, {11736, 0x312A}, {11982, 0x322A}, {11989, 0x3232}, {12102, 0x32A4},
    {12336, 0x3390}, {12348, 0x339F}, {12350, 0x33A2}, {12384, 0x33C5}, {12393, 0x33CF}, {12395, 0x33D3},
    {12397, 0x33D6}, {12510, 0x3448}, {12553, 0x3474}, {12851, 0x359F}, {12962, 0x360F}, {12973, 0x361B},
    {13738, 0x3919}, {13823, 0x396F}, {13919, 0x39D1}, {13933, 0x39E0}, {14080, 0x3A74}, {14298, 0x3B4F},
    {14585, 0x3C6F}, {14698, 0x3CE1}, {15583, 0x4057}, {15847, 0x4160}, {16318, 0x4338}, {16434, 0x43AD},
    {16438, 0x43B2}, {16481, 0x43DE}, {16729, 0x44D7}, {17102, 0x464D}, {17122, 0x4662}, {17315, 0x4724},
    {17320, 0x472A}, {17402, 0x477D}, {17418, 0x478E}, {17859, 0x4948}, {17909, 0x497B}, {17911, 0x497E},
    {17915, 0x4984}, {17916, 0x4987}, {17936, 0x499C}, {17939, 0x49A0}, {17961, 0x49B8}, {18664, 0x4C78},
    {18703, 0x4CA4}, {18814, 0x4D1A}, {18962, 0x4DAF}, {19043, 0x9FA6}, {33469, 0xE76C}, {33470, 0xE7C8},
    {33471, 0xE7E7}, {33484, 0xE815}, {33485, 0xE819}, {33490, 0xE81F}, {33497, 0xE827}, {33501, 0xE82D},
    {33505, 0xE833}, {33513, 0xE83C}, {33520, 0xE844}, {33536, 0xE856}, {33550, 0xE865}, {37845, 0xF92D},
    {37921, 0xF97A}, {37948, 0xF996}, {38029, 0xF9E8}, {38038, 0xF9F2}, {38064, 0xFA10}, {38065, 0xFA12},
    {38066, 0xFA15}, {38069, 0xFA19}, {38075, 0xFA22}, {38076, 0xFA25}, {38078, 0xFA2A}, {39108, 0xFE32},
    {39109, 0xFE45}, {39113, 0xFE53}, {39114, 0xFE58}, {39115, 0xFE67}, {39116, 0xFE6C}, {39265, 0xFF5F},
    {39394, 0xFFE6}, {189000, 0x10000},
};

}  // namespace

// Relies on the single-byte encodings being contiguous in WebEncoding, from IBM866 to MacCyrillic.
bool isSingleByte(WebEncoding encoding) { return encoding >= IBM866 && encoding <= MacCyrillic; }

const std::array<char16_t, 128>& singleByte(WebEncoding encoding) {
    // The first call for any encoding builds every table at once; C++ initializes a function-local
    // static exactly once, even when callers run at the same time.
    static const SingleByteTables tables = buildSingleByteTables();
    // The caller must pass a single-byte encoding (isSingleByte), because the position is used
    // without a check.
    return tables[std::size_t(encoding) - std::size_t(IBM866)];
}

const DoubleByteIndex& gb18030() {
    static const DoubleByteIndex index = [] {
        // Pointer p is lead 0x81 + p / 190 and one of 190 trails that skip 0x7F: columns 0 to 0x3E
        // are 0x40 to 0x7E, and the rest start at 0x80. Pointer 63 is 0x81 0x80, and pointer 190
        // is 0x82 0x40.
        DoubleByteIndex built = buildDoubleByte("gb18030", 126 * 190, [](std::size_t p) {
            return twoBytes(p / 190 + 0x81, p % 190 + (p % 190 < 0x3F ? 0x40 : 0x41));
        });
        // The ideographic space, where ICU has a private-use character.
        built.characters[6555] = 0x3000;
        return built;
    }();
    return index;
}

const DoubleByteIndex& big5() {
    static const DoubleByteIndex index = [] {
        // Each lead has 157 trails: columns 0 to 0x3E are 0x40 to 0x7E, and the rest start at 0xA1
        // (0x3F + 0x62). Pointer 63 is 0x81 0xA1, and the last column, 156, is 0xFE.
        DoubleByteIndex built = buildDoubleByte("Big5-HKSCS", 126 * 157, [](std::size_t p) {
            return twoBytes(p / 157 + 0x81, p % 157 + (p % 157 < 0x3F ? 0x40 : 0x62));
        });
        // The standard's big5 has no private-use character; ICU fills the user-defined areas.
        for (char32_t& c : built.characters)
            if (isPrivateUse(c)) c = 0;
        // Runs after the clearing above, so it restores characters that the clearing removed.
        for (const PointerCorrection& fix : kBig5Corrections) built.characters[fix.pointer] = fix.character;
        return built;
    }();
    return index;
}

const DoubleByteIndex& eucKR() {
    static const DoubleByteIndex index = [] {
        // Every trail from 0x41 to 0xFE, 190 per lead starting at 0x81; pointer 190 is 0x82 0x41.
        DoubleByteIndex built = buildDoubleByte("windows-949", 126 * 190,
                                                [](std::size_t p) { return twoBytes(p / 190 + 0x81, p % 190 + 0x41); });
        // The standard's euc-kr has no private-use character; ICU fills the user-defined areas.
        for (char32_t& c : built.characters)
            if (isPrivateUse(c)) c = 0;
        return built;
    }();
    return index;
}

const DoubleByteIndex& jis0208() {
    // Read as Shift_JIS, whose pointers reach the rows of the Windows extensions.
    static const DoubleByteIndex index = buildDoubleByte("windows-31j", 60 * 188, [](std::size_t p) {
        std::size_t lead = p / 188, trail = p % 188;
        return twoBytes(lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41));
    });
    return index;
}

const DoubleByteIndex& jis0212() {
    static const DoubleByteIndex index = [] {
        // Each pointer is read in EUC-JP's three-byte form: 0x8F, then a row and a cell counted
        // from 0xA1, 94 of each; pointer 95 is 0x8F 0xA2 0xA2.
        DoubleByteIndex built = buildDoubleByte("EUC-JP", 94 * 94, [](std::size_t p) {
            return std::string{char(0x8F), char(p / 94 + 0xA1), char(p % 94 + 0xA1)};
        });
        // Roman numerals ICU adds to JIS X 0212's row 73, which the standard's index lacks.
        for (std::size_t p = 7708; p <= 7727; ++p) built.characters[p] = 0;
        built.characters[7730] = 0;
        return built;
    }();
    return index;
}

char32_t gb18030Ranges(std::uint32_t pointer) {
    // No character for pointers between 39419 and 189000, nor past 1237575, the pointer the linear
    // rule below maps to U+10FFFF (0x10000 + 1048575).
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    // Answered before the table, which would otherwise give this pointer the value of the range it
    // falls in.
    if (pointer == 7457) return 0xE7C7;
    // From 189000 up the mapping is linear: 189000 is U+10000.
    if (pointer >= 189000) return 0x10000 + pointer - 189000;
    // upper_bound finds the first range starting after pointer, and stepping back gives the last
    // range starting at or before it. The first range starts at 0, so that step never leaves the
    // array. For pointer 37, the range after is {38, 0xA9}, the one before is {36, 0xA5}, and the
    // result is 0xA5 + 1 = 0xA6.
    const GB18030Range* range = std::upper_bound(std::begin(kGB18030Ranges), std::end(kGB18030Ranges), pointer,
                                                 [](std::uint32_t p, const GB18030Range& r) { return p < r.pointer; });
    --range;
    return range->codePoint + pointer - range->pointer;
}

}  // namespace platform::web_indexes
