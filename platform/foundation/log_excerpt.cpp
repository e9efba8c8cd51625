#include "platform/foundation/log_excerpt.h"

namespace platform {

std::string logExcerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t cut = limit;
    // Back up over continuation bytes to the start of the character the limit falls in.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::string excerpt(text.substr(0, cut));
    excerpt += "\xE2\x80\xA6 (";
    excerpt += std::to_string(text.size());
    excerpt += " bytes)";
    return excerpt;
}

}  // namespace platform
