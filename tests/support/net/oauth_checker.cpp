/*
 * Checks OAuth 1.0 signatures on requests reaching a loopback server. verify gets the
 * Authorization header's parameters through authorizationParameters and copies the consumer and
 * token secrets registered with addConsumer and addToken under the mutex. It then compares the
 * header's signature with one recomputed over baseString, which merges header, query and form
 * pairs through addForm, encode and decode. protect wraps a route so that only requests verify
 * accepts reach it; the others get 401. The secret maps are the only shared state.
 */
#include "tests/support/net/oauth_checker.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/foundation/ascii.h"

namespace testsupport {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits form-encoded text on '&' and appends each name/value pair, both decoded with '+' as a
// space. Empty pieces are skipped, and a piece without '=' gets an empty value, so "a=1&&flag"
// yields (a, 1) and (flag, "").
void addForm(std::string_view text, Pairs& out) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            std::size_t eq = piece.find('=');
            std::string name = OAuthChecker::decode(piece.substr(0, eq), true);
            std::string value = eq == std::string_view::npos ? "" : OAuthChecker::decode(piece.substr(eq + 1), true);
            out.emplace_back(std::move(name), std::move(value));
        }
        start = end + 1;
    }
}

// EVP_EncodeBlock writes four characters per three bytes plus a terminating NUL, hence the extra
// byte. It returns the length without the NUL, which the resize keeps. A 20-byte SHA-1 digest
// gives 28 characters.
std::string base64(const unsigned char* bytes, std::size_t length) {
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, int(length));
    out.resize(std::size_t(n));
    return out;
}

}  // namespace

// Every byte outside letters, digits and "-._~" becomes uppercase %XX, so a space becomes "%20"
// and the UTF-8 bytes C3 A9 become "%C3%A9".
std::string OAuthChecker::encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A '%' not followed by two hex digits is kept as it is. Header values are decoded with
// plusIsSpace false, so a '+' there stays a '+'.
std::string OAuthChecker::decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

void OAuthChecker::addConsumer(std::string key, std::string secret) {
    std::lock_guard lock(mutex_);
    consumers_[std::move(key)] = std::move(secret);
}

void OAuthChecker::addToken(std::string key, std::string secret) {
    std::lock_guard lock(mutex_);
    tokens_[std::move(key)] = std::move(secret);
}

// The "OAuth " prefix is matched case-sensitively. A quoted value runs to the next quote, an
// unquoted one to the next comma, and every value is percent-decoded. A later duplicate name
// replaces the earlier one, and an unterminated quote ends parsing with what was read so far. For
// 'OAuth realm="x", oauth_nonce="a%20b"' the map is {oauth_nonce: "a b", realm: "x"}.
std::map<std::string, std::string> OAuthChecker::authorizationParameters(const HTTPServerRequest& request) {
    std::map<std::string, std::string> result;
    auto header = request.header("Authorization");
    if (!header || header->rfind("OAuth ", 0) != 0) return result;
    std::string_view rest = std::string_view(*header).substr(6);
    while (!rest.empty()) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == ',')) rest.remove_prefix(1);
        std::size_t eq = rest.find('=');
        if (eq == std::string_view::npos) break;
        std::string name(rest.substr(0, eq));
        rest.remove_prefix(eq + 1);
        std::string value;
        if (!rest.empty() && rest.front() == '"') {
            std::size_t close = rest.find('"', 1);
            if (close == std::string_view::npos) break;
            value = std::string(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
        } else {
            std::size_t comma = rest.find(',');
            value = std::string(rest.substr(0, comma));
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma);
        }
        result[name] = decode(value, false);
    }
    return result;
}

std::string OAuthChecker::baseString(const HTTPServerRequest& request) {
    Pairs pairs;
    // The realm and the signature itself are left out of what is signed. Query pairs always go in;
    // body pairs go in only when the content type starts with the form type, compared
    // case-insensitively, so a charset parameter after it is allowed.
    for (const auto& [name, value] : authorizationParameters(request))
        if (name != "realm" && name != "oauth_signature") pairs.emplace_back(name, value);
    addForm(request.query, pairs);
    auto type = request.header("Content-Type");
    if (type && platform::asciiLowercase(*type).rfind("application/x-www-form-urlencoded", 0) == 0) addForm(request.body, pairs);
    Pairs encoded;
    for (const auto& [name, value] : pairs) encoded.emplace_back(encode(name), encode(value));
    // Pairs sort by encoded name, then by encoded value for repeated names.
    std::sort(encoded.begin(), encoded.end());
    std::string normalized;
    for (const auto& [name, value] : encoded) {
        if (!normalized.empty()) normalized += '&';
        normalized += name + "=" + value;
    }
    std::string scheme = request.secure ? "https" : "http";
    std::string host = platform::asciiLowercase(request.header("Host").value_or(""));
    std::string defaultPort = request.secure ? ":443" : ":80";
    // "Example.com:80" over plain HTTP signs as "example.com", while ":8080" stays. The size check
    // leaves a bare ":80" untouched.
    if (host.size() > defaultPort.size() && host.compare(host.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0)
        host.resize(host.size() - defaultPort.size());
    std::string url = scheme + "://" + host + request.path;
    // The method goes in as received. The joined pairs are encoded a second time, so the '=' and
    // '&' inside them become %3D and %26.
    return request.method + "&" + encode(url) + "&" + encode(normalized);
}

std::optional<std::string> OAuthChecker::verify(const HTTPServerRequest& request) const {
    auto params = authorizationParameters(request);
    if (params.empty()) return "no OAuth Authorization header";
    if (params["oauth_version"] != "" && params["oauth_version"] != "1.0") return "wrong oauth_version";
    std::string consumerSecret, tokenSecret;
    {
        std::lock_guard lock(mutex_);
        auto consumer = consumers_.find(params["oauth_consumer_key"]);
        if (consumer == consumers_.end()) return "unknown consumer";
        consumerSecret = consumer->second;
        if (params.count("oauth_token")) {
            auto token = tokens_.find(params["oauth_token"]);
            if (token == tokens_.end()) return "unknown token";
            tokenSecret = token->second;
        }
    }
    std::string key = encode(consumerSecret) + "&" + encode(tokenSecret);
    std::string expected;
    const std::string& method = params["oauth_signature_method"];
    // With PLAINTEXT the expected signature is the key itself, "secret&token-secret" for the
    // registered example.
    if (method == "PLAINTEXT") {
        expected = key;
    } else if (method == "HMAC-SHA1") {
        std::string text = baseString(request);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
             digest, &length);
        expected = base64(digest, length);
    } else {
        return "unsupported signature method " + method;
    }
    // The reason carries the recomputed base string, so a failing test shows what the checker
    // signed.
    if (params["oauth_signature"] != expected) return "signature mismatch for " + baseString(request);
    return std::nullopt;
}

// The returned route keeps a pointer to this checker, so the checker must outlive it.
HTTPRoute OAuthChecker::protect(HTTPRoute route) const {
    return [this, route = std::move(route)](const HTTPServerRequest& request) {
        if (auto problem = verify(request)) return HTTPServerResponse::text(401, *problem);
        return route(request);
    };
}

}  // namespace testsupport
