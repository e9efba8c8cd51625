/*
 * Turns an encoding label into a WebEncoding, and decodes bytes in a WebEncoding into UTF-8. A
 * label is trimmed of blanks, lowercased in ASCII and looked up in kLabels; both the name and the
 * ICU converter come from kDecoders at the enum's value. decodeWebText returns valid UTF-8
 * unchanged and handles Replacement and x-user-defined itself. It hands the CJK and single-byte
 * encodings to web_decoders, and sends the rest (invalid UTF-8 and the UTF-16 and UTF-32 forms)
 * through an ICU converter whose error callback writes U+FFFD.
 */
#include "platform/foundation/web_encodings.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <iterator>
#include <memory>

#include "platform/foundation/strings.h"
#include "platform/foundation/web_decoders.h"
#include "platform/foundation/web_encoding_indexes.h"

namespace platform {

namespace {

using enum WebEncoding;

// One label and its encoding; many labels share one encoding.
struct Label {
    std::string_view label;
    WebEncoding encoding;
};

// The Encoding Standard's labels, lower case.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", UTF8}, {"unicode11utf8", UTF8}, {"unicode20utf8", UTF8}, {"utf-8", UTF8}, {"utf8", UTF8},
    {"x-unicode20utf8", UTF8},

    {"866", IBM866}, {"cp866", IBM866}, {"csibm866", IBM866}, {"ibm866", IBM866},

    {"csisolatin2", ISO8859_2}, {"iso-8859-2", ISO8859_2}, {"iso-ir-101", ISO8859_2}, {"iso8859-2", ISO8859_2},
    {"iso88592", ISO8859_2}, {"iso_8859-2", ISO8859_2}, {"iso_8859-2:1987", ISO8859_2}, {"l2", ISO8859_2},
    {"latin2", ISO8859_2},

    {"csisolatin3", ISO8859_3}, {"iso-8859-3", ISO8859_3}, {"iso-ir-109", ISO8859_3}, {"iso8859-3", ISO8859_3},
    {"iso88593", ISO8859_3}, {"iso_8859-3", ISO8859_3}, {"iso_8859-3:1988", ISO8859_3}, {"l3", ISO8859_3},
    {"latin3", ISO8859_3},

    {"csisolatin4", ISO8859_4}, {"iso-8859-4", ISO8859_4}, {"iso-ir-110", ISO8859_4}, {"iso8859-4", ISO8859_4},
    {"iso88594", ISO8859_4}, {"iso_8859-4", ISO8859_4}, {"iso_8859-4:1988", ISO8859_4}, {"l4", ISO8859_4},
    {"latin4", ISO8859_4},

    {"csisolatincyrillic", ISO8859_5}, {"cyrillic", ISO8859_5}, {"iso-8859-5", ISO8859_5},
    {"iso-ir-144", ISO8859_5}, {"iso8859-5", ISO8859_5}, {"iso88595", ISO8859_5}, {"iso_8859-5", ISO8859_5},
    {"iso_8859-5:1988", ISO8859_5},

    {"arabic", ISO8859_6}, {"asmo-708", ISO8859_6}, {"csiso88596e", ISO8859_6}, {"csiso88596i", ISO8859_6},
    {"csisolatinarabic", ISO8859_6}, {"ecma-114", ISO8859_6}, {"iso-8859-6", ISO8859_6},
    {"iso-8859-6-e", ISO8859_6}, {"iso-8859-6-i", ISO8859_6}, {"iso-ir-127", ISO8859_6}, {"iso8859-6", ISO8859_6},
    {"iso88596", ISO8859_6}, {"iso_8859-6", ISO8859_6}, {"iso_8859-6:1987", ISO8859_6},

    {"csisolatingreek", ISO8859_7}, {"ecma-118", ISO8859_7}, {"elot_928", ISO8859_7}, {"greek", ISO8859_7},
    {"greek8", ISO8859_7}, {"iso-8859-7", ISO8859_7}, {"iso-ir-126", ISO8859_7}, {"iso8859-7", ISO8859_7},
    {"iso88597", ISO8859_7}, {"iso_8859-7", ISO8859_7}, {"iso_8859-7:1987", ISO8859_7}, {"sun_eu_greek", ISO8859_7},

    {"csiso88598e", ISO8859_8}, {"csisolatinhebrew", ISO8859_8}, {"hebrew", ISO8859_8}, {"iso-8859-8", ISO8859_8},
    {"iso-8859-8-e", ISO8859_8}, {"iso-ir-138", ISO8859_8}, {"iso8859-8", ISO8859_8}, {"iso88598", ISO8859_8},
    {"iso_8859-8", ISO8859_8}, {"iso_8859-8:1988", ISO8859_8}, {"visual", ISO8859_8},

    {"csiso88598i", ISO8859_8_I}, {"iso-8859-8-i", ISO8859_8_I}, {"logical", ISO8859_8_I},

    {"csisolatin6", ISO8859_10}, {"iso-8859-10", ISO8859_10}, {"iso-ir-157", ISO8859_10},
    {"iso8859-10", ISO8859_10}, {"iso885910", ISO8859_10}, {"l6", ISO8859_10}, {"latin6", ISO8859_10},

    {"iso-8859-13", ISO8859_13}, {"iso8859-13", ISO8859_13}, {"iso885913", ISO8859_13},

    {"iso-8859-14", ISO8859_14}, {"iso8859-14", ISO8859_14}, {"iso885914", ISO8859_14},

    {"csisolatin9", ISO8859_15}, {"iso-8859-15", ISO8859_15}, {"iso8859-15", ISO8859_15},
    {"iso885915", ISO8859_15}, {"iso_8859-15", ISO8859_15}, {"l9", ISO8859_15},

    {"iso-8859-16", ISO8859_16},

    {"cskoi8r", KOI8_R}, {"koi", KOI8_R}, {"koi8", KOI8_R}, {"koi8-r", KOI8_R}, {"koi8_r", KOI8_R},

    {"koi8-ru", KOI8_U}, {"koi8-u", KOI8_U},

    {"csmacintosh", Macintosh}, {"mac", Macintosh}, {"macintosh", Macintosh}, {"x-mac-roman", Macintosh},

    {"dos-874", Windows874}, {"iso-8859-11", Windows874}, {"iso8859-11", Windows874}, {"iso885911", Windows874},
    {"tis-620", Windows874}, {"windows-874", Windows874},

    {"cp1250", Windows1250}, {"windows-1250", Windows1250}, {"x-cp1250", Windows1250},
    {"cp1251", Windows1251}, {"windows-1251", Windows1251}, {"x-cp1251", Windows1251},

    {"ansi_x3.4-1968", Windows1252}, {"ascii", Windows1252}, {"cp1252", Windows1252}, {"cp819", Windows1252},
    {"csisolatin1", Windows1252}, {"ibm819", Windows1252}, {"iso-8859-1", Windows1252},
    {"iso-ir-100", Windows1252}, {"iso8859-1", Windows1252}, {"iso88591", Windows1252}, {"iso_8859-1", Windows1252},
    {"iso_8859-1:1987", Windows1252}, {"l1", Windows1252}, {"latin1", Windows1252}, {"us-ascii", Windows1252},
    {"windows-1252", Windows1252}, {"x-cp1252", Windows1252},

    {"cp1253", Windows1253}, {"windows-1253", Windows1253}, {"x-cp1253", Windows1253},

    {"cp1254", Windows1254}, {"csisolatin5", Windows1254}, {"iso-8859-9", Windows1254}, {"iso-ir-148", Windows1254},
    {"iso8859-9", Windows1254}, {"iso88599", Windows1254}, {"iso_8859-9", Windows1254},
    {"iso_8859-9:1989", Windows1254}, {"l5", Windows1254}, {"latin5", Windows1254}, {"windows-1254", Windows1254},
    {"x-cp1254", Windows1254},

    {"cp1255", Windows1255}, {"windows-1255", Windows1255}, {"x-cp1255", Windows1255},
    {"cp1256", Windows1256}, {"windows-1256", Windows1256}, {"x-cp1256", Windows1256},
    {"cp1257", Windows1257}, {"windows-1257", Windows1257}, {"x-cp1257", Windows1257},
    {"cp1258", Windows1258}, {"windows-1258", Windows1258}, {"x-cp1258", Windows1258},

    {"x-mac-cyrillic", MacCyrillic}, {"x-mac-ukrainian", MacCyrillic},

    {"chinese", GBK}, {"csgb2312", GBK}, {"csiso58gb231280", GBK}, {"gb2312", GBK}, {"gb_2312", GBK},
    {"gb_2312-80", GBK}, {"gbk", GBK}, {"iso-ir-58", GBK}, {"x-gbk", GBK},

    {"gb18030", GB18030},

    {"big5", Big5}, {"big5-hkscs", Big5}, {"cn-big5", Big5}, {"csbig5", Big5}, {"x-x-big5", Big5},

    {"cseucpkdfmtjapanese", EUCJP}, {"euc-jp", EUCJP}, {"x-euc-jp", EUCJP},

    {"csiso2022jp", ISO2022JP}, {"iso-2022-jp", ISO2022JP},

    {"csshiftjis", ShiftJIS}, {"ms932", ShiftJIS}, {"ms_kanji", ShiftJIS}, {"shift-jis", ShiftJIS},
    {"shift_jis", ShiftJIS}, {"sjis", ShiftJIS}, {"windows-31j", ShiftJIS}, {"x-sjis", ShiftJIS},

    {"cseuckr", EUCKR}, {"csksc56011987", EUCKR}, {"euc-kr", EUCKR}, {"iso-ir-149", EUCKR}, {"korean", EUCKR},
    {"ks_c_5601-1987", EUCKR}, {"ks_c_5601-1989", EUCKR}, {"ksc5601", EUCKR}, {"ksc_5601", EUCKR},
    {"windows-949", EUCKR},

    {"csiso2022kr", Replacement}, {"hz-gb-2312", Replacement}, {"iso-2022-cn", Replacement},
    {"iso-2022-cn-ext", Replacement}, {"iso-2022-kr", Replacement}, {"replacement", Replacement},

    {"unicodefffe", UTF16BE}, {"utf-16be", UTF16BE},

    {"csunicode", UTF16LE}, {"iso-10646-ucs-2", UTF16LE}, {"ucs-2", UTF16LE}, {"unicode", UTF16LE},
    {"unicodefeff", UTF16LE}, {"utf-16", UTF16LE}, {"utf-16le", UTF16LE},

    {"x-user-defined", XUserDefined},
};

// For each WebEncoding, the name webEncodingName returns and, for the encodings left to ICU, the
// converter to open.
struct Decoder {
    std::string_view name;
    const char* converter;  // ICU's; nullptr where the decoding is done here (web_decoders.h)
};

// In WebEncoding's order.
constexpr Decoder kDecoders[] = {
    {"UTF-8", "UTF-8"},
    {"IBM866", nullptr},
    {"ISO-8859-2", nullptr},
    {"ISO-8859-3", nullptr},
    {"ISO-8859-4", nullptr},
    {"ISO-8859-5", nullptr},
    {"ISO-8859-6", nullptr},
    {"ISO-8859-7", nullptr},
    {"ISO-8859-8", nullptr},
    {"ISO-8859-8-I", nullptr},
    {"ISO-8859-10", nullptr},
    {"ISO-8859-13", nullptr},
    {"ISO-8859-14", nullptr},
    {"ISO-8859-15", nullptr},
    {"ISO-8859-16", nullptr},
    {"KOI8-R", nullptr},
    {"KOI8-U", nullptr},
    {"macintosh", nullptr},
    {"windows-874", nullptr},
    {"windows-1250", nullptr},
    {"windows-1251", nullptr},
    {"windows-1252", nullptr},
    {"windows-1253", nullptr},
    {"windows-1254", nullptr},
    {"windows-1255", nullptr},
    {"windows-1256", nullptr},
    {"windows-1257", nullptr},
    {"windows-1258", nullptr},
    {"x-mac-cyrillic", nullptr},
    {"GBK", nullptr},
    {"gb18030", nullptr},
    {"Big5", nullptr},
    {"EUC-JP", nullptr},
    {"ISO-2022-JP", nullptr},
    {"Shift_JIS", nullptr},
    {"EUC-KR", nullptr},
    {"replacement", nullptr},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
    {"x-user-defined", nullptr},
    {"UTF-32BE", "UTF-32BE"},
    {"UTF-32LE", "UTF-32LE"},
};
// Checks one entry per encoding up to UTF32LE, the last value, but not their order;
// webEncodingName and throughICU both index this array by the enum's value.
static_assert(std::size(kDecoders) == std::size_t(UTF32LE) + 1);

// The blanks trimmed from labels: space, tab, line feed, form feed and carriage return; vertical
// tab is not one of them.
bool isLabelBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The text of single bytes, each read by `character`.
template <class Character>
std::string singleBytes(std::string_view bytes, Character character) {
    // One UTF-16 unit per byte, so character must map each byte to a single BMP unit; the units
    // are converted to UTF-8 all at once.
    std::u16string units(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) units[i] = character(std::uint8_t(bytes[i]));
    return utf16ToUTF8(units);
}

// What stands for bytes that do not decode: U+FFFD, whatever substitute the converter's
// own table names.
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                    UConverterCallbackReason reason, UErrorCode* err) {
    // ICU's reasons up to UCNV_IRREGULAR are unassigned, illegal and irregular input; the later
    // reasons, for reset, close and clone, return here without writing.
    if (reason > UCNV_IRREGULAR) return;
    char16_t character = 0xFFFD;
    *err = U_ZERO_ERROR;
    // err is cleared first so that ICU treats the input as handled and carries on; each call
    // writes one U+FFFD.
    ucnv_cbToUWriteUChars(args, reinterpret_cast<const UChar*>(&character), 1, 0, err);
}

struct DecoderCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Opens a fresh converter for each call, so no state carries from one text to the next.
std::string throughICU(std::string_view bytes, const Decoder& decoder) {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, DecoderCloser> converter(ucnv_open(decoder.converter, &err));
    // Every converter named above is in ICU's data; without it nothing of the text is known.
    if (U_FAILURE(err)) return bytes.empty() ? "" : "\xEF\xBF\xBD";
    // If this fails, err stays set and ucnv_toUChars then returns at once with that failure, which
    // the check below turns into U+FFFD.
    ucnv_setToUCallBack(converter.get(), substituteReplacementCharacter, nullptr, nullptr, nullptr, &err);
    // At most two UTF-16 units per byte in every one of these encodings.
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()), int32_t(units.size()),
                              bytes.data(), int32_t(bytes.size()), &err);
    // Empty input stays empty; any other failure, a buffer overflow included, gives a single
    // U+FFFD and drops the partial output.
    if (U_FAILURE(err)) return bytes.empty() ? "" : "\xEF\xBF\xBD";
    // n is the count of units written; the rest of the buffer is zero-filled slack.
    units.resize(std::size_t(n));
    return utf16ToUTF8(units);
}

}  // namespace

// The label " UTF-8\n" is trimmed to "UTF-8", lowered to "utf-8" and found as UTF8; an unknown
// label, or one made only of blanks, gives nullopt.
std::optional<WebEncoding> webEncodingForLabel(std::string_view label) {
    while (!label.empty() && isLabelBlank(label.front())) label.remove_prefix(1);
    while (!label.empty() && isLabelBlank(label.back())) label.remove_suffix(1);
    // The length of cseucpkdfmtjapanese, the longest label; a longer label cannot match and would
    // not fit in lower.
    constexpr std::size_t kLongestLabel = 19;
    if (label.empty() || label.size() > kLongestLabel) return std::nullopt;
    char lower[kLongestLabel];
    for (std::size_t i = 0; i < label.size(); ++i)
        lower[i] = label[i] >= 'A' && label[i] <= 'Z' ? char(label[i] + 32) : label[i];
    std::string_view wanted(lower, label.size());
    // A linear scan that returns on the first match.
    for (const Label& l : kLabels)
        if (l.label == wanted) return l.encoding;
    return std::nullopt;
}

// Indexes kDecoders without a check, so encoding must be a declared WebEncoding value.
std::string_view webEncodingName(WebEncoding encoding) { return kDecoders[std::size_t(encoding)].name; }

std::string decodeWebText(std::string_view bytes, WebEncoding encoding) {
    switch (encoding) {
    case UTF8:
        // Valid UTF-8 is already the result; invalid UTF-8 breaks out to ICU, which replaces each
        // bad sequence.
        if (isValidUTF8(bytes)) return std::string(bytes);
        break;
    case Replacement:
        // Any non-empty text, whatever its length, becomes one U+FFFD.
        return bytes.empty() ? "" : "\xEF\xBF\xBD";
    case XUserDefined:
        // ASCII bytes keep their value, and bytes 0x80 to 0xFF map to U+F780 to U+F7FF: 0x80 gives
        // U+F780 and 0xFF gives U+F7FF.
        return singleBytes(bytes, [](std::uint8_t b) { return char16_t(b < 0x80 ? b : 0xF780 + b - 0x80); });
    case GBK:
    // GBK and gb18030 share one decoder.
    case GB18030:
        return web_decoders::gb18030(bytes);
    case Big5:
        return web_decoders::big5(bytes);
    case EUCKR:
        return web_decoders::eucKR(bytes);
    case ShiftJIS:
        return web_decoders::shiftJIS(bytes);
    case EUCJP:
        return web_decoders::eucJP(bytes);
    case ISO2022JP:
        return web_decoders::iso2022JP(bytes);
    default:
        // Every single-byte encoding returns here; the other defaults, the UTF-16 and UTF-32
        // forms, fall through to ICU.
        if (web_indexes::isSingleByte(encoding)) return web_decoders::singleByte(bytes, encoding);
        break;
    }
    // Reached for invalid UTF-8 and for UTF-16BE, UTF-16LE, UTF-32BE and UTF-32LE, whose kDecoders
    // entries name an ICU converter.
    return throughICU(bytes, kDecoders[std::size_t(encoding)]);
}

}  // namespace platform
