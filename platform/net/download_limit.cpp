#include "platform/net/download_limit.h"

#include "platform/net/url_connection.h"

namespace platform {

bool announcedLengthFitsDownloadLimit(long long expectedContentLength) {
    return expectedContentLength < 0 || static_cast<unsigned long long>(expectedContentLength) <= kDownloadLimitBytes;
}

Error downloadLimitError(const URL& url) { return URLConnection::connectionLostError(url); }

}  // namespace platform
