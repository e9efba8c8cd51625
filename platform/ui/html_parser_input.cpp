#include "platform/ui/html_parser_input.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/strings.h"
#include "platform/foundation/text_encoding_decision.h"

namespace platform::html {

namespace {

bool isContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Where at or after `at` the decoder of `encoding` is as at the start of a text: the bytes
// before and after decode apart as they decode together. npos: nowhere found.
std::size_t freshStartFrom(std::string_view bytes, std::size_t at, WebEncoding encoding) {
    using enum WebEncoding;
    auto byte = [&](std::size_t i) { return std::uint8_t(bytes[i]); };
    switch (encoding) {
    case IBM866: case ISO8859_2: case ISO8859_3: case ISO8859_4: case ISO8859_5: case ISO8859_6: case ISO8859_7:
    case ISO8859_8: case ISO8859_8_I: case ISO8859_10: case ISO8859_13: case ISO8859_14: case ISO8859_15:
    case ISO8859_16: case KOI8_R: case KOI8_U: case Macintosh: case Windows874: case Windows1250: case Windows1251:
    case Windows1252: case Windows1253: case Windows1254: case Windows1255: case Windows1256: case Windows1257:
    case Windows1258: case MacCyrillic: case XUserDefined:
        return at;
    case UTF8:
        // Before a byte that starts a character, or past three continuation bytes, which
        // end any sequence however it began.
        for (std::size_t i = at; i < bytes.size(); ++i)
            if (!isContinuation(byte(i)) ||
                (i >= 3 && isContinuation(byte(i - 1)) && isContinuation(byte(i - 2)) && isContinuation(byte(i - 3))))
                return i;
        return std::string_view::npos;
    case UTF16BE:
    case UTF16LE: {
        // Between two units, but not between the two halves of a surrogate pair.
        auto unit = [&](std::size_t i) {
            return encoding == UTF16LE ? unsigned(byte(i)) | unsigned(byte(i + 1)) << 8
                                       : unsigned(byte(i)) << 8 | unsigned(byte(i + 1));
        };
        for (std::size_t i = at + (at & 1); i + 1 < bytes.size(); i += 2)
            if (i < 2 || !(unit(i - 2) >= 0xD800 && unit(i - 2) <= 0xDBFF && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF))
                return i;
        return std::string_view::npos;
    }
    case GBK: case GB18030: case Big5: case EUCJP: case ShiftJIS: case EUCKR:
        // Past an ASCII byte below '0': no byte of a character's trail is one, so the
        // decoder read it as itself and waits for nothing.
        for (std::size_t i = std::max<std::size_t>(at, 1); i < bytes.size(); ++i)
            if (byte(i - 1) < 0x30) return i;
        return std::string_view::npos;
    default:
        return std::string_view::npos;
    }
}

}  // namespace

std::optional<std::string> decodedInSlices(std::string_view bytes, WebEncoding encoding,
                                           const std::function<bool()>& goOn, std::size_t sliceBytes) {
    sliceBytes = std::max<std::size_t>(sliceBytes, 1);
    std::string text;
    text.reserve(bytes.size());
    std::size_t start = 0;
    while (start < bytes.size()) {
        if (start > 0 && goOn && !goOn()) return std::nullopt;
        std::size_t end = bytes.size() - start > sliceBytes ? freshStartFrom(bytes, start + sliceBytes, encoding)
                                                            : std::string_view::npos;
        end = std::min(end, bytes.size());
        text += decodedText(bytes.substr(start, end - start), TextEncodingDecision{encoding});
        start = end;
    }
    return text;
}

ParserInput parserInputFor(std::string_view html, const std::string& encoding, const std::function<bool()>& goOn) {
    TextEncodingDecision decision = pageTextEncoding(html, encoding);
    ParserInput input;
    if (decision.encoding == WebEncoding::UTF8 && !decision.isValidUTF8.has_value())
        decision.isValidUTF8 = isValidUTF8(html.substr(decision.markBytes));
    if (decision.isUTF8AsItCame()) {
        input.markBytes = decision.markBytes;
        return input;
    }
    std::optional<std::string> converted = decodedInSlices(html.substr(decision.markBytes), decision.encoding, goOn);
    input.isConverted = true;
    input.stopped = !converted;
    if (converted) input.converted = std::move(*converted);
    return input;
}

}  // namespace platform::html
