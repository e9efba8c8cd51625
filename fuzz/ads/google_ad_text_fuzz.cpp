// What an ad page and an ad server hand the Google ad library as text to take apart:
// "callback" links (method and parameters) and ad documents with their "style" render
// parameter (the DoubleClick body fix). The first byte picks the reader; for the body fix
// the text up to the first NUL is the style, the rest the document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/url.h"
#include "src/ads/google/gad_callback_link.h"
#include "src/ads/google/gad_double_click_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        std::size_t split = text.find('\0');
        std::string style = split == std::string::npos ? std::string() : text.substr(0, split);
        std::string html = split == std::string::npos ? text : text.substr(split + 1);
        std::string fixed = fixDoubleClickBody(html, style);
        if (fixed.size() < html.size()) __builtin_trap();
        return 0;
    }
    auto url = platform::URL::URLWithString("callback:" + text);
    if (!url) return 0;
    if (auto call = decodeCallbackLink(*url)) {
        if (call->method.find('/') != std::string::npos || !call->params.isDictionary()) __builtin_trap();
    }
    return 0;
}
