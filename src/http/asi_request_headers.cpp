// ASIHTTPRequest's request headers, built once per request (again after a redirect that
// turns the request into a GET).
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "src/http/asi_http_request.h"

void ASIHTTPRequest::buildRequestHeaders() {
    if (haveBuiltRequestHeaders_) return;
    haveBuiltRequestHeaders_ = true;

    // A HEAD request made for another request asks with exactly that request's headers.
    if (auto main = mainRequest()) {
        for (const auto& [name, value] : main->requestHeaders()) addRequestHeader(name, value);
        return;
    }

    applyCookieHeader();

    bool callerSetUserAgent = false;
    for (const auto& header : requestHeaders_)
        if (header.first == "User-Agent") callerSetUserAgent = true;
    if (!callerSetUserAgent)
        if (auto agent = defaultUserAgentString()) addRequestHeader("User-Agent", *agent);

    if (allowCompressedResponse_) addRequestHeader("Accept-Encoding", "gzip");
    if (shouldCompressRequestBody_) addRequestHeader("Content-Encoding", "gzip");

    if (allowResumeForFileDownloads_ && !downloadDestinationPath_.empty() && !temporaryFileDownloadPath_.empty() &&
        platform::fileExists(temporaryFileDownloadPath_)) {
        platform::Error e;
        auto size = platform::fileSize(temporaryFileDownloadPath_, &e);
        if (!size)
            return failWithError(asiError(asi_error::kFileManagement,
                                          platform::format("Failed to get attributes for file at path '%@'", temporaryFileDownloadPath_),
                                          &e));
        partialDownloadSize_ = *size;
        addRequestHeader("Range", platform::format("bytes=%llu-", partialDownloadSize_));
    }
}
