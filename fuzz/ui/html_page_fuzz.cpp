// Fuzzes what a web view does with a page from outside: parses arbitrary bytes as a page
// (with and without a declared encoding, picked by the first byte), asks it everything the
// web view asks (title, text, links, forms, base, scripts), then runs the page's scripts
// in its DOM with the time budget and heap cap on, raises its load, evaluates the input
// itself as a script, sets it as an element's inner HTML, has every element's content
// rewritten and elements moved, fires the timers the page set on the manual clock (a page
// whose timers keep running out of time, or take more than their share of the thread, must
// lose them, so each input ends) and raises its unload.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target html_page_fuzz
//   build/fuzz/fuzz/ui/html_page_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/foundation/clock.h"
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
        try { e.appendChild(all[(i * 7) % all.length]); } catch (error) {}
        try { e.insertBefore(document.createTextNode(e.id), e.getElementsByTagName('*')[0] || null); } catch (error) {}
        if (i % 5 == 4) try { all[i - 1].removeChild(e); } catch (error) {}
    }
    document.title = document.body ? document.body.textContent.slice(0, 32) : 'none';
    String(location) + navigator.userAgent + all.length;
)";

// The view around the page: it answers and ignores what the page asks.
class QuietHost : public platform::PageDOMHost {
public:
    std::string pageAddress() override { return "http://example.com/page.html"; }
    void pageAsksToNavigate(const std::string&) override {}
    void pageAlert(const std::string&) override {}
    void pageChanged() override {}
    platform::Point pageScrollOffset() override { return offset_; }
    void pageScrollTo(platform::Point offset) override { offset_ = offset; }

private:
    platform::Point offset_;
};

constexpr const char* kSetTimers = R"(
    var fired = 0;
    setTimeout(function () { fired++; document.title = String(fired); }, 0);
    setInterval(function () { fired++; }, 5);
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
    limits.accountSecondsPerSecond = 0.05;
    limits.accountSeconds = 0.2;
    static platform::testing::ManualClock clock;
    auto host = std::make_shared<QuietHost>();
    auto dom = platform::PageDOM::create(page, host, limits);
    dom->run(kSetTimers, "timers");
    for (const auto& script : page.scripts())
        if (!script.src) dom->run(script.text, "inline script");
    while (dom->loadStep()) {
    }
    dom->evaluate(bytes);
    dom->evaluate("document.body && (document.body.innerHTML = " + literal(bytes.substr(0, 4096)) + ")");
    dom->evaluate(kRewriteEveryElement);
    for (int i = 0; i < 4; ++i) clock.advance(0.025);
    page.text();
    page.links();
    while (dom->unloadStep()) {
    }
    dom->close();
    return 0;
}
