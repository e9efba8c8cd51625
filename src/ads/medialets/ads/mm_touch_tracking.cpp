/*
 * Keeps a process-wide map from a view's address to its touch entries. Telling appends an entry;
 * ignoring removes all of a view's entries or only the first with a matching rectangle. Lookups
 * return a copy of the list.
 */
#include "src/ads/medialets/ads/mm_touch_tracking.h"

#include <map>

#include "platform/foundation/singletons.h"

namespace {

struct ViewTrackingRects {
    std::map<const platform::View*, std::vector<MMTouchTrackingEntry>> byView;
};

ViewTrackingRects& registry() {
    return *platform::Singletons::instance<ViewTrackingRects>([] { return std::make_shared<ViewTrackingRects>(); });
}

}  // namespace

void MMTouchTracking::tellObjectAboutTouchInRectOfView(const std::shared_ptr<void>& object, const platform::Rect& rect,
                                                       const platform::View& view) {
    // Duplicates are kept: registering the same rectangle twice adds two entries, and each needs
    // its own ignore call.
    registry().byView[&view].push_back({object, rect});
}

void MMTouchTracking::ignoreTouchesInView(const platform::View& view) { registry().byView.erase(&view); }

void MMTouchTracking::ignoreTouchesInRectOfView(const platform::Rect& rect, const platform::View& view) {
    auto found = registry().byView.find(&view);
    if (found == registry().byView.end()) return;
    auto& entries = found->second;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->rect == rect) {
            entries.erase(it);
            break;
        }
    }
    // A view whose list becomes empty loses its key, so the map holds no empty lists.
    if (entries.empty()) registry().byView.erase(found);
}

std::vector<MMTouchTrackingEntry> MMTouchTracking::entriesForView(const platform::View& view) {
    auto found = registry().byView.find(&view);
    // A copy, so the caller's list is not affected by later changes to the registry.
    return found == registry().byView.end() ? std::vector<MMTouchTrackingEntry>{} : found->second;
}
