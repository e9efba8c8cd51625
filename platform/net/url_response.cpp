/*
 * Builds URLResponse values. httpResponse splits Content-Type into a lowercased MIME type and
 * charset, and falls back to the URL path's extension when there is no type. plainResponse takes
 * the type and encoding as given. The rest derives a file name, looks up header fields and words a
 * status code.
 */
#include "platform/net/url_response.h"

#include "platform/foundation/ascii.h"
#include "platform/net/mime_types.h"

namespace platform {
// Example: for the header Text/HTML; Charset="UTF-8" the semicolon splits at 9 and the MIME type
// becomes "text/html". The lowercased parameters are ; charset="utf-8", and the value after
// "charset=", stripped of its surrounding quotes, becomes the encoding "utf-8".
URLResponse URLResponse::httpResponse(URL url, const HTTPMessage& header, long long expectedContentLength) {
    URLResponse r(std::move(url));
    r.isHTTP_ = true;
    r.status_ = header.responseStatusCode();
    r.header_ = header;
    r.expectedLength_ = expectedContentLength;
    std::string contentType = header.headerFieldValue("Content-Type").value_or("");
    auto semi = contentType.find(';');
    r.mimeType_ = asciiLowercase(trimSpacesAndTabs(contentType.substr(0, semi)));
    // With no usable Content-Type the path's extension decides, and "application/octet-stream" is
    // used when mimeTypeForPath knows the extension by no type.
    if (r.mimeType_.empty()) r.mimeType_ = mimeTypeForPath(r.url_.path()).value_or("application/octet-stream");
    // The parameters start at the semicolon itself. With no semicolon there are no parameters and
    // encoding_ stays empty.
    std::string params = semi == std::string::npos ? "" : asciiLowercase(contentType.substr(semi));
    auto cs = params.find("charset=");
    if (cs != std::string::npos) {
        std::string value = params.substr(cs + 8);
        value = value.substr(0, value.find(';'));
        value = trimSpacesAndTabs(value);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        r.encoding_ = value;
    }
    return r;
}

URLResponse URLResponse::plainResponse(URL url, std::string mimeType, long long expectedContentLength,
                                       std::string textEncodingName) {
    URLResponse r(std::move(url));
    r.mimeType_ = std::move(mimeType);
    r.expectedLength_ = expectedContentLength;
    r.encoding_ = std::move(textEncodingName);
    return r;
}

// The last path component names the file. An empty or "/" component falls back to the host, and to
// "Unknown" when the URL has no host.
std::string URLResponse::suggestedFilename() const {
    std::string name = url_.lastPathComponent();
    if (name.empty() || name == "/") name = url_.host().value_or("Unknown");
    return name;
}

// Plain responses carry no header, so every lookup on them yields nullopt.
std::optional<std::string> URLResponse::valueForHeaderField(std::string_view name) const {
    if (!header_) return std::nullopt;
    return header_->headerFieldValue(name);
}

// A reason phrase known to reasonPhraseForStatusCode wins, lowercased. Otherwise the hundreds
// range picks a generic text: an unlisted 299 gives "success", and anything outside 200 to 599
// gives "unknown".
std::string URLResponse::localizedStringForStatusCode(int code) {
    std::string phrase = reasonPhraseForStatusCode(code);
    if (!phrase.empty()) return asciiLowercase(phrase);
    if (code >= 200 && code < 300) return "success";
    if (code >= 300 && code < 400) return "redirected";
    if (code >= 400 && code < 500) return "client error";
    if (code >= 500 && code < 600) return "server error";
    return "unknown";
}

}  // namespace platform
