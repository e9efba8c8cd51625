// Fuzzes the tree a page shows against libxml2's own read of the whole text with the same
// options: for any bytes, given as a page is (with or without a named encoding, and made
// into the UTF-8 the read takes), placed after markup that ends near one of the places
// where libxml2's reads of a text in pieces end (4,000 and 8,000 bytes, a page of memory,
// 65,536), the page read as a web view reads it (on its own thread, looked at, then read
// whole) is the same node for node, and a page refused for a crowded tag is of text that
// holds one. The first byte picks the place and how far before it the bytes start, the
// second the encoding named.
//   cmake --preset fuzz && cmake --build --preset fuzz --target html_whole_read_fuzz
//   scripts/fuzz html_whole_read_fuzz 60
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/html_parser_input.h"
#include "tests/support/html_whole_read_check.h"

namespace {

void quiet(void*, const char*, ...) {}

// Markup that ends `before` bytes before one of the places the pick names, or none.
std::string leadFor(std::uint8_t pick) {
    const std::size_t places[] = {0, 4000, 8000, 4096, 65536};
    std::size_t place = places[pick % 5];
    std::size_t before = pick / 5 % 48;
    if (place == 0) return {};
    std::string lead = "<title>T</title><p>";
    lead.append(place - before - lead.size() - 4, 'x');
    return lead + "</p>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, quiet);
        return true;
    }();
    (void)ready;
    if (size < 2) return 0;
    const char* encodings[] = {"UTF-8", "", "ISO-8859-1", "UTF-16"};
    std::string_view given(reinterpret_cast<const char*>(data) + 2, size - 2);
    platform::html::ParserInput input = platform::html::parserInputFor(given, encodings[data[1] % 4]);
    std::string page = leadFor(data[0]) + std::string(input.bytes(given));
    if (auto fault = testsupport::shownTreeFault(page)) {
        std::fprintf(stderr, "lead %d: %s\n", int(data[0]), fault->c_str());
        std::abort();
    }
    return 0;
}
