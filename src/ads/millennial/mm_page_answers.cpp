/*
 * Turns the text a page returns into booleans, numbers, colours, pairs and URLs. The scalar
 * readers go through the platform's string value conversions, and readPageColor and readPagePair
 * build on readPageNumber, so every number format follows one rule. A colour that cannot be read
 * falls back to black instead of failing, while the URL reader reports failure as nullopt.
 */
#include "src/ads/millennial/mm_page_answers.h"

#include <cctype>
#include <vector>

#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "platform/foundation/value.h"

namespace millennial {

bool readPageBoolean(std::string_view answer) { return platform::Value(std::string(answer)).boolValue(); }

double readPageNumber(std::string_view answer) { return platform::Value(std::string(answer)).doubleValue(); }

int readPageInteger(std::string_view answer) { return platform::Value(std::string(answer)).intValue(); }

namespace {

// Returns nullopt so that readPageColor falls through to black. Traced: "#ff8000" is trimmed and
// uppercased to "#FF8000", loses its "#" to become "FF8000", and folds to 0xFF8000, giving red 1,
// green 128/255 (about 0.5) and blue 0.
std::optional<platform::Color> hexColor(std::string_view answer) {
    std::string text = platform::uppercase(platform::trimWhitespaceAndNewlines(answer));
    if (text.size() > 5 && text.front() == '#') text.erase(0, 1);
    if (text.size() != 6) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
    }
    return platform::Color::colorWithRedGreenBlueAlpha(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                                                       (value & 0xFF) / 255.0, 1.0);
}

}  // namespace

platform::Color readPageColor(std::string_view answer) {
    std::vector<std::string> parts = platform::split(answer, ",");
    // Three or four parts always choose the component form, even when they are not numbers; each
    // part that does not read reads 0 through readPageNumber.
    if (parts.size() == 4 || parts.size() == 3) {
        double alpha = parts.size() == 4 ? readPageNumber(parts[3]) : 1.0;
        return platform::Color::colorWithRedGreenBlueAlpha(readPageNumber(parts[0]), readPageNumber(parts[1]),
                                                           readPageNumber(parts[2]), alpha);
    }
    // A single part that is not valid hex falls through to black, the same as two parts or five.
    if (parts.size() == 1)
        if (auto color = hexColor(parts[0])) return *color;
    return platform::Color::blackColor();
}

std::pair<double, double> readPagePair(std::string_view answer) {
    std::vector<std::string> parts = platform::split(answer, ",");
    // A one-part answer has no second number: it reads 0 instead of reading past the parts.
    return {readPageNumber(parts[0]), parts.size() > 1 ? readPageNumber(parts[1]) : 0.0};
}

std::optional<platform::URL> readPageURL(std::string_view answer) {
    if (answer.empty()) return std::nullopt;
    // Escaping comes before parsing, so an answer holding spaces can still form a URL.
    auto escaped = platform::stringByAddingPercentEscapesUsingEncoding(answer, platform::StringEncoding::UTF8);
    if (!escaped) return std::nullopt;
    return platform::URL::URLWithString(*escaped);
}

}  // namespace millennial
