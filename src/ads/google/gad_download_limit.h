// The bound on what an ad page can make the library download. The sound of an audio ad and
// the ad document (and the scripts) are addresses a page or a server chose, and their
// bodies are kept in memory until they end; a server that sends without end, or announces
// more than any sound or ad document needs, must not fill the memory. Past the limit the
// download is cancelled and fails as a dropped connection would.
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

inline constexpr std::size_t kGADDownloadLimitBytes = std::size_t(4) << 20;

// Whether an announced body length fits (a negative one announces nothing).
bool announcedLengthFitsDownloadLimit(long long expectedContentLength);
// Appends `data` to `body` unless that takes it past the limit; false leaves `body` as it was.
bool appendWithinDownloadLimit(platform::Data& body, const platform::Data& data);
// The failure of a download stopped at the limit: the URL domain's lost connection.
platform::Error downloadLimitError(const platform::URL& url);
