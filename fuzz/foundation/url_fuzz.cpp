// Feeds arbitrary text to the URL parser, to relative resolution and to the percent-escape
// and HTTP-date readers: none may crash, and what parses must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/date_format.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_escape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    static const URL base = *URL::URLWithString("http://user:pw@a/b/c/d;p?q#f");
    if (auto url = URL::URLWithString(text)) {
        (void)url->scheme(), (void)url->host(), (void)url->port(), (void)url->user(), (void)url->password();
        (void)url->path(), (void)url->parameterString(), (void)url->query(), (void)url->fragment();
        (void)url->resourceSpecifier(), (void)url->pathExtension(), (void)url->description();
        // What parses alone also parses relative to a base, and escaping a component keeps it a URL.
        auto relative = URL::URLWithStringRelativeToURL(text, base);
        if (!relative) std::abort();
        (void)relative->absoluteString(), (void)relative->path();
        (void)url->URLByAppendingPathComponent(text).absoluteString();
    }
    for (StringEncoding e : {StringEncoding::UTF8, StringEncoding::ISOLatin1}) {
        if (auto plain = stringByReplacingPercentEscapesUsingEncoding(text, e)) {
            // Escaping what was unescaped must give text that unescapes back to it. (Not so in
            // encodings whose multi-byte characters hold ASCII bytes, which stay unescaped.)
            auto again = stringByAddingPercentEscapesUsingEncoding(*plain, e);
            if (again && stringByReplacingPercentEscapesUsingEncoding(*again, e) != plain) std::abort();
        }
    }
    (void)stringByReplacingPercentEscapesUsingEncoding(text, StringEncoding::ShiftJIS);
    (void)dateFromHTTPDateString(text);
    return 0;
}
