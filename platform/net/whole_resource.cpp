/*
 * Implements readWholeResource by dispatching on the scheme. File URLs are read with readFile;
 * http and https are sent through a synchronous URLConnection, and the HTTP status is checked only
 * after the whole body has arrived.
 */
#include "platform/net/whole_resource.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/strings.h"
#include "platform/net/stream_errors.h"
#include "platform/net/url_connection.h"

namespace platform {

std::optional<Data> readWholeResource(const URL& url, Error* error) {
    if (url.isFileURL()) return readFile(url.path(), error);
    // The scheme is compared lowercased, so "HTTP" is accepted; a URL with no scheme fails as
    // unsupported.
    const std::string scheme = lowercase(url.scheme().value_or(""));
    if (scheme != "http" && scheme != "https") {
        Error::set(error, Error::withDescription(kURLErrorDomain, kURLErrorUnsupportedURL, "unsupported URL"));
        return std::nullopt;
    }
    URLRequest request(url, URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    std::optional<URLResponse> response;
    auto data = URLConnection::sendSynchronousRequest(request, &response, error);
    // Only a completed HTTP reply with a status outside 200 to 299 is turned into an error here. A
    // failed send has already set error and returns its nullopt below. For example, a 404 reply's
    // body is dropped, and the error text is localizedStringForStatusCode(404).
    if (data && response && response->isHTTP() && (response->statusCode() < 200 || response->statusCode() > 299)) {
        Error::set(error, Error::withDescription(kURLErrorDomain, kURLErrorBadServerResponse,
                                                URLResponse::localizedStringForStatusCode(response->statusCode())));
        return std::nullopt;
    }
    return data;
}

}  // namespace platform
