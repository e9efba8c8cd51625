/*
 * Decides whether a page may write a tracking key, a breadcrumb or a tracked row, checking fixed
 * byte and count bounds and logging each refusal with an excerpt.
 */
#include "src/ads/medialets/ads/mm_bridge_page_bounds.h"

#include "platform/foundation/log_excerpt.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "src/ads/medialets/analytics/medialets_logging.h"

bool pageMaySetEventKey(const MedialetsEvent& event, const std::string& key, std::size_t valueBytes) {
    const char* refusal = nullptr;
    // Checks run in order: key length, then value length, then key count; only the first failure
    // is logged. Replacing a key the event already has passes even when the event is full.
    if (key.size() > mm_bridge_bounds::kKeyBytes)
        refusal = "key too long";
    else if (valueBytes > mm_bridge_bounds::kValueBytes)
        refusal = "value too long";
    else if (!event.hasKey(key) && event.keyCount() >= mm_bridge_bounds::kEventKeys)
        refusal = "too many keys";
    if (!refusal) return true;
    MedialetsLogging::log("MMJSBridge refused a tracking key, %@: %@", refusal, platform::logExcerpt(key));
    return false;
}

bool pageMayAddBreadcrumb(const MedialetsEvent& event, const std::string& url) {
    const char* refusal = nullptr;
    // Link length is checked before the breadcrumb count, and the first failure is the one logged.
    if (url.size() > mm_bridge_bounds::kBreadcrumbBytes)
        refusal = "link too long";
    else if (event.breadcrumbs().size() >= mm_bridge_bounds::kBreadcrumbs)
        refusal = "too many";
    if (!refusal) return true;
    MedialetsLogging::log("MMEmbeddedBrowser kept no breadcrumb, %@: %@", refusal, platform::logExcerpt(url));
    return false;
}

bool trackedRowFits(const platform::Value& dictionary) {
    std::size_t bytes = 0;
    // Bytes are the keys plus their string values; anything but a dictionary counts as zero bytes
    // and fits.
    if (const platform::Dictionary* entries = dictionary.dictionaryIf())
        for (const auto& [key, value] : *entries) bytes += key.size() + value.stringValue().size();
    return bytes <= mm_bridge_bounds::kTrackedRowBytes;
}
