#include "platform/foundation/named_encoding_converter.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/foundation/ascii.h"

namespace platform {

namespace {

// XML's grammar for an encoding name: a letter, then letters, digits, '.', '_' and '-'. It
// also keeps out what the converter would read as more than a name ("//IGNORE", lists).
bool isXMLEncodingName(std::string_view name) {
    if (name.empty() || name.size() > 64 || !isASCIILetter(name[0])) return false;
    for (char c : name)
        if (!isASCIILetter(c) && !isASCIIDigit(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

struct IconvConverter {
    iconv_t cd;
    ~IconvConverter() { iconv_close(cd); }
};

}  // namespace

std::optional<std::string> decodedInNamedEncoding(std::string_view bytes, std::string_view name) {
    if (!isXMLEncodingName(name)) return std::nullopt;
    iconv_t cd = iconv_open("UTF-8", std::string(name).c_str());
    if (cd == iconv_t(-1)) return std::nullopt;
    IconvConverter converter{cd};
    std::string text(bytes.size() + bytes.size() / 2 + 16, '\0');
    std::size_t written = 0;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    // One call: with `in` null it ends the text, returning the converter to its first state.
    auto convert = [&](char** from, std::size_t* fromLeft) {
        char* out = text.data() + written;
        std::size_t outLeft = text.size() - written;
        std::size_t done = iconv(cd, from, fromLeft, &out, &outLeft);
        int error = done == std::size_t(-1) ? errno : 0;
        written = std::size_t(out - text.data());
        if (error == E2BIG) text.resize(text.size() * 2);
        return error;
    };
    while (inLeft > 0) {
        int error = convert(&in, &inLeft);
        if (error == 0 || error == E2BIG) continue;
        if (error != EILSEQ && error != EINVAL) return std::nullopt;
        if (text.size() - written < 3) text.resize(text.size() * 2);
        text.replace(written, 3, "\xEF\xBF\xBD");
        written += 3;
        // A byte that starts no character is passed over; one cut off at the end ends the text.
        std::size_t skipped = error == EILSEQ ? 1 : inLeft;
        in += skipped;
        inLeft -= skipped;
    }
    for (int error = E2BIG; error == E2BIG;) error = convert(nullptr, nullptr);
    text.resize(written);
    return text;
}

}  // namespace platform
