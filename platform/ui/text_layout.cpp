/*
 * Measures and wraps text on the rule that every code point is font.advance() wide. layoutText
 * splits the text at newlines, wraps each paragraph by words or by characters, then caps the line
 * count by maxLines and maxHeight. It either truncates the last kept line, with an ellipsis or by
 * clipping, or drops the extra lines. It then trims trailing spaces, measures each line and
 * returns the lines, their widths and the total size. characterCount and textWidth use the same
 * code point split.
 */
#include "platform/ui/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Splits UTF-8 into code points; a malformed byte stands for one character.
std::vector<std::string> codePoints(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3 and 11110xxx gives 4. Any other byte, a stray continuation byte included, counts
        // as one character.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut short by the end of the string, or broken by a non-continuation byte,
        // falls back to one byte, so the loop always advances.
        if (i + n > s.size()) n = 1;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { n = 1; break; }
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string joinedCodePoints(const std::vector<std::string>& cps, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to && i < cps.size(); ++i) s += cps[i];
    return s;
}

// Rounds up to whole points. The epsilon stops float error just above an integer from rounding up:
// 5 characters at an advance of 7.2 give 36, not 37.
double widthOf(std::size_t chars, const Font& font) { return std::ceil(chars * font.advance() - 1e-9); }

bool fits(std::size_t chars, const Font& font, double maxWidth) {
    // A maxWidth of zero or less means no limit; the epsilon lets a line that exactly fills the
    // width still fit.
    return maxWidth <= 0 || chars * font.advance() <= maxWidth + 1e-9;
}

// Wraps one paragraph (no newlines) into lines of code points.
void wrapParagraph(const std::vector<std::string>& cps, const Font& font, double maxWidth, bool byWords,
                   std::vector<std::vector<std::string>>& lines) {
    // An empty paragraph, such as the middle of "a\n\nb", still adds one empty line.
    if (cps.empty()) { lines.emplace_back(); return; }
    if (maxWidth <= 0) { lines.push_back(cps); return; }
    std::vector<std::string> line;
    std::size_t i = 0;
    while (i < cps.size()) {
        if (!byWords) {
            // Character wrap closes the line before a character that would overflow, but an empty
            // line always takes at least one character, however wide.
            if (!line.empty() && !fits(line.size() + 1, font, maxWidth)) { lines.push_back(line); line.clear(); }
            line.push_back(cps[i++]);
            continue;
        }
        // The next word and the spaces before it.
        std::size_t spaceStart = i;
        while (i < cps.size() && cps[i] == " ") ++i;
        std::size_t wordStart = i;
        while (i < cps.size() && cps[i] != " ") ++i;
        std::size_t spaces = wordStart - spaceStart, word = i - wordStart;
        // A word and the spaces before it join the line together or not at all. With an advance of
        // 10 and a maxWidth of 50, "ab cd" fits as one line of 5.
        if (fits(line.size() + spaces + word, font, maxWidth)) {
            for (std::size_t k = spaceStart; k < i; ++k) line.push_back(cps[k]);
            continue;
        }
        // The word then starts a fresh line without its leading spaces, and it is broken between
        // characters only if it is wider than a whole line.
        if (!line.empty()) { lines.push_back(line); line.clear(); }
        // A word wider than a whole line is broken between characters.
        for (std::size_t k = wordStart; k < i; ++k) {
            if (!line.empty() && !fits(line.size() + 1, font, maxWidth)) { lines.push_back(line); line.clear(); }
            line.push_back(cps[k]);
        }
    }
    lines.push_back(line);
}

}  // namespace

std::size_t characterCount(const std::string& text) { return codePoints(text).size(); }

double textWidth(const std::string& text, const Font& font) { return widthOf(characterCount(text), font); }

TextLayout layoutText(const std::string& text, const Font& font, double maxWidth, double maxHeight, int maxLines,
                      LineBreakMode mode) {
    if (text.empty()) return {};
    std::vector<std::vector<std::string>> wrapped;
    std::size_t start = 0;
    while (true) {
        auto nl = text.find('\n', start);
        auto para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        wrapParagraph(codePoints(para), font, maxWidth, mode != LineBreakMode::CharacterWrap, wrapped);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }

    // A maxLines of zero or less means no limit on lines.
    std::size_t allowed = maxLines > 0 ? std::size_t(maxLines) : std::numeric_limits<std::size_t>::max();
    if (maxHeight > 0 && font.lineHeight() > 0) {
        // Compared as a double: a height of many lines has more than a size_t holds.
        double fitting = std::floor(maxHeight / font.lineHeight() + 1e-9);
        // The height limit always leaves at least one line, even when maxHeight is below one line
        // height.
        if (fitting < double(allowed)) allowed = std::max<std::size_t>(1, std::size_t(fitting));
    }

    TextLayout out;
    if (wrapped.size() > allowed) {
        out.truncated = true;
        // Only these modes rebuild the last line; word and character wrap simply drop the lines
        // past the limit.
        bool truncating = mode == LineBreakMode::TailTruncation || mode == LineBreakMode::HeadTruncation ||
                          mode == LineBreakMode::MiddleTruncation || mode == LineBreakMode::Clip;
        if (truncating) {
            // The last line takes as much of the remaining text as fits.
            std::vector<std::string> rest = wrapped[allowed - 1];
            for (std::size_t l = allowed; l < wrapped.size(); ++l) {
                rest.push_back(" ");
                rest.insert(rest.end(), wrapped[l].begin(), wrapped[l].end());
            }
            // Clip keeps no room for an ellipsis. The other truncating modes, head and middle
            // included, keep one character of room and put the ellipsis at the end.
            std::size_t extra = mode == LineBreakMode::Clip ? 0 : 1;
            std::size_t keep = rest.size();
            while (keep > 0 && !fits(keep + extra, font, maxWidth)) --keep;
            std::vector<std::string> last(rest.begin(), rest.begin() + keep);
            if (extra) {
                while (!last.empty() && last.back() == " ") last.pop_back();
                last.push_back(kEllipsis);
            }
            wrapped.resize(allowed);
            wrapped.back() = last;
        } else {
            wrapped.resize(allowed);
        }
    }

    double widest = 0;
    for (auto& l : wrapped) {
        // Spaces at the end of a wrapped line take no room.
        std::size_t n = l.size();
        while (n > 0 && l[n - 1] == " " && wrapped.size() > 1) --n;
        double w = widthOf(n, font);
        out.lines.push_back(joinedCodePoints(l, 0, n));
        out.lineWidths.push_back(w);
        widest = std::max(widest, w);
    }
    // The height counts every kept line, empty ones included.
    out.size = Size{widest, wrapped.size() * font.lineHeight()};
    return out;
}

}  // namespace platform
