// readWholeResource: the bytes a URL names, read whole on the calling thread: a file, or an
// http or https resource fetched past any cache. Other schemes fail with
// kURLErrorUnsupportedURL; an HTTP reply other than 2xx fails with
// kURLErrorBadServerResponse, since its body is an error page, not the resource asked for.
//
//   auto data = platform::readWholeResource(platform::URL("http://127.0.0.1:8080/ad.plist"), &error);
//
// Blocks its caller until the reply has ended. Thread-safe.
#pragma once

#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

namespace platform {

inline constexpr long kURLErrorUnsupportedURL = -1002;
inline constexpr long kURLErrorBadServerResponse = -1011;

std::optional<Data> readWholeResource(const URL& url, Error* error = nullptr);

}  // namespace platform
