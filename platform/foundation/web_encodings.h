// The text encodings of the web as browsers read them: the Encoding Standard's labels, each
// naming one of its encodings (so "ISO-8859-1", "US-ASCII" and "latin1" all mean
// windows-1252, "GB2312" means GBK, "EUC-KR" the Korean code page of Windows, "TIS-620"
// windows-874, "Shift_JIS" the Japanese code page of Windows), and the bytes of each read
// to UTF-8 with U+FFFD for whatever does not decode, never failing, by the standard's own
// decoders and indexes (web_decoders.h; UTF-8 and UTF-16 by ICU's). Pages and
// feeds choose among these encodings (text_encoding_decision.h); the platform's own encoding
// numbers (string_encoding.h) stay for what the platform's interfaces name.
//
// UTF-32 is not a web encoding: it is here only for XML, whose first bytes can say it.
//
//   auto encoding = platform::webEncodingForLabel(" GB2312 ");   // WebEncoding::GBK
//   std::string text = platform::decodeWebText(bytes, *encoding);
//
// Thread-safe: no state but the indexes, built once (ICU converters are opened per call).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class WebEncoding : std::uint8_t {
    UTF8,
    IBM866,
    ISO8859_2,
    ISO8859_3,
    ISO8859_4,
    ISO8859_5,
    ISO8859_6,
    ISO8859_7,
    ISO8859_8,
    ISO8859_8_I,
    ISO8859_10,
    ISO8859_13,
    ISO8859_14,
    ISO8859_15,
    ISO8859_16,
    KOI8_R,
    KOI8_U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    MacCyrillic,
    GBK,
    GB18030,
    Big5,
    EUCJP,
    ISO2022JP,
    ShiftJIS,
    EUCKR,
    // The encodings whose decoders would let markup hide (ISO-2022-KR, ISO-2022-CN,
    // HZ-GB-2312): all their bytes read as one U+FFFD.
    Replacement,
    UTF16BE,
    UTF16LE,
    XUserDefined,
    UTF32BE,
    UTF32LE,
};

// The encoding a label names: blanks around it and letter case aside, exactly as the
// Encoding Standard's table lists it; nullopt for any other label (UTF-7, EBCDIC, UTF-32 ...).
std::optional<WebEncoding> webEncodingForLabel(std::string_view label);

// The encoding's name ("windows-1252", "GBK", "UTF-16LE" ...).
std::string_view webEncodingName(WebEncoding encoding);

// The bytes read in the encoding, as UTF-8; bytes that do not decode become U+FFFD. A
// byte-order mark is not looked for: one is a character (U+FEFF) like any other.
std::string decodeWebText(std::string_view bytes, WebEncoding encoding);

}  // namespace platform
