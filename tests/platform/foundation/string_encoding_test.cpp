/*
 * Tests conversion between UTF-8 text and byte Data in a StringEncoding, and the mapping between
 * encodings and IANA charset names. encodingForIANACharsetName accepts aliases in any case and
 * returns nullopt for unknown names. Charsets without an enumerator get a number with 0x4 in the
 * top four bits. encodeString and decodeString return nullopt on unrepresentable or malformed
 * input unless lossy encoding is requested, which writes '?'. The plain Unicode and UTF32 forms
 * write a little-endian BOM, read a BOM in either order, and read big-endian when there is none.
 */
#include "platform/foundation/string_encoding.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using E = StringEncoding;

// Each int is truncated to its low byte, so callers pass values from 0 to 255.
Data bytes(std::initializer_list<int> list) {
    Data d;
    for (int b : list) d.push_back(std::uint8_t(b));
    return d;
}

// Pins the numeric values of several enumerators at compile time, so any change to their numbering
// fails to build.
static_assert(std::uint32_t(E::ASCII) == 1 && std::uint32_t(E::UTF8) == 4 && std::uint32_t(E::ISOLatin1) == 5 &&
              std::uint32_t(E::Unicode) == 10 && std::uint32_t(E::WindowsCP1250) == 15 &&
              std::uint32_t(E::MacOSRoman) == 30 && std::uint32_t(E::UTF16BigEndian) == 0x90000100 &&
              std::uint32_t(E::UTF32) == 0x8c000100 && std::uint32_t(E::WindowsCP1256) == 0x80000506);

// Each case is checked in both directions: the canonical name for the encoding, then that same
// name parsed back to the encoding.
TEST(StringEncodingNames, IANANamesBothWays) {
    struct Case { E encoding; const char* name; };
    const Case cases[] = {
        {E::ASCII, "us-ascii"}, {E::UTF8, "utf-8"}, {E::ISOLatin1, "iso-8859-1"}, {E::ISOLatin2, "iso-8859-2"},
        {E::Unicode, "utf-16"}, {E::UTF16BigEndian, "utf-16be"}, {E::UTF16LittleEndian, "utf-16le"},
        {E::UTF32, "utf-32"}, {E::UTF32BigEndian, "utf-32be"}, {E::UTF32LittleEndian, "utf-32le"},
        {E::WindowsCP1252, "windows-1252"}, {E::WindowsCP1256, "windows-1256"}, {E::ShiftJIS, "shift_jis"},
        {E::JapaneseEUC, "euc-jp"}, {E::ISO2022JP, "iso-2022-jp"}, {E::MacOSRoman, "macintosh"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ianaCharsetNameForEncoding(c.encoding), c.name);
        // The charset name labels the failing case.
        EXPECT_EQ(encodingForIANACharsetName(c.name), c.encoding) << c.name;
    }
}

// Non-canonical spellings in any case resolve to the same encoding. KOI8-R and gb18030 have no
// named enumerator, so they are compared by raw number.
TEST(StringEncodingNames, AliasesIgnoreCase) {
    struct Case { const char* name; E encoding; };
    const Case cases[] = {
        {"UTF-8", E::UTF8}, {"utf8", E::UTF8}, {"Latin1", E::ISOLatin1}, {"ISO_8859-1", E::ISOLatin1},
        {"ASCII", E::ASCII}, {"cp1256", E::WindowsCP1256}, {"WINDOWS-1256", E::WindowsCP1256},
        {"x-mac-roman", E::MacOSRoman}, {"cp1252", E::WindowsCP1252}, {"windows-31j", E::ShiftJIS},
        {"KOI8-R", E(0x80000A02)}, {"gb18030", E(0x80000632)},
    };
    for (const Case& c : cases) EXPECT_EQ(encodingForIANACharsetName(c.name), c.encoding) << c.name;
    // Rejected inputs: empty, unknown, a name with a parameter, a name with a space, and a name
    // made of non-ASCII bytes.
    for (const char* bad : {"", "no-such-charset", "utf-8,version=1", "utf 8", "\xc3\xa9"})
        EXPECT_EQ(encodingForIANACharsetName(bad), std::nullopt) << bad;
}

// A charset without an enumerator still resolves. Its number has 0x4 in the top four bits, every
// alias of it shares that number, and it converts in both directions: "Hi" becomes 0xC8 0x89.
TEST(StringEncodingNames, OtherICUCharsetsGetAProcessNumber) {
    auto ebcdic = encodingForIANACharsetName("ebcdic-cp-us");
    ASSERT_TRUE(ebcdic);
    EXPECT_EQ(std::uint32_t(*ebcdic) & 0xF0000000u, 0x40000000u);
    EXPECT_EQ(encodingForIANACharsetName("IBM037"), ebcdic);  // another name, same converter
    // The canonical name comes back in lower case even though "IBM037" was one of the accepted
    // inputs.
    EXPECT_EQ(ianaCharsetNameForEncoding(*ebcdic), "ibm037");
    EXPECT_EQ(encodeString("Hi", *ebcdic), bytes({0xC8, 0x89}));
    EXPECT_EQ(decodeString(bytes({0xC8, 0x89}), *ebcdic), "Hi");
}

// Each case must encode to exactly these bytes and decode back to the same text. U+1F600 in UTF-16
// is the surrogate pair D83D DE00, written high byte first in big-endian; the little-endian case
// swaps the bytes of each unit. Even an empty Unicode string gets the two-byte BOM.
TEST(StringEncodingConvert, ExactBytes) {
    struct Case { E encoding; std::string text; Data expected; };
    const Case cases[] = {
        {E::UTF8, "\u00e9", bytes({0xC3, 0xA9})},
        {E::ISOLatin1, "caf\u00e9", bytes({0x63, 0x61, 0x66, 0xE9})},
        {E::WindowsCP1252, "\u20ac", bytes({0x80})},
        {E::WindowsCP1256, "\u0633\u0644\u0627\u0645", bytes({0xD3, 0xE1, 0xC7, 0xE3})},
        {E::UTF16BigEndian, "\u00e9\U0001F600", bytes({0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00})},
        {E::UTF16LittleEndian, "\u00e9\U0001F600", bytes({0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE})},
        // The plain forms write a BOM and the platform's (little-endian) order.
        {E::Unicode, "A\u20ac", bytes({0xFF, 0xFE, 0x41, 0x00, 0xAC, 0x20})},
        {E::Unicode, "", bytes({0xFF, 0xFE})},
        {E::UTF32, "A", bytes({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00})},
        {E::UTF32BigEndian, "\U0001F600", bytes({0x00, 0x01, 0xF6, 0x00})},
        {E::UTF32LittleEndian, "\U0001F600", bytes({0x00, 0xF6, 0x01, 0x00})},
        {E::ShiftJIS, "\u65e5", bytes({0x93, 0xFA})},
    };
    for (const Case& c : cases) {
        // The IANA name labels which case failed.
        EXPECT_EQ(encodeString(c.text, c.encoding), c.expected) << ianaCharsetNameForEncoding(c.encoding);
        EXPECT_EQ(decodeString(c.expected, c.encoding), c.text) << ianaCharsetNameForEncoding(c.encoding);
    }
}

// Each text is paired only with encodings that can hold it. `everything` mixes Latin, Arabic,
// Japanese and a character beyond the BMP, so only the Unicode forms get it.
TEST(StringEncodingConvert, RoundTripsInEveryEncodingThatHoldsTheText) {
    const std::string ascii = "Plain text, 1-2-3!";
    const std::string latin = "Caf\u00e9 na\u00efve \u00a9";
    const std::string japanese = "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8 abc";
    const std::string everything = latin + " \u0633\u0644\u0627\u0645 " + japanese + " \U0001F600";
    struct Case { E encoding; const std::string* text; };
    const Case cases[] = {
        {E::ASCII, &ascii}, {E::ISOLatin1, &latin}, {E::WindowsCP1252, &latin}, {E::MacOSRoman, &latin},
        {E::ShiftJIS, &japanese}, {E::JapaneseEUC, &japanese}, {E::ISO2022JP, &japanese},
        {E::UTF8, &everything}, {E::Unicode, &everything}, {E::UTF16BigEndian, &everything},
        {E::UTF16LittleEndian, &everything}, {E::UTF32, &everything}, {E::UTF32BigEndian, &everything},
        {E::UTF32LittleEndian, &everything},
    };
    for (const Case& c : cases) {
        auto data = encodeString(*c.text, c.encoding);
        // ASSERT ends the test on a failed encode, because the next step dereferences the result.
        ASSERT_TRUE(data) << ianaCharsetNameForEncoding(c.encoding);
        EXPECT_EQ(decodeString(*data, c.encoding), *c.text) << ianaCharsetNameForEncoding(c.encoding);
    }
}

TEST(StringEncodingConvert, ByteOrderMarks) {
    // The plain forms read a BOM in either order and default to big-endian.
    EXPECT_EQ(decodeString(bytes({0xFE, 0xFF, 0x00, 0x41}), E::Unicode), "A");
    EXPECT_EQ(decodeString(bytes({0xFF, 0xFE, 0x41, 0x00}), E::Unicode), "A");
    // Without a BOM the plain form reads big-endian, so 00 41 00 42 decodes to "AB".
    EXPECT_EQ(decodeString(bytes({0x00, 0x41, 0x00, 0x42}), E::Unicode), "AB");
    EXPECT_EQ(decodeString(bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41}), E::UTF32), "A");
    EXPECT_EQ(decodeString(bytes({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}), E::UTF32), "A");
    // Without a BOM, UTF32 also reads big-endian: 00 00 00 41 decodes to "A".
    EXPECT_EQ(decodeString(bytes({0x00, 0x00, 0x00, 0x41}), E::UTF32), "A");
    // The explicit-order forms keep a leading U+FEFF as text; UTF-8 keeps its BOM too.
    EXPECT_EQ(decodeString(bytes({0xFE, 0xFF, 0x00, 0x41}), E::UTF16BigEndian), "\uFEFFA");
    // UTF-8 decoding keeps EF BB BF as a leading U+FEFF in the text.
    EXPECT_EQ(decodeString(bytes({0xEF, 0xBB, 0xBF, 0x41}), E::UTF8), "\uFEFFA");
}

// Every failure returns nullopt, never partial text.
TEST(StringEncodingConvert, FailsCleanly) {
    // 0x80 is outside ASCII's range of 0 to 0x7F.
    EXPECT_EQ(decodeString(bytes({0x41, 0x80}), E::ASCII), std::nullopt);
    // 0xC3 begins a two-byte sequence, but 0x28 is not a continuation byte.
    EXPECT_EQ(decodeString(bytes({0xC3, 0x28}), E::UTF8), std::nullopt);
    EXPECT_EQ(decodeString(bytes({0x00, 0x41, 0x00}), E::UTF16BigEndian), std::nullopt);        // odd length
    EXPECT_EQ(decodeString(bytes({0xD8, 0x00, 0x00, 0x41}), E::UTF16BigEndian), std::nullopt);  // lone surrogate
    EXPECT_EQ(decodeString(bytes({0x00, 0x11, 0x00, 0x00}), E::UTF32BigEndian), std::nullopt);  // past U+10FFFF
    // 0x81 is a Shift_JIS lead byte, and 0x20 cannot follow it.
    EXPECT_EQ(decodeString(bytes({0x81, 0x20}), E::ShiftJIS), std::nullopt);
    EXPECT_EQ(encodeString("caf\u00e9", E::ASCII), std::nullopt);
    EXPECT_EQ(encodeString("\u20ac", E::ISOLatin1), std::nullopt);
    EXPECT_EQ(encodeString("a\u200bb", E::ISOLatin1), std::nullopt);  // invisible, but still missing
    EXPECT_EQ(encodeString("\U0001F600", E::ShiftJIS), std::nullopt);
    EXPECT_EQ(encodeString("bad \xff utf-8", E::UTF16BigEndian), std::nullopt);
    // Input that is not valid UTF-8 fails for every target, UTF-8 included. In the lossy call that
    // follows, é and the emoji each become a single '?', not one per byte.
    EXPECT_EQ(encodeString("bad \xff utf-8", E::UTF8), std::nullopt);
    // Lossy conversion puts "?" where the encoding has no character.
    EXPECT_EQ(encodeString("caf\u00e9 \U0001F600", E::ASCII, true), bytes({'c', 'a', 'f', '?', ' ', '?'}));
    // Encodings without a converter, and numbers that are no encoding.
    for (E e : {E::NEXTSTEP, E::Symbol, E::NonLossyASCII, E(12345), E(0x4FFFFFFF)}) {
        // Each value fails availability and fails conversion in both directions. 12345 matches no
        // encoding, and 0x4FFFFFFF has the process-assigned top bits but was never handed out.
        EXPECT_FALSE(isEncodingAvailable(e));
        EXPECT_EQ(encodeString("a", e), std::nullopt);
        EXPECT_EQ(decodeString(bytes({0x61}), e), std::nullopt);
    }
    // The positive counterpart to the loop: CP1256 has a converter.
    EXPECT_TRUE(isEncodingAvailable(E::WindowsCP1256));
}

// ISO-8859-1 maps each byte 0 to 255 to the code point of the same value, so all 256 bytes decode
// and re-encode unchanged.
TEST(StringEncodingConvert, LatinOneReadsEveryByteAsItsCodePoint) {
    Data all;
    for (int b = 0; b < 256; ++b) all.push_back(std::uint8_t(b));
    auto text = decodeString(all, E::ISOLatin1);
    ASSERT_TRUE(text);
    EXPECT_EQ(encodeString(*text, E::ISOLatin1), all);
    // decodeString also accepts raw bytes as a string_view; byte 0xE9 becomes U+00E9, which takes
    // two bytes in UTF-8.
    EXPECT_EQ(decodeString(std::string_view("\xe9"), E::ISOLatin1), "\u00e9");
}

}  // namespace
}  // namespace platform
