/*
 * Writes lowercase hex in angle brackets, with a space before every fourth byte after the first;
 * five bytes 01 to 05 give "<01020304 05>".
 */
#include "platform/foundation/data.h"

namespace platform {

std::string dataDescription(const Data& d) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "<";
    out.reserve(d.size() * 2 + d.size() / 4 + 2);
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        out += hex[d[i] >> 4];
        out += hex[d[i] & 15];
    }
    return out + ">";
}

}  // namespace platform
