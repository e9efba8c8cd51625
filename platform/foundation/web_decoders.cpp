#include "platform/foundation/web_decoders.h"

#include <cstdint>
#include <optional>

#include "platform/foundation/strings.h"
#include "platform/foundation/web_encoding_indexes.h"

namespace platform::web_decoders {

namespace {

// What stands for bytes that make no character.
constexpr char32_t kNoCharacter = 0xFFFD;

bool inRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

// The text a double-byte decoder writes, and where it stands in the bytes.
class DecodedText {
public:
    explicit DecodedText(std::string_view bytes) : bytes_(bytes) { text_.reserve(bytes.size() + bytes.size() / 2); }

    bool atEnd() const { return at_ >= bytes_.size(); }
    std::uint8_t byte(std::size_t ahead = 0) const { return std::uint8_t(bytes_[at_ + ahead]); }
    bool has(std::size_t ahead) const { return at_ + ahead < bytes_.size(); }

    void character(char32_t c, std::size_t bytes) {
        appendUTF8(text_, c);
        at_ += bytes;
    }
    void ascii() { text_ += bytes_[at_++]; }
    // A lead the bytes end after: one error for all that is left.
    void cutOff() {
        appendUTF8(text_, kNoCharacter);
        at_ = bytes_.size();
    }
    // A lead and the byte after it that make no character: the error takes the lead, and an
    // ASCII byte after it is read again as itself.
    void noCharacter(std::size_t trail) {
        appendUTF8(text_, kNoCharacter);
        at_ += byte(trail) < 0x80 ? trail : trail + 1;
    }

    std::string take() { return std::move(text_); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::string text_;
};

}  // namespace

std::string singleByte(std::string_view bytes, WebEncoding encoding) {
    const std::array<char16_t, 128>& high = web_indexes::singleByte(encoding);
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
        auto b = std::uint8_t(c);
        if (b < 0x80) {
            text += c;
        } else {
            char16_t character = high[b - 0x80];
            appendUTF8(text, character ? character : kNoCharacter);
        }
    }
    return text;
}

std::string gb18030(std::string_view bytes) {
    const web_indexes::DoubleByteIndex& index = web_indexes::gb18030();
    DecodedText text(bytes);
    while (!text.atEnd()) {
        std::uint8_t first = text.byte();
        if (first < 0x80) {
            text.ascii();
        } else if (first == 0x80) {
            text.character(0x20AC, 1);
        } else if (first == 0xFF) {
            text.character(kNoCharacter, 1);
        } else if (!text.has(1)) {
            text.cutOff();
        } else if (std::uint8_t second = text.byte(1); inRange(second, 0x30, 0x39)) {
            // Four bytes: the first two, a byte of 0x81 to 0xFE, a digit.
            if (!text.has(2)) {
                text.cutOff();
            } else if (std::uint8_t third = text.byte(2); !inRange(third, 0x81, 0xFE)) {
                text.character(kNoCharacter, 1);
            } else if (!text.has(3)) {
                text.cutOff();
            } else if (std::uint8_t fourth = text.byte(3); !inRange(fourth, 0x30, 0x39)) {
                text.character(kNoCharacter, 1);
            } else {
                std::uint32_t pointer = (first - 0x81) * (10 * 126 * 10) + (second - 0x30) * (10 * 126) +
                                        (third - 0x81) * 10 + (fourth - 0x30);
                char32_t c = web_indexes::gb18030Ranges(pointer);
                // Without a character, the three bytes after the first are read again.
                if (c) text.character(c, 4);
                else text.character(kNoCharacter, 1);
            }
        } else {
            char32_t c = 0;
            if (inRange(second, 0x40, 0x7E) || inRange(second, 0x80, 0xFE))
                c = index.at((first - 0x81) * 190 + (second - (second < 0x7F ? 0x40 : 0x41)));
            if (c) text.character(c, 2);
            else text.noCharacter(1);
        }
    }
    return text.take();
}

namespace {

// The steps shared by the decoders whose characters are an ASCII byte or a lead of 0x81 to 0xFE
// with one trail byte: `pair(text, lead, trail)` writes the pair's character, or its error.
template <class Pair>
std::string leadAndTrail(std::string_view bytes, Pair pair) {
    DecodedText text(bytes);
    while (!text.atEnd()) {
        std::uint8_t lead = text.byte();
        if (lead < 0x80) text.ascii();
        else if (!inRange(lead, 0x81, 0xFE)) text.character(kNoCharacter, 1);
        else if (!text.has(1)) text.cutOff();
        else pair(text, lead, text.byte(1));
    }
    return text.take();
}

}  // namespace

std::string big5(std::string_view bytes) {
    const web_indexes::DoubleByteIndex& index = web_indexes::big5();
    return leadAndTrail(bytes, [&index](DecodedText& text, std::uint8_t lead, std::uint8_t trail) {
        if (!inRange(trail, 0x40, 0x7E) && !inRange(trail, 0xA1, 0xFE)) return text.noCharacter(1);
        std::size_t pointer = (lead - 0x81) * 157 + (trail - (trail < 0x7F ? 0x40 : 0x62));
        // Four pointers are a letter with a combining mark: two characters.
        if (pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166) {
            text.character(pointer < 1164 ? 0x00CA : 0x00EA, 0);
            text.character(pointer == 1133 || pointer == 1164 ? 0x0304 : 0x030C, 2);
        } else if (char32_t c = index.at(pointer)) {
            text.character(c, 2);
        } else {
            text.noCharacter(1);
        }
    });
}

std::string eucKR(std::string_view bytes) {
    const web_indexes::DoubleByteIndex& index = web_indexes::eucKR();
    return leadAndTrail(bytes, [&index](DecodedText& text, std::uint8_t lead, std::uint8_t trail) {
        char32_t c = inRange(trail, 0x41, 0xFE) ? index.at((lead - 0x81) * 190 + (trail - 0x41)) : 0;
        if (c) text.character(c, 2);
        else text.noCharacter(1);
    });
}

std::string shiftJIS(std::string_view bytes) {
    const web_indexes::DoubleByteIndex& index = web_indexes::jis0208();
    DecodedText text(bytes);
    while (!text.atEnd()) {
        std::uint8_t lead = text.byte();
        if (lead <= 0x80) {
            text.character(lead, 1);
        } else if (inRange(lead, 0xA1, 0xDF)) {
            text.character(0xFF61 - 0xA1 + lead, 1);
        } else if (!inRange(lead, 0x81, 0x9F) && !inRange(lead, 0xE0, 0xFC)) {
            text.character(kNoCharacter, 1);
        } else if (!text.has(1)) {
            text.cutOff();
        } else {
            std::uint8_t trail = text.byte(1);
            if (!inRange(trail, 0x40, 0x7E) && !inRange(trail, 0x80, 0xFC)) {
                text.noCharacter(1);
                continue;
            }
            std::size_t pointer =
                (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + (trail - (trail < 0x7F ? 0x40 : 0x41));
            // The code page's user-defined rows: private use.
            if (pointer >= 8836 && pointer <= 10715) text.character(0xE000 - 8836 + pointer, 2);
            else if (char32_t c = index.at(pointer)) text.character(c, 2);
            else text.noCharacter(1);
        }
    }
    return text.take();
}

std::string eucJP(std::string_view bytes) {
    DecodedText text(bytes);
    while (!text.atEnd()) {
        std::uint8_t lead = text.byte();
        if (lead < 0x80) {
            text.ascii();
        } else if (lead != 0x8E && lead != 0x8F && !inRange(lead, 0xA1, 0xFE)) {
            text.character(kNoCharacter, 1);
        } else if (!text.has(1)) {
            text.cutOff();
        } else if (std::uint8_t second = text.byte(1); lead == 0x8E && inRange(second, 0xA1, 0xDF)) {
            text.character(0xFF61 - 0xA1 + second, 2);
        } else if (lead == 0x8F && inRange(second, 0xA1, 0xFE)) {
            // JIS X 0212: the two bytes after 0x8F.
            if (!text.has(2)) {
                text.cutOff();
            } else if (std::uint8_t third = text.byte(2); inRange(third, 0xA1, 0xFE)) {
                char32_t c = web_indexes::jis0212().at((second - 0xA1) * 94 + (third - 0xA1));
                if (c) text.character(c, 3);
                else text.noCharacter(2);
            } else {
                text.noCharacter(2);
            }
        } else {
            char32_t c = inRange(lead, 0xA1, 0xFE) && inRange(second, 0xA1, 0xFE)
                             ? web_indexes::jis0208().at((lead - 0xA1) * 94 + (second - 0xA1))
                             : 0;
            if (c) text.character(c, 2);
            else text.noCharacter(1);
        }
    }
    return text.take();
}

std::string iso2022JP(std::string_view bytes) {
    // What the bytes between escapes are: the escape sequences switch among these.
    enum class Mode { ASCII, Roman, Katakana, JIS0208 };
    const web_indexes::DoubleByteIndex& index = web_indexes::jis0208();
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    Mode mode = Mode::ASCII;
    // Set after an escape sequence until a character or an error follows: a second sequence
    // right after one is an error (sequences that show nothing between them could hide text).
    bool afterEscape = false;
    auto error = [&] { appendUTF8(text, kNoCharacter); };
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = std::uint8_t(bytes[i]);
        if (b == 0x1B) {
            std::optional<Mode> next;
            if (i + 2 < bytes.size()) {
                auto first = std::uint8_t(bytes[i + 1]), second = std::uint8_t(bytes[i + 2]);
                if (first == 0x28 && second == 0x42) next = Mode::ASCII;
                else if (first == 0x28 && second == 0x4A) next = Mode::Roman;
                else if (first == 0x28 && second == 0x49) next = Mode::Katakana;
                else if (first == 0x24 && (second == 0x40 || second == 0x42)) next = Mode::JIS0208;
            }
            if (!next) {
                // No sequence: the escape is an error, and the bytes after it are read again.
                error();
                afterEscape = false;
                ++i;
                continue;
            }
            if (afterEscape) error();
            mode = *next;
            afterEscape = true;
            i += 3;
            continue;
        }
        afterEscape = false;
        switch (mode) {
        case Mode::ASCII:
            if (b <= 0x7F && b != 0x0E && b != 0x0F) appendUTF8(text, b);
            else error();
            ++i;
            break;
        case Mode::Roman:
            if (b == 0x5C) appendUTF8(text, 0x00A5);
            else if (b == 0x7E) appendUTF8(text, 0x203E);
            else if (b <= 0x7F && b != 0x0E && b != 0x0F) appendUTF8(text, b);
            else error();
            ++i;
            break;
        case Mode::Katakana:
            if (inRange(b, 0x21, 0x5F)) appendUTF8(text, 0xFF61 - 0x21 + b);
            else error();
            ++i;
            break;
        case Mode::JIS0208:
            if (!inRange(b, 0x21, 0x7E)) {
                error();
                ++i;
            } else if (i + 1 >= bytes.size()) {
                // A lead the bytes end after.
                error();
                ++i;
            } else if (auto trail = std::uint8_t(bytes[i + 1]); trail == 0x1B) {
                // The escape after a lead is read as one.
                error();
                ++i;
            } else {
                char32_t c = inRange(trail, 0x21, 0x7E) ? index.at((b - 0x21) * 94 + (trail - 0x21)) : 0;
                appendUTF8(text, c ? c : kNoCharacter);
                i += 2;
            }
            break;
        }
    }
    return text;
}

}  // namespace platform::web_decoders
