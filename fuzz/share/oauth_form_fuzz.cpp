// Fuzzes the OAuth form readers: a token from a reply body, and a request's parameters
// read back from its query (GET) and its body (POST), then signed.
//   cmake --preset fuzz && cmake --build build/fuzz --target oauth_form_fuzz
//   build/fuzz/fuzz/share/oauth_form_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/share/oauth/oa_mutable_url_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    OAToken token = OAToken::initWithHTTPResponseBody(text);

    auto consumer = std::make_shared<OAConsumer>("key", "secret");
    auto shared = std::make_shared<OAToken>(token);
    OAMutableURLRequest post(*platform::URL::URLWithString("http://127.0.0.1/p"), consumer, shared, std::nullopt,
                             nullptr, "nonce", "1");
    post.setHTTPMethod("POST");
    post.setHTTPBody(platform::Data(bytes, bytes + size));
    if (auto parameters = post.parameters()) post.setParameters(*parameters);
    post.prepare();

    if (auto url = platform::URL::URLWithString("http://127.0.0.1/p?" + std::string(text))) {
        OAMutableURLRequest get(*url, consumer, shared, std::string(text), nullptr, "nonce", "1");
        get.parameters();
        get.prepare();
    }
    OAMutableURLRequest::URLEncodedString(text);
    return 0;
}
