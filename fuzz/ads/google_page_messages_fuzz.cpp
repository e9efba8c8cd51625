// What an ad page and an ad server hand the Google ad library as text: "gmsg" message URLs
// (name and user info, and the script that answers a native event with them) and the
// "Last-Modified" dates of cached files. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/url.h"
#include "src/ads/google/gad_cached_file.h"
#include "src/ads/google/gad_notification_center.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        (void)GADCachedFile::dateFromLastModified(text);
        return 0;
    }
    auto url = platform::URL::URLWithString("gmsg://x/" + text);
    if (!url) return 0;
    std::string name = GADNotificationCenter::notificationNameFromURL(*url);
    platform::Value info = GADNotificationCenter::userInfoFromURL(*url);
    (void)GADNotificationCenter::jsNotificationScript(name, info);
    return 0;
}
