// Fuzzes what a peer sends: the response parser (fed in two pieces, then closed), and the
// readers of the response's Set-Cookie fields and authentication challenges.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target http_response_fuzz
//   build/fuzz/fuzz/net/http_response_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "platform/net/detail/http_response_parser.h"
#include "platform/net/http_authentication.h"
#include "platform/net/http_cookie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::size_t bodyBytes = 0;
    auto body = [&](const std::uint8_t*, std::size_t n) { bodyBytes += n; };
    platform::net_detail::HTTPResponseParser parser(size > 0 && bytes[0] & 1);
    std::size_t half = size / 2;
    std::size_t used = parser.feed(bytes, half, body);
    if (used == half) parser.feed(bytes + half, size - half, body);
    parser.endOfInput();

    if (parser.hasHeader()) {
        const platform::HTTPMessage& header = *parser.header();
        static const auto url = *platform::URL::URLWithString("http://www.example.com/a/b");
        platform::HTTPCookie::cookiesWithResponseHeaderFields(header.headerFields(), url);
        if (auto auth = platform::HTTPAuthentication::createFromResponse(header)) {
            auto request = platform::HTTPMessage::createRequest("GET", url);
            auth->applyCredentials(request, "user", "password", "", nullptr);
            auth->updateFromChallengeResponse(header);
        }
    }
    return 0;
}
