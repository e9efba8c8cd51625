// Fuzzes the XML name census against what libxml2 itself keeps: for any bytes, the strings
// libxml2's dictionary gains while the document model or the event parser reads them never
// pass what the census counted (plus the few libxml2 keeps of its own), so no reading hides
// names from the bound on them. The first byte is the limit the census stops past (255: no
// limit), so its stop is fuzzed too: it answers more than the limit exactly when the whole
// count is more, and the whole count when that is within the limit. Also the census ends, on any bytes, and
// never counts past the most a document of its size can count (xmlNameCensusCanPass). The
// census outside tags is held alike to what the document model's lenient reading keeps
// between the elements it reports (beyond the names of the tags and end tags there).
//   cmake --preset fuzz && cmake --build --preset fuzz --target xml_name_census_fuzz
//   scripts/fuzz xml_name_census_fuzz 60
#include <libxml/parser.h>

#include <algorithm>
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
constexpr std::size_t kNoLimit = std::size_t(1) << 40;

void quiet(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, quiet);
        return true;
    }();
    (void)ready;
    if (size < 2 || size > (1 << 16)) return 0;
    const std::size_t limit = data[0] == 0xFF ? kNoLimit : data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t whole = platform::xmlNameCensus(text, kNoLimit);
    // It counted more than whole - 1: the bound of its size must allow that.
    if (whole > 0 && !platform::xmlNameCensusCanPass(text.size(), whole - 1)) std::abort();
    // Stopped, the census's answer is only more than the limit (the names cut short by the
    // stop count too); else it is the whole count.
    const std::size_t counted = platform::xmlNameCensus(text, limit);
    if ((counted > limit) != (whole > limit) || (whole <= limit && counted != whole)) std::abort();
    constexpr int kQuiet = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;
    static const xmlSAXHandler events = testsupport::eventParserEvents();
    std::size_t kept = std::max({testsupport::namesKept(text, kQuiet | XML_PARSE_RECOVER | XML_PARSE_NODICT, nullptr),
                                 testsupport::namesKept(text, kQuiet | XML_PARSE_NODICT, nullptr),
                                 testsupport::namesKept(text, kQuiet | XML_PARSE_NOENT, &events)});
    if (kept > whole + kLibxml2sOwnNames) std::abort();
    // Outside tags: the same stop, and never fewer than what the document model's reading
    // keeps that no element report shows.
    const std::size_t outside = platform::xmlNameCensusOutsideTags(text, kNoLimit);
    const std::size_t outsideCounted = platform::xmlNameCensusOutsideTags(text, limit);
    if ((outsideCounted > limit) != (outside > limit) ||
        (outside <= limit && outsideCounted != outside))
        std::abort();
    // (A strict read stops reporting at its first error and reads on, so it takes the whole
    // census.)
    if (testsupport::namesKeptUnreported(text, kQuiet | XML_PARSE_RECOVER | XML_PARSE_NODICT) >
        outside + kLibxml2sOwnNames)
        std::abort();
    return 0;
}
