// MMTouchTracking: a process-wide registry of touch rectangles by view. An ad controller
// registers the bounds of its view while it takes touches (and removes them while a
// click-through is in progress), so whatever wants to know which object watches a part of
// a view can look it up.
//
//   MMTouchTracking::tellObjectAboutTouchInRectOfView(controller, view->bounds(), *view);
//   MMTouchTracking::ignoreTouchesInView(*view);
//
// Nothing consumes the registry yet: hit testing is the platform's own, unchanged. Entries
// are keyed by the view's address and hold their observer weakly. The registry is a
// platform::Singletons member, so a relaunch empties it. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

struct MMTouchTrackingEntry {
    std::weak_ptr<void> object;
    platform::Rect rect;
};

class MMTouchTracking {
public:
    // Appends an entry for the view.
    static void tellObjectAboutTouchInRectOfView(const std::shared_ptr<void>& object, const platform::Rect& rect,
                                                 const platform::View& view);
    // Removes every entry of the view.
    static void ignoreTouchesInView(const platform::View& view);
    // Removes the view's first entry with exactly this rectangle.
    static void ignoreTouchesInRectOfView(const platform::Rect& rect, const platform::View& view);
    static std::vector<MMTouchTrackingEntry> entriesForView(const platform::View& view);
};
