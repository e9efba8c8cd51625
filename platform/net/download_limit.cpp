#include "platform/net/download_limit.h"

#include "platform/net/url_connection.h"

namespace platform {

bool announcedLengthFitsDownloadLimit(long long expectedContentLength, std::size_t limit) {
    return expectedContentLength < 0 || static_cast<unsigned long long>(expectedContentLength) <= limit;
}

Error downloadLimitError(const URL& url) { return URLConnection::connectionLostError(url); }

}  // namespace platform
