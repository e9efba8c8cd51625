// Fuzzes the OAuth form readers and writer: a token from a reply body (decoded, bounded); a request's
// parameters read back from its query (GET) and its body (POST), then signed; and
// parameters set on a GET and a POST, which must read back (unescaped) as the very pairs
// that were set, none cut, split or joined.
//   cmake --preset fuzz && cmake --build build/fuzz --target oauth_form_fuzz
//   build/fuzz/fuzz/share/oauth_form_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "src/share/oauth/oa_mutable_url_request.h"

namespace {

std::shared_ptr<OAConsumer> consumer() { return std::make_shared<OAConsumer>("key", "secret"); }

// The input's lines, taken as name, value, name, value...: parameters hold UTF-8 text.
std::vector<OARequestParameter> parametersFrom(std::string_view text) {
    std::vector<OARequestParameter> parameters;
    if (!platform::isValidUTF8(text)) return parameters;
    std::vector<std::string> lines = platform::split(text, "\n");
    for (std::size_t i = 0; i + 1 < lines.size() && parameters.size() < 64; i += 2)
        parameters.emplace_back(lines[i], lines[i + 1]);
    return parameters;
}

void checkReadBack(const char* method, const std::vector<OARequestParameter>& set) {
    OAMutableURLRequest request(*platform::URL::URLWithString("http://127.0.0.1/p"), consumer(), nullptr, std::nullopt,
                                nullptr, "nonce", "1");
    request.setHTTPMethod(method);
    request.setParameters(set);
    auto read = request.parameters();
    if (set.empty()) {
        if (read) std::abort();
        return;
    }
    if (!read || read->size() != set.size()) std::abort();
    auto unescaped = [](const std::string& text) {
        return platform::stringByReplacingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8);
    };
    for (std::size_t i = 0; i < set.size(); ++i)
        if (unescaped((*read)[i].name()) != set[i].name() || unescaped((*read)[i].value()) != set[i].value())
            std::abort();
    request.prepare();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    OAToken token = OAToken::initWithHTTPResponseBody(text);
    // A reply's values are decoded text no longer than any token.
    for (const std::string* value : {&token.key(), &token.secret(), &token.pin()})
        if (value->size() > OAToken::kLongestValue || !platform::isValidUTF8(*value)) std::abort();

    auto shared = std::make_shared<OAToken>(token);
    OAMutableURLRequest post(*platform::URL::URLWithString("http://127.0.0.1/p"), consumer(), shared, std::nullopt,
                             nullptr, "nonce", "1");
    post.setHTTPMethod("POST");
    post.setHTTPBody(platform::Data(bytes, bytes + size));
    if (auto parameters = post.parameters()) post.setParameters(*parameters);
    post.prepare();

    if (auto url = platform::URL::URLWithString("http://127.0.0.1/p?" + std::string(text))) {
        OAMutableURLRequest get(*url, consumer(), shared, std::string(text), nullptr, "nonce", "1");
        get.parameters();
        get.prepare();
    }
    OAMutableURLRequest::URLEncodedString(text);

    std::vector<OARequestParameter> set = parametersFrom(text);
    checkReadBack("GET", set);
    checkReadBack("POST", set);
    return 0;
}
