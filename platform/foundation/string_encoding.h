// String encodings: the platform's encoding numbers, their IANA character-set names, and
// conversion between UTF-8 text and bytes in any of them (ICU converters underneath).
//
// `StringEncoding` holds the platform's numeric values (UTF8 = 4, ISOLatin1 = 5, ...), so a
// number read from a file or a Part's text means the same here. Encodings that the platform
// derives from its wider table (0x80000000 | code, such as Windows-1256 = 0x80000506) are
// known for the common web character sets; any other character set ICU can convert gets a
// number of its own when it is first looked up by name (0x40000000 | n, valid for the life
// of the process only, never to be stored).
//
// Byte order and byte-order marks:
//   - `Unicode` (= `UTF16`) and `UTF32` write a BOM followed by the platform's byte order
//     (little-endian, the phone's order, whatever machine runs this), and read a BOM in either
//     order, defaulting to big-endian when there is none.
//   - The `...BigEndian` / `...LittleEndian` forms write no BOM and read none: a leading
//     U+FEFF is kept as a character.
//   - UTF8 neither writes nor strips a BOM.
//
// Conversions never throw: bytes that are not valid in the encoding, or text it cannot
// represent, give std::nullopt unless a lossy conversion is asked for. Encodings with no
// converter here (NEXTSTEP, Symbol, NonLossyASCII) fail the same way.
//
//   auto enc = encodingForIANACharsetName("Windows-1256");        // StringEncoding::WindowsCP1256
//   std::optional<std::string> text = decodeString(body, *enc);
//   std::optional<Data> bytes = encodeString("caf\u00e9", StringEncoding::ISOLatin1);   // 63 61 66 E9
//
// Thread-safe: converters are opened per call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"

namespace platform {

enum class StringEncoding : std::uint32_t {
    ASCII = 1,
    NEXTSTEP = 2,
    JapaneseEUC = 3,
    UTF8 = 4,
    ISOLatin1 = 5,
    Symbol = 6,
    NonLossyASCII = 7,
    ShiftJIS = 8,
    ISOLatin2 = 9,
    Unicode = 10,
    UTF16 = 10,
    WindowsCP1251 = 11,
    WindowsCP1252 = 12,
    WindowsCP1253 = 13,
    WindowsCP1254 = 14,
    WindowsCP1250 = 15,
    ISO2022JP = 21,
    MacOSRoman = 30,
    UTF16BigEndian = 0x90000100,
    UTF16LittleEndian = 0x94000100,
    UTF32 = 0x8c000100,
    UTF32BigEndian = 0x98000100,
    UTF32LittleEndian = 0x9c000100,
    // Derived from the platform's wider table: 0x80000000 | 0x0506 (the Arabic Windows code page).
    WindowsCP1256 = 0x80000506,
};

// The IANA name the platform gives an encoding ("utf-8", "iso-8859-1", "windows-1256",
// "us-ascii", "utf-16", "utf-16be", ...), or "" for an encoding without one.
std::string ianaCharsetNameForEncoding(StringEncoding encoding);

// The encoding for an IANA name or a common alias, ignoring case ("UTF8", "latin1",
// "cp1256", "x-mac-roman" ...); std::nullopt when no converter knows the name.
std::optional<StringEncoding> encodingForIANACharsetName(std::string_view name);

// Whether text can be converted to and from this encoding at all.
bool isEncodingAvailable(StringEncoding encoding);

// Text (UTF-8) to bytes. std::nullopt when the text is not valid UTF-8 or holds a character
// the encoding lacks; with `allowLossyConversion` such characters become "?" instead.
std::optional<Data> encodeString(std::string_view text, StringEncoding encoding, bool allowLossyConversion = false);

// Bytes to text (UTF-8). std::nullopt when the bytes are not valid in the encoding; with
// `allowLossyConversion` such bytes become U+FFFD instead (std::nullopt then only for an
// encoding with no converter).
std::optional<std::string> decodeString(std::span<const std::uint8_t> bytes, StringEncoding encoding,
                                        bool allowLossyConversion = false);
inline std::optional<std::string> decodeString(std::string_view bytes, StringEncoding encoding,
                                               bool allowLossyConversion = false) {
    return decodeString(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), encoding,
                        allowLossyConversion);
}

// How bytes labelled only "UTF-16" are laid out: a leading byte-order mark decides the
// order (and is `markLength` bytes to skip); without one, the side the zero bytes fall on
// (the high halves of ASCII characters, which every markup text starts with), big-endian
// when that says nothing. `byteOrder` is UTF16BigEndian or UTF16LittleEndian.
struct UTF16Layout {
    StringEncoding byteOrder;
    std::size_t markLength;
};
UTF16Layout utf16Layout(std::span<const std::uint8_t> bytes);

}  // namespace platform
