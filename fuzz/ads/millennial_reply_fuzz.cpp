// What a Millennial ad server and its pages hand the client: reply header fields and the
// page functions' answers (colours, pairs, numbers, booleans, URLs), plus the escaping of
// values into the request. The first byte picks the reader; the rest is the input.
// Checked besides "no crash": an escaped query component never carries a character that
// would end or add a parameter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "src/ads/millennial/mm_page_answers.h"
#include "src/ads/millennial/mm_reply_header.h"
#include "src/ads/millennial/mm_request_url.h"

namespace {

// "Name: value" lines.
std::vector<std::pair<std::string, std::string>> headerFields(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) fields.emplace_back(line.substr(0, colon), line.substr(colon + 1));
        start = end + 1;
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: {
        MMReplyHeaderReading reading = readMillennialReplyHeader(headerFields(text));
        if (reading.refreshSeconds && *reading.refreshSeconds <= 0) std::abort();
        break;
    }
    case 1:
        (void)millennial::readPageColor(text);
        (void)millennial::readPagePair(text);
        break;
    case 2:
        (void)millennial::readPageBoolean(text);
        (void)millennial::readPageNumber(text);
        (void)millennial::readPageInteger(text);
        (void)millennial::readPageURL(text);
        break;
    default: {
        std::string escaped = escapeMillennialQueryComponent(text);
        if (escaped.find_first_of("&=#+? ") != std::string::npos) std::abort();
        MMRequestParameters p;
        p.apid = text;
        (void)buildMillennialRequestURL("http://127.0.0.1", p);
        break;
    }
    }
    return 0;
}
