/*
 * Reads rectangles and sizes from text by scanning numbers in order with strtod. Braces, commas
 * and blanks are skipped. The first other character that does not start a number ends the scan,
 * and every slot not yet filled stays 0.
 */
#include "platform/ui/geometry_text.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// Up to `count` numbers of a brace form, in order; the rest 0.
template <std::size_t count>
std::array<double, count> numbersOfBraceForm(std::string_view text) {
    std::array<double, count> numbers{};
    std::size_t found = 0;
    // strtod needs a NUL-terminated string, which a string_view does not promise, so the text is
    // copied first.
    const std::string buffer(text);
    const char* p = buffer.c_str();
    while (*p && found < count) {
        if (*p == '{' || *p == '}' || *p == ',' || *p == ' ' || *p == '\t' || *p == '\n') {
            ++p;
            continue;
        }
        char* end = nullptr;
        double value = std::strtod(p, &end);
        if (end == p) break;
        // An infinite or NaN value, which strtod accepts as "inf" or "nan", is stored as 0. A
        // short form such as "{{1, 2}, {3}}" reads as {1, 2, 3, 0}.
        numbers[found++] = std::isfinite(value) ? value : 0;
        p = end;
    }
    return numbers;
}

}  // namespace

Rect rectFromString(std::string_view text) {
    auto n = numbersOfBraceForm<4>(text);
    return Rect(n[0], n[1], n[2], n[3]);
}

Size sizeFromString(std::string_view text) {
    auto n = numbersOfBraceForm<2>(text);
    return Size{n[0], n[1]};
}

}  // namespace platform
