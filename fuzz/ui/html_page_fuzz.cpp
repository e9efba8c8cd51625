// Fuzzes what a web view does with a page from outside: parses arbitrary bytes as a page
// (with and without a declared encoding, picked by the first byte), asks it everything the
// web view asks (title, text, links, forms, base, scripts), then runs the page's scripts
// in its DOM with the time budget and heap cap on, evaluates the input itself as a script,
// sets it as an element's inner HTML, and has every element's content rewritten.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target html_page_fuzz
//   build/fuzz/fuzz/ui/html_page_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/foundation/log.h"
#include "platform/ui/html_page.h"
#include "platform/ui/page_dom.h"

namespace {

// `bytes` as a JavaScript string literal.
std::string literal(std::string_view bytes) {
    std::string out = "'";
    for (unsigned char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        out += escaped;
    }
    return out + "'";
}

constexpr const char* kRewriteEveryElement = R"(
    var all = document.getElementsByTagName('*');
    for (var i = 0; i < all.length && i < 64; i++) {
        var e = all[i];
        e.style.display = e.getAttribute('id') ? 'block' : 'none';
        e.setAttribute('data-seen', e.tagName + e.innerText.length);
        e.innerHTML = e.innerHTML;
    }
    document.title = document.body ? document.body.textContent.slice(0, 32) : 'none';
    String(location) + navigator.userAgent + all.length;
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (platform::setLogToStderr(false), true);  // script errors are expected
    (void)quiet;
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

    platform::ScriptLimits limits;
    limits.cpuSeconds = 0.05;
    limits.heapBytes = std::size_t(8) << 20;
    auto dom = platform::PageDOM::create(page, std::weak_ptr<platform::PageDOMHost>(), limits);
    for (const auto& script : page.scripts())
        if (!script.src) dom->run(script.text, "inline script");
    dom->evaluate(bytes);
    dom->evaluate("document.body && (document.body.innerHTML = " + literal(bytes.substr(0, 4096)) + ")");
    dom->evaluate(kRewriteEveryElement);
    page.text();
    page.links();
    dom->close();
    return 0;
}
