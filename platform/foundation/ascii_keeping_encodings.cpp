#include "platform/foundation/ascii_keeping_encodings.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/foundation/ascii.h"

namespace platform {

// Encodings whose bytes below 0x80 are always those ASCII characters: their multi-byte
// characters are made of bytes of 0x80 and more, or (Shift_JIS, GBK, Big5) of trail bytes
// of 0x40 and more, above every character that markup is made of.
bool charsetKeepsASCII(std::string_view name) {
    static const char* const kPrefixes[] = {
        "utf-8",     "utf8",     "us-ascii", "ascii",     "iso-8859-", "iso8859", "iso_8859", "latin",
        "windows-125", "cp125",  "x-cp125",  "shift_jis", "shift-jis", "sjis",    "x-sjis",   "windows-31j",
        "ms_kanji",  "euc-",     "x-euc",    "gb2312",    "gbk",       "gb18030", "big5",     "koi8",
        "macintosh", "x-mac-",   "tis-620",  "windows-874",
    };
    std::string n = asciiLowercase(name);
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](const char* prefix) { return n.rfind(prefix, 0) == 0; });
}

}  // namespace platform
