/*
 * Parses authentication challenges from a 401 or 407 response, picks digest, then NTLM, then
 * basic, and builds the matching Authorization or Proxy-Authorization header. createFromResponse
 * parses the challenges and adopts one. applyCredentials writes the header and marks the object as
 * applied. updateFromChallengeResponse reads the next challenge and either continues (an NTLM
 * round or a stale digest nonce) or records the credentials as refused. State sits behind mutex_,
 * and once invalid_ is set, isValid and applyCredentials fail with it.
 */
#include "platform/net/http_authentication.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/foundation/ascii.h"
#include "platform/foundation/base64.h"
#include "platform/foundation/date.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/random.h"
#include "platform/net/detail/url_parts.h"
#include "platform/net/ntlm.h"
#include "platform/net/stream_errors.h"

namespace platform {
namespace {

// HTTP token characters, which make up scheme and parameter names.
bool isToken(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// token68 characters without '='; trailing '=' padding is consumed separately.
bool isToken68(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~+/").find(c) != std::string_view::npos;
}

// Lower-case hex of the digest: 32 characters for MD5, 64 for SHA-256.
std::string digestHex(const EVP_MD* md, const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr);
    static const char* hexDigits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hexDigits[digest[i] >> 4]);
        out.push_back(hexDigits[digest[i] & 15]);
    }
    return out;
}

// Escapes quotes and backslashes and drops CR and LF, so a value cannot end the header line.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '\r' || c == '\n') continue;
        out.push_back(c);
    }
    return out + "\"";
}

Error authError(long code, const std::string& description) {
    return Error::withDescription(kHTTPStreamErrorDomain, code, description);
}

}  // namespace

// Commas separate both challenges and parameters, so a challenge ends where a token is not
// followed by '='. Each header value is parsed on its own, and challenges are collected in order.
std::vector<HTTPAuthentication::Challenge> HTTPAuthentication::parseChallenges(const std::vector<std::string>& values) {
    std::vector<Challenge> out;
    for (const std::string& text : values) {
        std::size_t i = 0;
        auto skipSpace = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        };
        auto readToken = [&] {
            std::size_t start = i;
            while (i < text.size() && isToken(text[i])) ++i;
            return text.substr(start, i - start);
        };
        while (i < text.size()) {
            skipSpace();
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            std::string scheme = readToken();
            if (scheme.empty()) {
                ++i;  // stray character: skip it
                continue;
            }
            Challenge c;
            c.scheme = scheme;
            // A lone base64 value (token68) ends at the end of the field or a comma; a
            // name followed by "=" and a value is a parameter instead.
            skipSpace();
            std::size_t mark = i;
            while (i < text.size() && isToken68(text[i])) ++i;
            while (i < text.size() && text[i] == '=') ++i;
            std::size_t tokenEnd = i;
            skipSpace();
            // For "Negotiate abc==", the run "abc==" reaches the end and becomes the token. In
            // "Basic realm=x", the run "realm=" is followed by x, so the parser rewinds and reads
            // parameters.
            if (tokenEnd > mark && (i >= text.size() || text[i] == ',')) {
                c.token = text.substr(mark, tokenEnd - mark);
                out.push_back(std::move(c));
                continue;
            }
            i = mark;
            // Parameters: name=value pairs up to the next scheme.
            for (;;) {
                skipSpace();
                while (i < text.size() && (text[i] == ',' || text[i] == ' ' || text[i] == '\t')) ++i;
                std::size_t mark = i;
                std::string name = readToken();
                skipSpace();
                // In Digest realm="a", Basic realm="b", the name Basic is followed by a blank, not
                // '=', so the parser rewinds to it and starts the next challenge.
                if (name.empty() || i >= text.size() || text[i] != '=') {
                    // Not a parameter: the next challenge starts here.
                    i = mark;
                    break;
                }
                ++i;  // '='
                skipSpace();
                std::string value;
                if (i < text.size() && text[i] == '"') {
                    ++i;
                    while (i < text.size() && text[i] != '"') {
                        // A backslash takes the next character literally; an unclosed quote runs
                        // to the end of the field.
                        if (text[i] == '\\' && i + 1 < text.size()) ++i;
                        value.push_back(text[i++]);
                    }
                    if (i < text.size()) ++i;
                } else {
                    std::size_t start = i;
                    while (i < text.size() && text[i] != ',' && text[i] != ' ' && text[i] != '\t') ++i;
                    value = text.substr(start, i - start);
                }
                // Names are lower-cased, and a repeated name keeps its last value.
                c.params[asciiLowercase(name)] = value;
            }
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::shared_ptr<HTTPAuthentication> HTTPAuthentication::createFromResponse(const HTTPMessage& response) {
    // Only a 407 reads Proxy-Authenticate and targets Proxy-Authorization; any other status uses
    // WWW-Authenticate.
    bool proxy = response.responseStatusCode() == 407;
    auto values = response.headerFieldValues(proxy ? "Proxy-Authenticate" : "WWW-Authenticate");
    auto challenges = parseChallenges(values);
    if (challenges.empty()) return nullptr;
    auto auth = std::make_shared<HTTPAuthentication>();
    auth->proxy_ = proxy;
    // The strongest scheme offered that this platform speaks.
    const Challenge* chosen = nullptr;
    // Scheme names compare case-insensitively, and within a scheme the first challenge offered
    // wins.
    for (const char* preferred : {"digest", "ntlm", "basic"}) {
        for (const Challenge& c : challenges)
            if (asciiLowercase(c.scheme) == preferred) {
                chosen = &c;
                break;
            }
        if (chosen) break;
    }
    // An unsupported scheme still yields an object, which carries the first challenge and an error
    // that isValid and applyCredentials report.
    if (!chosen) {
        auth->scheme_ = challenges.front().scheme;
        auth->params_ = challenges.front().params;
        auth->invalid_ = authError(http_stream_error::kAuthenticationTypeUnsupported,
                                   "The authentication scheme is not supported.");
        return auth;
    }
    auth->adopt(*chosen);
    return auth;
}

// Also called for a stale digest challenge, so the nonce count restarts at 0 with every adopted
// challenge.
void HTTPAuthentication::adopt(const Challenge& c) {
    std::string scheme = asciiLowercase(c.scheme);
    scheme_ = scheme == "digest" ? kHTTPAuthenticationSchemeDigest
              : scheme == "ntlm" ? kHTTPAuthenticationSchemeNTLM
                                 : kHTTPAuthenticationSchemeBasic;
    params_ = c.params;
    nonceCount_ = 0;
    // A token that decodes to a valid challenge message moves straight to the authenticate round.
    // With no token, the round is left as it was.
    if (scheme == "ntlm") {
        // A challenge message already here answers a negotiate message sent before.
        auto message = c.token.empty() ? std::nullopt : base64Decode(c.token);
        if (message && ntlm::parseChallengeMessage(stringFromData(*message))) {
            ntlmChallenge_ = stringFromData(*message);
            ntlmRound_ = NTLMRound::Authenticate;
        } else if (!c.token.empty()) {
            invalid_ = authError(http_stream_error::kAuthenticationTypeUnsupported,
                                 "The NTLM challenge is malformed.");
        }
    }
    if (scheme == "digest") {
        // The algorithm defaults to MD5 when none is named, and the -sess variants are accepted. A
        // challenge without a nonce is also unusable.
        std::string algorithm = asciiLowercase(params_.count("algorithm") ? params_["algorithm"] : "md5");
        if (algorithm != "md5" && algorithm != "md5-sess" && algorithm != "sha-256" && algorithm != "sha-256-sess")
            invalid_ = authError(http_stream_error::kAuthenticationTypeUnsupported,
                                 "The digest algorithm is not supported.");
        if (!params_.count("nonce"))
            invalid_ = authError(http_stream_error::kAuthenticationTypeUnsupported, "The digest challenge has no nonce.");
    }
}

bool HTTPAuthentication::isValid(Error* error) const {
    std::lock_guard lock(mutex_);
    if (invalid_.isSet()) {
        Error::set(error, invalid_);
        return false;
    }
    Error::clear(error);
    return true;
}

std::string HTTPAuthentication::method() const {
    std::lock_guard lock(mutex_);
    return scheme_;
}

std::string HTTPAuthentication::realm() const {
    std::lock_guard lock(mutex_);
    auto it = params_.find("realm");
    return it == params_.end() ? std::string() : it->second;
}

bool HTTPAuthentication::requiresAccountDomain() const {
    std::lock_guard lock(mutex_);
    std::string s = asciiLowercase(scheme_);
    return s == "ntlm";
}

// True for every scheme name except negotiate, including an unsupported scheme kept from the first
// challenge.
bool HTTPAuthentication::requiresUserNameAndPassword() const {
    std::lock_guard lock(mutex_);
    return asciiLowercase(scheme_) != "negotiate";
}

bool HTTPAuthentication::applyCredentials(HTTPMessage& request, const Value& credentials, Error* error) {
    return applyCredentials(request, credentials[kHTTPAuthenticationUsername].stringValue(),
                            credentials[kHTTPAuthenticationPassword].stringValue(),
                            credentials[kHTTPAuthenticationAccountDomain].stringValue(), error);
}

// Runs with mutex_ held. Outside the authenticate round it starts a handshake with a negotiate
// message. In that round it builds the authenticate message from the stored challenge, a random
// client challenge and the current time, then marks the round Done.
std::string HTTPAuthentication::ntlmAuthorization(const std::string& username, const std::string& password,
                                                  const std::string& accountDomain) {
    if (ntlmRound_ != NTLMRound::Authenticate) {
        // A new handshake (a first request, or a later one on another connection).
        ntlmRound_ = NTLMRound::Negotiate;
        return "NTLM " + base64Encode(std::string_view(ntlm::negotiateMessage()));
    }
    // Only challenges that parsed are stored, so the result is dereferenced without a test.
    auto challenge = ntlm::parseChallengeMessage(ntlmChallenge_);
    ntlm::Challenge8 clientChallenge{};
    Data random = randomBytes(clientChallenge.size());
    std::copy(random.begin(), random.end(), clientChallenge.begin());
    ntlmRound_ = NTLMRound::Done;
    return "NTLM " + base64Encode(std::string_view(ntlm::authenticateMessage(
                         *challenge, {username, accountDomain, password}, clientChallenge,
                         ntlm::fileTimeFromUnixSeconds(Date::now().seconds))));
}

bool HTTPAuthentication::applyCredentials(HTTPMessage& request, const std::string& username,
                                          const std::string& password, const std::string& accountDomain,
                                          Error* error) {
    std::unique_lock lock(mutex_);
    if (invalid_.isSet()) {
        Error::set(error, invalid_);
        return false;
    }
    // Only both fields empty is rejected; one empty field alone is accepted.
    if (username.empty() && password.empty()) {
        Error::set(error, authError(http_stream_error::kAuthenticationBadUserName, "No user name was given."));
        return false;
    }
    std::string header = proxy_ ? "Proxy-Authorization" : "Authorization";
    std::string value;
    if (scheme_ == kHTTPAuthenticationSchemeBasic) {
        value = "Basic " + base64Encode(std::string_view(username + ":" + password));
    } else if (scheme_ == kHTTPAuthenticationSchemeNTLM) {
        value = ntlmAuthorization(username, password, accountDomain);
    } else {
        std::string algorithm = asciiLowercase(params_.count("algorithm") ? params_["algorithm"] : "md5");
        // "SHA-256-sess" lowercases to sha-256-sess, which selects SHA-256 with session mode on.
        // Any algorithm not starting with sha-256 hashes with MD5.
        const EVP_MD* md = algorithm.rfind("sha-256", 0) == 0 ? EVP_sha256() : EVP_md5();
        bool session = algorithm.size() > 5 && algorithm.compare(algorithm.size() - 5, 5, "-sess") == 0;
        std::string realm = params_["realm"];
        std::string nonce = params_["nonce"];
        std::string uri;
        // uri is the request target as sent, for example "/a?b"; it stays empty when the URL has
        // no scheme.
        if (auto parts = net_detail::partsOfURL(request.requestURL())) uri = parts->requestTarget();
        std::string cnonce = hexString(randomBytes(8));
        std::string ha1 = digestHex(md, username + ":" + realm + ":" + password);
        if (session) ha1 = digestHex(md, ha1 + ":" + nonce + ":" + cnonce);
        std::string ha2 = digestHex(md, request.requestMethod() + ":" + uri);
        bool qopAuth = false;
        // qop is a comma list: "auth, auth-int" turns qopAuth on. A list holding only auth-int
        // leaves it off, and the response then takes the form without nc and cnonce.
        if (params_.count("qop")) {
            std::string qop = asciiLowercase(params_["qop"]);
            std::size_t start = 0;
            // start may equal the size so the last item is read; after it, start becomes size+1
            // and the loop ends.
            while (start <= qop.size()) {
                std::size_t comma = qop.find(',', start);
                if (comma == std::string::npos) comma = qop.size();
                std::string item = qop.substr(start, comma - start);
                while (!item.empty() && item.front() == ' ') item.erase(0, 1);
                while (!item.empty() && item.back() == ' ') item.pop_back();
                if (item == "auth") qopAuth = true;
                start = comma + 1;
            }
        }
        char nc[9];
        // Eight hex digits, rising with each application of the same challenge: 00000001, then
        // 00000002.
        std::snprintf(nc, sizeof nc, "%08x", ++nonceCount_);
        std::string response = qopAuth ? digestHex(md, ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2)
                                        : digestHex(md, ha1 + ":" + nonce + ":" + ha2);
        value = "Digest username=" + quoted(username) + ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce) +
                ", uri=" + quoted(uri) + ", response=" + quoted(response);
        // The algorithm is echoed unquoted, as the server wrote it.
        if (params_.count("algorithm")) value += ", algorithm=" + params_["algorithm"];
        if (params_.count("opaque")) value += ", opaque=" + quoted(params_["opaque"]);
        if (qopAuth) value += std::string(", qop=auth, nc=") + nc + ", cnonce=" + quoted(cnonce);
    }
    // applied_ lets updateFromChallengeResponse treat later challenges as answers to these
    // credentials. The lock is released before the request is changed, and shared_from_this
    // requires this object to be owned by a shared_ptr.
    applied_ = true;
    lock.unlock();
    request.setHeaderFieldValue(header, value);
    request.setAppliedAuthentication(shared_from_this(), proxy_);
    Error::clear(error);
    return true;
}

// Parses before taking the lock. Nothing changes until credentials have been applied, or once the
// object is invalid.
void HTTPAuthentication::updateFromChallengeResponse(const HTTPMessage& response) {
    bool proxy = response.responseStatusCode() == 407;
    auto challenges = parseChallenges(response.headerFieldValues(proxy ? "Proxy-Authenticate" : "WWW-Authenticate"));
    std::lock_guard lock(mutex_);
    if (!applied_ || invalid_.isSet()) return;
    if (scheme_ == kHTTPAuthenticationSchemeNTLM) {
        // The server's challenge to a negotiate message: the handshake goes on. After an
        // authenticate message, a challenge starts the handshake over; the caller counts
        // the rounds and gives up (two applications of the same credentials are the most).
        for (const Challenge& c : challenges) {
            if (asciiLowercase(c.scheme) != "ntlm" || c.token.empty()) continue;
            auto message = base64Decode(c.token);
            if (message && ntlm::parseChallengeMessage(stringFromData(*message))) {
                ntlmChallenge_ = stringFromData(*message);
                ntlmRound_ = NTLMRound::Authenticate;
                return;
            }
        }
        // Without a new challenge after the authenticate message, the next application sends a
        // negotiate message again.
        if (ntlmRound_ == NTLMRound::Done) {
            ntlmRound_ = NTLMRound::Negotiate;
            return;
        }
    }
    if (scheme_ == kHTTPAuthenticationSchemeDigest) {
        for (const Challenge& c : challenges) {
            if (asciiLowercase(c.scheme) != "digest") continue;
            auto stale = c.params.find("stale");
            if (stale != c.params.end() && asciiLowercase(stale->second) == "true") {
                // Only the nonce ran out: the same credentials go again with the new one.
                adopt(c);
                return;
            }
        }
    }
    // From here on, isValid and applyCredentials fail with this bad-password error.
    invalid_ = authError(http_stream_error::kAuthenticationBadPassword, "The credentials were refused.");
}

}  // namespace platform
