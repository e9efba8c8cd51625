// The bound on a body that a peer chose and that is kept in memory until it ends: a page,
// a script or a frame of the web view, what an ad page makes an ad library download (a
// sound, an ad document, a strings file, an image). A server that sends without end, or
// announces more than any such body needs, must not fill the memory: past the limit the
// download is cancelled and fails as a dropped connection would. A kind of body that real
// peers make larger (a feed, a page the reader opens in the app's browser) names its own
// limit to the same functions.
//
//   if (!announcedLengthFitsDownloadLimit(response.expectedContentLength()) ||
//       !appendWithinDownloadLimit(body, data))
//       fail(downloadLimitError(url));
//
// Thread-safe: no state.
#pragma once

#include <cstddef>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

namespace platform {

inline constexpr std::size_t kDownloadLimitBytes = std::size_t(4) << 20;

// Whether an announced body length fits (a negative one announces nothing).
bool announcedLengthFitsDownloadLimit(long long expectedContentLength, std::size_t limit = kDownloadLimitBytes);
// Appends `data` to `body` (Data or a string) unless that takes it past the limit; false
// leaves `body` as it was.
template <class Body>
bool appendWithinDownloadLimit(Body& body, const Data& data, std::size_t limit = kDownloadLimitBytes) {
    if (body.size() > limit || data.size() > limit - body.size()) return false;
    // One block copy: a string filled from the bytes' own iterators is filled a byte at a
    // time, which a page of megabytes pays for at every chunk.
    const auto* bytes = reinterpret_cast<const typename Body::value_type*>(data.data());
    body.insert(body.end(), bytes, bytes + data.size());
    return true;
}
// The failure of a download stopped at the limit: the URL domain's lost connection, which
// is what its callers rely on, with the mark below in its user info.
Error downloadLimitError(const URL& url);
// Whether `error` is such a failure (not a connection that was really lost): a screen that
// tells the reader about it can say that the body was too large.
bool isDownloadLimitError(const Error& error);

}  // namespace platform
