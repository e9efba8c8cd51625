#include "src/share/oauth/oa_mutable_url_request.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/random.h"
#include "platform/foundation/url_escape.h"

namespace {

constexpr double kTimeoutSeconds = 10;

std::shared_ptr<OAToken> orEmpty(std::shared_ptr<OAToken> token) {
    return token ? std::move(token) : std::make_shared<OAToken>();
}

std::shared_ptr<OASignatureProviding> orHMAC(std::shared_ptr<OASignatureProviding> provider) {
    return provider ? std::move(provider) : std::make_shared<OAHMAC_SHA1SignatureProvider>();
}

// The whole count of seconds: no 2038 cut-off.
std::string currentTimestamp() {
    return std::to_string(static_cast<long long>(std::floor(platform::Clock::now())));
}

// "&"-separated pieces, each split at its first "=" (a piece without one has the value "").
std::vector<OARequestParameter> readPairs(std::string_view text) {
    std::vector<OARequestParameter> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        std::size_t equals = piece.find('=');
        std::string_view name = piece.substr(0, equals);
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = piece.substr(equals + 1);
            value = value.substr(0, value.find('='));  // up to a second "="
        }
        result.emplace_back(OAMutableURLRequest::URLEncodedString(name), OAMutableURLRequest::URLEncodedString(value));
        start = end + 1;
    }
    return result;
}

}  // namespace

OAMutableURLRequest::OAMutableURLRequest(platform::URL url, std::shared_ptr<OAConsumer> consumer,
                                         std::shared_ptr<OAToken> token, std::optional<std::string> realm,
                                         std::shared_ptr<OASignatureProviding> signatureProvider)
    : OAMutableURLRequest(std::move(url), std::move(consumer), std::move(token), std::move(realm),
                          std::move(signatureProvider), platform::uuidString(), currentTimestamp()) {}

OAMutableURLRequest::OAMutableURLRequest(platform::URL url, std::shared_ptr<OAConsumer> consumer,
                                         std::shared_ptr<OAToken> token, std::optional<std::string> realm,
                                         std::shared_ptr<OASignatureProviding> signatureProvider, std::string nonce,
                                         std::string timestamp)
    : platform::URLRequest(std::move(url), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                           kTimeoutSeconds),
      consumer_(consumer ? std::move(consumer) : std::make_shared<OAConsumer>("", "")),
      token_(orEmpty(std::move(token))),
      realm_(realm.value_or("")),
      signatureProvider_(orHMAC(std::move(signatureProvider))),
      nonce_(std::move(nonce)),
      timestamp_(std::move(timestamp)) {}

std::string OAMutableURLRequest::URLEncodedString(std::string_view text) {
    // Text with a stray "%" cannot be unescaped; it is then escaped as it stands.
    std::string plain = platform::stringByReplacingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8)
                            .value_or(std::string(text));
    return percentEscapedOnce(plain);
}

std::string OAMutableURLRequest::URLStringWithoutQueryFromURL(const platform::URL& url) {
    const std::string& text = url.absoluteString();
    return text.substr(0, text.find('?'));
}

bool OAMutableURLRequest::parametersInQuery() const {
    return httpMethod() == "GET" || httpMethod() == "DELETE";
}

std::optional<std::vector<OARequestParameter>> OAMutableURLRequest::parameters() const {
    std::string source;
    if (parametersInQuery()) {
        source = url().query().value_or("");
    } else {
        // Read as ASCII: a byte beyond it cannot be part of a form body and reads as "?".
        for (std::uint8_t byte : httpBody()) source += byte < 0x80 ? char(byte) : '?';
    }
    if (source.empty()) return std::nullopt;
    return readPairs(source);
}

void OAMutableURLRequest::setParameters(const std::vector<OARequestParameter>& parameters) {
    std::string joined;
    for (const OARequestParameter& parameter : parameters) {
        if (!joined.empty()) joined += '&';
        joined += parameter.URLEncodedNameValuePair();
    }
    if (parametersInQuery()) {
        if (auto next = platform::URL::URLWithString(URLStringWithoutQueryFromURL(url()) + "?" + joined))
            setURL(std::move(*next));
        return;
    }
    platform::Data body(joined.begin(), joined.end());
    setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    setHTTPBody(std::move(body));
}

std::string OAMutableURLRequest::_signatureBaseString() const {
    // Every pair escaped exactly once: the oauth values as they are, the request's own
    // pairs as read back (already escaped once, as on the wire). The joined pairs and the
    // URL are then escaped once more, never unescaped first: an escape in a value (a "%26"
    // that is not a "&") stays apart from the character it stands for.
    std::vector<std::string> pairs = {
        OARequestParameter("oauth_consumer_key", consumer_->key()).URLEncodedNameValuePair(),
        OARequestParameter("oauth_signature_method", signatureProvider_->name()).URLEncodedNameValuePair(),
        OARequestParameter("oauth_timestamp", timestamp_).URLEncodedNameValuePair(),
        OARequestParameter("oauth_nonce", nonce_).URLEncodedNameValuePair(),
        OARequestParameter("oauth_version", "1.0").URLEncodedNameValuePair(),
    };
    if (!token_->key().empty()) pairs.push_back(OARequestParameter("oauth_token", token_->key()).URLEncodedNameValuePair());
    if (!token_->pin().empty())
        pairs.push_back(OARequestParameter("oauth_verifier", token_->pin()).URLEncodedNameValuePair());
    if (auto parameters = this->parameters())
        for (const OARequestParameter& parameter : *parameters) pairs.push_back(parameter.name() + "=" + parameter.value());
    // Whole pair strings in byte order, so "a1=x" comes before "a=y".
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const std::string& pair : pairs) {
        if (!joined.empty()) joined += '&';
        joined += pair;
    }
    return httpMethod() + "&" + percentEscapedOnce(URLStringWithoutQueryFromURL(url())) + "&" + percentEscapedOnce(joined);
}

void OAMutableURLRequest::prepare() {
    // The key is made of the escaped secrets: "t%26s" and "t&s" are two secrets.
    std::string secret = percentEscapedOnce(consumer_->secret()) + "&" + percentEscapedOnce(token_->secret());
    signature_ = signatureProvider_->signClearTextWithSecret(_signatureBaseString(), secret);
    // Each value goes in the header escaped once, as it was signed, so the provider reads
    // back what was signed; a quote in a value cannot end its clause.
    auto clause = [](const char* name, std::string_view value) {
        return std::string(name) + "=\"" + percentEscapedOnce(value) + "\"";
    };
    std::string header = "OAuth " + clause("realm", realm_) + ", " + clause("oauth_consumer_key", consumer_->key()) + ", ";
    if (!token_->key().empty()) header += clause("oauth_token", token_->key()) + ", ";
    header += clause("oauth_signature_method", signatureProvider_->name()) + ", " + clause("oauth_signature", signature_) +
              ", " + clause("oauth_timestamp", timestamp_) + ", " + clause("oauth_nonce", nonce_) + ", " +
              clause("oauth_version", "1.0");
    if (!token_->pin().empty()) header += ", " + clause("oauth_verifier", token_->pin());
    setValueForHTTPHeaderField(header, "Authorization");
}
