// Fuzzes the page parse read a slice at a time against libxml2's own read of the whole text
// with the same options: for any bytes, given as a page is (with or without a named
// encoding, and made into the UTF-8 the parse reads), and any slice size, the two trees are
// the same node for node, and a parse refused for a crowded tag is of text that holds one.
// The first byte picks the slice size (each size to 64 bytes, 4 KB or the app's own), the
// second the encoding named.
//   cmake --preset fuzz && cmake --build --preset fuzz --target html_parse_in_slices_fuzz
//   scripts/fuzz html_parse_in_slices_fuzz 60
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/ui/html_parse_in_slices.h"
#include "platform/ui/html_parser_input.h"
#include "tests/support/html_sliced_parse_check.h"

namespace {

void quiet(void*, const char*, ...) {}

std::size_t sliceSize(std::uint8_t pick) {
    pick %= 66;
    if (pick < 64) return std::size_t(pick) + 1;
    return pick == 64 ? 4096 : platform::html::kParseSliceBytes;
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
    std::string_view page(reinterpret_cast<const char*>(data) + 2, size - 2);
    platform::html::ParserInput input = platform::html::parserInputFor(page, encodings[data[1] % 4]);
    std::string_view utf8 = input.bytes(page);
    testsupport::WholeParse whole(utf8);
    if (auto fault = testsupport::slicedParseFault(utf8, whole, sliceSize(data[0]))) {
        std::fprintf(stderr, "slices of %zu: %s\n", sliceSize(data[0]), fault->c_str());
        std::abort();
    }
    return 0;
}
