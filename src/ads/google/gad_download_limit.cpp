/*
 * Checks download sizes against kGADDownloadLimitBytes and builds the error reported when a
 * download passes it.
 */
#include "src/ads/google/gad_download_limit.h"

#include "platform/net/stream_errors.h"

bool announcedLengthFitsDownloadLimit(long long expectedContentLength) {
    // An unknown length, such as -1, passes here; the limit is then enforced chunk by chunk.
    return expectedContentLength < 0 || static_cast<unsigned long long>(expectedContentLength) <= kGADDownloadLimitBytes;
}

bool appendWithinDownloadLimit(platform::Data& body, const platform::Data& data) {
    // Written as a subtraction so the sum cannot overflow; with body at 4194300 bytes, a 5-byte
    // chunk exceeds the 4 bytes left and is refused.
    if (data.size() > kGADDownloadLimitBytes - body.size()) return false;
    body.insert(body.end(), data.begin(), data.end());
    return true;
}

platform::Error downloadLimitError(const platform::URL& url) {
    return platform::Error(platform::kURLErrorDomain, platform::url_error::kNetworkConnectionLost,
                           platform::Value::dictionary({{platform::kLocalizedDescriptionKey, "The network connection was lost."},
                                                        {platform::kErrorFailingURLStringKey, url.absoluteString()}}));
}
