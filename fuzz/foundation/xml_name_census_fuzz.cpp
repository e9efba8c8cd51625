// Fuzzes the XML name census against what libxml2 itself keeps: for any bytes, the strings
// libxml2's dictionary gains while the document model or the event parser reads them never
// pass what the census counted (plus the few libxml2 keeps of its own), so no reading hides
// names from the bound on them. Also the census ends, on any bytes.
//   cmake --preset fuzz && cmake --build --preset fuzz --target xml_name_census_fuzz
//   scripts/fuzz xml_name_census_fuzz 60
#include <libxml/parser.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/foundation/xml_name_census.h"
#include "tests/support/libxml2_names_kept.h"

namespace {

constexpr std::size_t kLibxml2sOwnNames = 8;

void quiet(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, quiet);
        return true;
    }();
    (void)ready;
    if (size == 0 || size > (1 << 16)) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t counted = platform::xmlNameCensus(text, std::size_t(1) << 40);
    constexpr int kQuiet = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;
    static const xmlSAXHandler events = testsupport::eventParserEvents();
    std::size_t kept = testsupport::namesKept(text, kQuiet | XML_PARSE_RECOVER | XML_PARSE_NODICT, nullptr);
    std::size_t strict = testsupport::namesKept(text, kQuiet | XML_PARSE_NODICT, nullptr);
    std::size_t substituted = testsupport::namesKept(text, kQuiet | XML_PARSE_NOENT, &events);
    if (kept > counted + kLibxml2sOwnNames || strict > counted + kLibxml2sOwnNames ||
        substituted > counted + kLibxml2sOwnNames)
        std::abort();
    return 0;
}
