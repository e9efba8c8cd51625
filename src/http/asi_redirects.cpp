// ASIHTTPRequest following a redirect: which responses redirect, what the next request
// keeps (a 303 always becomes a body-less GET, a 307 keeps method and body, a 301 or 302
// keeps them only with RFC 2616 behaviour), and what never follows the request to
// another origin.
#include "platform/foundation/file_system.h"
#include "platform/foundation/strings.h"
#include "src/http/asi_http_request.h"

namespace {

bool isRedirectStatus(int status) { return status == 301 || status == 302 || status == 303 || status == 307; }

void removeHeader(ASIHTTPRequest::Headers& headers, std::string_view name) {
    std::erase_if(headers, [&](const auto& h) { return platform::headerNamesEqual(h.first, name); });
}

}  // namespace

void ASIHTTPRequest::applyRedirectFromResponse() {
    auto location = responseHeader("Location");
    if (!shouldRedirect_ || !location || !isRedirectStatus(responseStatusCode_)) return;

    bool keepsMethodAndBody =
        responseStatusCode_ == 307 || (shouldUseRFC2616RedirectBehaviour_ && responseStatusCode_ != 303);
    if (!keepsMethodAndBody) {
        requestMethod_ = "GET";
        postBody_.reset();
        compressedPostBody_.reset();
        postLength_ = 0;
        if (!compressedPostBodyFilePath_.empty()) {
            platform::removeItem(compressedPostBodyFilePath_);
            compressedPostBodyFilePath_.clear();
        }
        if (!postBodyFilePath_.empty()) {
            if (didCreateTemporaryPostDataFile_) platform::removeItem(postBodyFilePath_);
            postBodyFilePath_.clear();
        }
        Headers kept;
        for (const auto& header : requestHeaders_)
            if (header.first == "User-Agent") kept.push_back(header);
        requestHeaders_ = std::move(kept);
        haveBuiltRequestHeaders_ = false;
    }

    // An unusable Location leaves no URL, and the next attempt fails as a bad request.
    std::optional<platform::URL> next;
    if (url_)
        if (auto resolved = platform::URL::URLWithStringRelativeToURL(*location, *url_)) next = resolved->absoluteURL();
    url_ = std::move(next);
    needsRedirect_ = true;
    requestCookies_.clear();

    // Credentials the caller gave for the original server never go to another one (the
    // new server can still ask for its own).
    if (!isURLSameOriginAsOriginalURL()) removeHeader(requestHeaders_, "Authorization");
    if (keepsMethodAndBody) {
        // The cookie header is rebuilt for the new URL, never carried over.
        removeHeader(requestHeaders_, "Cookie");
        applyCookieHeader();
    }
}
