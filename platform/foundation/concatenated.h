// concatenated(): pieces of text appended one after another into one new string.
//
//   std::string s = platform::concatenated("{", num(x), ", ", num(y), "}");
//
// Use it where a chain would start with a literal ("{" + s + ...): GCC 12 at -O2 and above
// sees a possible overlap in the front insertion that "literal" + std::string makes, which
// cannot happen, and warns (-Wrestrict). Appending into one reserved string has no such
// insertion and allocates once.
//
// Thread-safe: pure.
#pragma once

#include <string>
#include <string_view>

namespace platform {

template <class... Pieces>
std::string concatenated(const Pieces&... pieces) {
    std::string out;
    out.reserve((std::string_view(pieces).size() + ... + 0));
    (out.append(std::string_view(pieces)), ...);
    return out;
}

}  // namespace platform
