/*
 * Implements HTTPMessage's factory functions, accessors and header-field operations, together with
 * case-insensitive header-name comparison and the table of standard reason phrases. Header fields
 * live in one ordered vector of name/value pairs. Every lookup scans that vector with
 * headerNamesEqual, so "content-type" matches "Content-Type", and the joining variants concatenate
 * repeated fields with ", " in stored order. createResponse falls back to
 * reasonPhraseForStatusCode when no description is given, and responseStatusLine and description
 * build their text from the stored version, code and phrase.
 */
#include "platform/net/http_message.h"

#include <cctype>

#include "platform/foundation/exception.h"

namespace platform {

// Lengths are compared first, then each byte after tolower. The cast to unsigned char keeps bytes
// above 127 from reaching tolower as negative values. In the default C locale only ASCII letters
// fold, so "X-Id" equals "x-ID".
bool headerNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Only the listed codes have a phrase. Any other code, such as 418 or 299, takes the default and
// gives "", which responseStatusLine then leaves out.
std::string reasonPhraseForStatusCode(int code) {
    switch (code) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

HTTPMessage HTTPMessage::createRequest(std::string method, URL url, std::string version) {
    HTTPMessage m;
    m.isRequest_ = true;
    m.method_ = std::move(method);
    m.url_ = std::move(url);
    m.version_ = std::move(version);
    return m;
}

HTTPMessage HTTPMessage::createResponse(int statusCode, std::string statusDescription, std::string version) {
    HTTPMessage m;
    m.isRequest_ = false;
    m.statusCode_ = statusCode;
    // An empty description picks the standard phrase. createResponse(404) stores "Not Found",
    // while createResponse(299) stores "" because the table has no entry for it.
    m.reason_ = statusDescription.empty() ? reasonPhraseForStatusCode(statusCode) : std::move(statusDescription);
    m.version_ = std::move(version);
    return m;
}

const URL& HTTPMessage::requestURL() const {
    // createResponse never sets url_, so asking a response for its URL fails this assertion.
    assertThat(url_.has_value(), "HTTPMessage: a response has no request URL");
    return *url_;
}

std::string HTTPMessage::responseStatusLine() const {
    std::string line = version_ + " " + std::to_string(statusCode_);
    // An empty reason leaves no trailing space: code 299 gives "HTTP/1.1 299".
    if (!reason_.empty()) line += " " + reason_;
    return line;
}

std::optional<std::string> HTTPMessage::headerFieldValue(std::string_view name) const {
    std::optional<std::string> out;
    // Joins every matching field in stored order, so fields "Accept: a" and "accept: b" give "a,
    // b". When nothing matches, the result stays nullopt rather than an empty string.
    for (const auto& [n, v] : fields_) {
        if (!headerNamesEqual(n, name)) continue;
        if (out)
            *out += ", " + v;
        else
            out = v;
    }
    return out;
}

std::vector<std::string> HTTPMessage::headerFieldValues(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : fields_)
        if (headerNamesEqual(n, name)) out.push_back(v);
    return out;
}

std::vector<HTTPMessage::HeaderField> HTTPMessage::allHeaderFields() const {
    std::vector<HeaderField> out;
    for (const auto& [n, v] : fields_) {
        bool merged = false;
        // The first spelling and position of a name win; every later field with an equal name
        // appends its value to that entry.
        for (auto& [on, ov] : out) {
            if (headerNamesEqual(on, n)) {
                ov += ", " + v;
                merged = true;
                break;
            }
        }
        if (!merged) out.emplace_back(n, v);
    }
    return out;
}

void HTTPMessage::setHeaderFieldValue(std::string_view name, std::optional<std::string> value) {
    bool placed = false;
    // The first matching field takes the new value in place and every later match is erased. erase
    // returns the next iterator, so no field is skipped. With nullopt, every match is erased.
    for (auto it = fields_.begin(); it != fields_.end();) {
        if (!headerNamesEqual(it->first, name)) {
            ++it;
            continue;
        }
        if (value && !placed) {
            it->second = *value;
            placed = true;
            ++it;
        } else {
            it = fields_.erase(it);
        }
    }
    // When no existing field took the value, it goes at the end under the caller's spelling of the
    // name.
    if (value && !placed) fields_.emplace_back(std::string(name), std::move(*value));
}

void HTTPMessage::addHeaderFieldValue(std::string name, std::string value) {
    // Appends without looking for an existing field, so repeated names such as Set-Cookie stay
    // separate entries.
    fields_.emplace_back(std::move(name), std::move(value));
}

void HTTPMessage::setAppliedAuthentication(std::shared_ptr<HTTPAuthentication> a, bool proxy) {
    (proxy ? proxyAuthentication_ : authentication_) = std::move(a);
}

std::string HTTPMessage::description() const {
    // A request prints method, absolute URL and version. A request without a URL still prints,
    // with an empty target between the two spaces.
    std::string out = isRequest_ ? method_ + " " + (url_ ? url_->absoluteString() : std::string()) + " " + version_
                                 : responseStatusLine();
    for (const auto& [n, v] : fields_) out += "\n" + n + ": " + v;
    return out;
}

}  // namespace platform
