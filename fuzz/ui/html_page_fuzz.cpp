// Fuzzes the web view's page model: parses arbitrary bytes as a page (with and without a
// declared encoding, picked by the first byte) and asks it everything the web view asks:
// title, text, links, forms, base, and the scripts it answers, with ids taken from the input.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target html_page_fuzz
//   build/fuzz/fuzz/ui/html_page_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/html_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* encodings[] = {"UTF-8", "", "ISO-8859-1", "UTF-16"};
    auto page = platform::HTMLPage::parse(bytes, encodings[data[0] % 4]);
    page.title();
    page.text();
    page.baseHref();
    page.formWithId("");
    for (const auto& link : page.links()) {
        page.innerHTMLOfElementWithId(link.text);
        page.formWithId(link.href);
    }
    page.answerScript(bytes);
    std::string id(bytes.substr(0, 16));
    page.answerScript("document.getElementById('" + id + "').innerHTML");
    return 0;
}
