// The web's encodings: every one read against text iconv wrote in it (an encoder apart
// from the decoders under test), the labels as browsers read them, and what stands for
// bytes that do not decode.
#include "platform/foundation/web_encodings.h"

#include <gtest/gtest.h>

#include "tests/support/legacy_encoding_cases.h"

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

}  // namespace
}  // namespace platform
