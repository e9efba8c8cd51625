/*
 * Checks announced body lengths against a byte limit, and builds or recognises the lost-connection
 * error that marks a download stopped at that limit.
 */
#include "platform/net/download_limit.h"

#include "platform/net/stream_errors.h"
#include "platform/net/url_connection.h"

namespace platform {

bool announcedLengthFitsDownloadLimit(long long expectedContentLength, std::size_t limit) {
    // A negative length always fits. Otherwise the comparison is unsigned, so 5 MiB against the
    // default 4 MiB fails.
    return expectedContentLength < 0 || static_cast<unsigned long long>(expectedContentLength) <= limit;
}

namespace {

// The user-info key that marks a download stopped at its limit.
constexpr const char* kDownloadLimitReachedKey = "VarnexDownloadLimitReached";

}  // namespace

Error downloadLimitError(const URL& url) {
    Error error = URLConnection::connectionLostError(url);
    error.userInfo.set(kDownloadLimitReachedKey, true);
    return error;
}

bool isDownloadLimitError(const Error& error) {
    return error.domain == kURLErrorDomain && error.code == url_error::kNetworkConnectionLost &&
           error.userInfo[kDownloadLimitReachedKey].boolValue();
}

}  // namespace platform
