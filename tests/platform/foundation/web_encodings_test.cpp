// The web's encodings: every one read against text iconv wrote in it (an encoder apart
// from the decoders under test), every single-byte one against the Encoding Standard's
// index, the double-byte ones where the standard reads otherwise than common converters,
// the labels as browsers read them, and what stands for bytes that do not decode.
#include "platform/foundation/web_encodings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/strings.h"
#include "tests/support/legacy_encoding_cases.h"
#include "tests/support/source_path.h"

namespace platform {
namespace {

TEST(WebEncodings, EachEncodingReadsTheTextIconvWroteInIt) {
    struct Case {
        const char* label;
        const char* writtenIn;  // iconv's name
        const char* text;
    };
    const Case cases[] = {
        {"ibm866", "CP866", "Привет ░▒▓"},
        {"iso-8859-2", "ISO-8859-2", "Zażółć gęślą jaźń"},
        {"iso-8859-3", "ISO-8859-3", "Ħ ħ Ĉ ĝ ż"},
        {"iso-8859-4", "ISO-8859-4", "Ā ē ķ ŧ"},
        {"iso-8859-5", "ISO-8859-5", "Съешь ещё"},
        {"iso-8859-6", "ISO-8859-6", "العربية"},
        {"iso-8859-7", "ISO-8859-7", "Καιρός"},
        {"iso-8859-8", "ISO-8859-8", "עברית"},
        {"iso-8859-8-i", "ISO-8859-8", "עברית"},
        {"iso-8859-10", "ISO-8859-10", "Ŋ ŧ ĸ"},
        {"iso-8859-13", "ISO-8859-13", "Ą ų ž „x”"},
        {"iso-8859-14", "ISO-8859-14", "Ḃ ŵ ẅ"},
        {"iso-8859-15", "ISO-8859-15", "€ Š œ Ÿ"},
        {"iso-8859-16", "ISO-8859-16", "Ș ț Ă Ő ű Ź ź Ż ż Đ đ € „x” « » ß ÿ"},
        {"koi8-r", "KOI8-R", "Съешь ещё"},
        {"koi8-u", "KOI8-U", "Ґ ї є і"},
        {"macintosh", "MACINTOSH", "café ∑ π ﬁ"},
        {"x-mac-cyrillic", "MAC-CYRILLIC", "Съешь ещё"},
        {"windows-874", "CP874", "ข่าว € …"},
        {"windows-1250", "CP1250", "Zażółć € „x”"},
        {"windows-1251", "CP1251", "Съешь € „x”"},
        {"windows-1252", "CP1252", "Café € “x” — ‘y’"},
        {"windows-1253", "CP1253", "Καιρός € …"},
        {"windows-1254", "CP1254", "İstanbul € ğ"},
        {"windows-1255", "CP1255", "עברית € ₪"},
        {"windows-1256", "CP1256", "العربية € …"},
        {"windows-1257", "CP1257", "Ą ų ž €"},
        {"windows-1258", "CP1258", "Vi€t ơ ư"},
        {"gbk", "GBK", "朱镕基 陶喆"},
        {"gb18030", "GB18030", "欧元 € 𠀀"},
        {"big5", "BIG5-HKSCS", "香港 𨋢"},
        {"euc-jp", "EUC-JP", "今日のニュース ｱ"},
        {"iso-2022-jp", "ISO-2022-JP", "今日のニュース"},
        {"shift_jis", "CP932", "今日の ① ｱ"},
        {"euc-kr", "CP949", "똠방각하 뷁"},
        {"utf-16be", "UTF-16BE", "Grüße 日本 😀"},
        {"utf-16le", "UTF-16LE", "Grüße 日本 😀"},
    };
    for (const Case& c : cases) {
        auto encoding = webEncodingForLabel(c.label);
        ASSERT_TRUE(encoding) << c.label;
        auto bytes = testsupport::iconvFromUTF8(c.text, c.writtenIn);
        ASSERT_TRUE(bytes) << c.writtenIn;
        EXPECT_EQ(decodeWebText(*bytes, *encoding), c.text) << c.label;
    }
}

TEST(WebEncodings, LabelsAreReadAsBrowsersReadThem) {
    struct Case {
        const char* label;
        std::optional<WebEncoding> encoding;
    };
    const Case cases[] = {
        {"ISO-8859-1", WebEncoding::Windows1252}, {" us-ascii\t", WebEncoding::Windows1252},
        {"Latin1", WebEncoding::Windows1252},     {"GB2312", WebEncoding::GBK},
        {"EUC-KR", WebEncoding::EUCKR},           {"ks_c_5601-1987", WebEncoding::EUCKR},
        {"TIS-620", WebEncoding::Windows874},     {"iso-8859-11", WebEncoding::Windows874},
        {"x-sjis", WebEncoding::ShiftJIS},        {"utf-16", WebEncoding::UTF16LE},
        {"ISO-8859-9", WebEncoding::Windows1254}, {"iso-2022-kr", WebEncoding::Replacement},
        {"UTF8", WebEncoding::UTF8},              {"cseucpkdfmtjapanese", WebEncoding::EUCJP},
        // No encoding of the web's.
        {"utf-7", std::nullopt},                  {"utf-32", std::nullopt},
        {"ibm037", std::nullopt},                 {"iso-8859-1 x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(webEncodingForLabel(c.label), c.encoding) << c.label;
}

TEST(WebEncodings, BytesThatDoNotDecodeAreReplacementCharacters) {
    struct Case {
        std::string bytes;
        WebEncoding encoding;
        std::string text;
    };
    const Case cases[] = {
        {"x\xFFy", WebEncoding::EUCJP, "x\uFFFDy"},
        {"x\xA9\xA1y", WebEncoding::EUCJP, "x\uFFFDy"},
        {"caf\xE9 \xC3\xA9", WebEncoding::UTF8, "caf\uFFFD \u00e9"},
        {"x\x81y", WebEncoding::Windows1252, "x\u0081y"},
        {"x\x80\xFFy", WebEncoding::XUserDefined, "x\uF780\uF7FFy"},
        {"<p>+ADw-</p>", WebEncoding::Replacement, "\uFFFD"},
        {"", WebEncoding::Replacement, ""},
        {"x\xFF", WebEncoding::GBK, "x\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeWebText(c.bytes, c.encoding), c.text) << webEncodingName(c.encoding);
}

// Each byte 0x80 to 0xFF of each single-byte encoding, against the standard's index.
TEST(WebEncodings, SingleByteEncodingsReadAsTheStandardsIndexes) {
    std::ifstream file(::sourcePath("tests/data/encoding/single_byte_indexes.txt"));
    ASSERT_TRUE(file);
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
    int encodings = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        auto encoding = webEncodingForLabel(name);
        ASSERT_TRUE(encoding) << name;
        std::string expected;
        for (std::string hex; fields >> hex;) appendUTF8(expected, hex == "-" ? 0xFFFD : std::stoul(hex, nullptr, 16));
        EXPECT_EQ(decodeWebText(high, *encoding), expected) << name;
        ++encodings;
    }
    EXPECT_EQ(encodings, 27);
}

TEST(WebEncodings, DoubleByteEncodingsReadTheStandardsCharacters) {
    struct Case {
        WebEncoding encoding;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {WebEncoding::GBK, "5\x80", "5\u20ac"},
        {WebEncoding::GB18030, "5\x80", "5\u20ac"},
        {WebEncoding::GB18030, "\xA3\xA0", "\u3000"},
        // Four bytes, by the standard's ranges: their first and last pointers, and the one
        // read apart.
        {WebEncoding::GB18030, "\x81\x30\x81\x30", "\u0080"},
        {WebEncoding::GB18030, "\x84\x31\xA4\x39", "\uffff"},
        {WebEncoding::GB18030, "\x90\x30\x81\x30", "\U00010000"},
        {WebEncoding::GB18030, "\x81\x35\xF4\x37", "\ue7c7"},
        {WebEncoding::GB18030, "\x84\x31\xA5\x30", "\uFFFD1\uFFFD"},
        // Big5 with the Hong Kong characters, where the common converter has private use.
        {WebEncoding::Big5, "\x87\xA4 \x88\x62 \x88\xA5", "\u9f97 \u00ca\u0304 \u00ea\u030c"},
        {WebEncoding::Big5, "\xC6\xA1", "\u2460"},
        // Pairs of the user-defined areas, which the standard's indexes leave empty.
        {WebEncoding::Big5, "\x81\xA1", "\uFFFD"},
        {WebEncoding::EUCKR, "\xC9\xA1", "\uFFFD"},
        {WebEncoding::EUCJP, "\x8F\xF3\xA1", "\uFFFD"},
        {WebEncoding::ShiftJIS, "\xF0\x40", "\ue000"},
        {WebEncoding::KOI8_U, "\xAE\xBE", "\u045e\u040e"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeWebText(c.bytes, c.encoding), c.text) << webEncodingName(c.encoding);
}

// A lead followed by an ASCII byte it makes no character with: one U+FFFD for the lead, and
// the ASCII byte read again as itself, so the markup after a broken character is kept.
TEST(WebEncodings, AnASCIIByteAfterALeadIsReadAgain) {
    struct Case {
        WebEncoding encoding;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {WebEncoding::GBK, "\x81<p>", "\uFFFD<p>"},
        {WebEncoding::GB18030, "\x81\x30<p>", "\uFFFD0<p>"},
        {WebEncoding::GB18030, "\x81\x30\x81<p>", "\uFFFD0\uFFFD<p>"},
        {WebEncoding::Big5, "\x81<p>", "\uFFFD<p>"},
        {WebEncoding::Big5, "\x81@p", "\uFFFD@p"},
        {WebEncoding::EUCKR, "\x81<p>", "\uFFFD<p>"},
        {WebEncoding::EUCKR, "\xC9\x41", "\uFFFDA"},
        {WebEncoding::ShiftJIS, "\x81<p>", "\uFFFD<p>"},
        {WebEncoding::ShiftJIS, "\xEF\x40", "\uFFFD@"},
        {WebEncoding::EUCJP, "\xA1<p>", "\uFFFD<p>"},
        {WebEncoding::EUCJP, "\x8F\xA1<p>", "\uFFFD<p>"},
        {WebEncoding::EUCJP, "\x8E<p>", "\uFFFD<p>"},
        // A byte beyond ASCII goes with the lead; the end of the bytes after a lead is one error.
        {WebEncoding::ShiftJIS, "\x81\xFDx", "\uFFFDx"},
        {WebEncoding::Big5, "x\xA4", "x\uFFFD"},
        {WebEncoding::GB18030, "x\x81\x30\x81", "x\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeWebText(c.bytes, c.encoding), c.text) << webEncodingName(c.encoding);
}

// ISO-2022-JP's escape sequences and what stands between them, as the standard reads them:
// the bytes after an escape that starts no sequence of its own are read again as text.
TEST(WebEncodings, ISO2022JPReadsAsTheStandardReadsIt) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"JIS X 0201 Roman", "\x1B(J\\~a\x1B(B\\~", "\u00a5\u203ea\\~"},
        {"half-width katakana", "\x1B(I\x31\x32\x1B(B", "\uff71\uff72"},
        {"JIS X 0208 by either sequence", "\x1B$@\x30\x21\x1B$B\x30\x21\x1B(B.", "\u4e9c\u4e9c."},
        {"two sequences in a row", "\x1B(J\x1B(Bx", "\uFFFDx"},
        {"a sequence at the end", "x\x1B(B", "x"},
        {"no sequence after an escape", "\x1B(Zx", "\uFFFD(Zx"},
        // Sequences of other ISO-2022 forms are no sequences here: their bytes are text.
        {"JIS X 0212's sequence", "\x1B$(D\x22\x2F\x1B(B", "\uFFFD$(D\"/"},
        {"GB 2312's sequence", "\x1B$A\x30\x21\x1B(B", "\uFFFD$A0!"},
        {"a single shift", "\x1B.A\x1BNa", "\uFFFD.A\uFFFDNa"},
        {"an escape at the end", "x\x1B", "x\uFFFD"},
        {"shift bytes in ASCII", "a\x0E\x0F" "b", "a\uFFFD\uFFFDb"},
        {"an escape after a lead", "\x1B$B\x30\x1B(Bx", "\uFFFDx"},
        {"a lead at the end", "\x1B$B\x30", "\uFFFD"},
        {"a pair outside the index", "\x1B$B\x7E\x7E\x1B(B", "\uFFFD"},
        {"a byte beyond ASCII", "a\xA4" "b", "a\uFFFDb"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeWebText(c.bytes, WebEncoding::ISO2022JP), c.text) << c.what;
}

// Every pair of Big5 and EUC-KR: the standard's indexes hold no private-use character.
TEST(WebEncodings, NoBig5OrEUCKRPairReadsAsPrivateUse) {
    for (WebEncoding encoding : {WebEncoding::Big5, WebEncoding::EUCKR}) {
        std::string pairs;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x80; trail <= 0xFE; ++trail) pairs += {char(lead), char(trail)};
        std::u16string text = utf8ToUTF16(decodeWebText(pairs, encoding));
        EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char16_t c) { return c >= 0xE000 && c <= 0xF8FF; }), 0)
            << webEncodingName(encoding);
    }
}

}  // namespace
}  // namespace platform
