// What an ad page may keep through the page bridge (MMJSBridge): the keys and values it sets
// on its ad's tracking event, and the rows it tracks; and the breadcrumbs its in-ad browser
// pages leave on the ad's event, one per link they follow. A page chooses their number and size,
// so each has a bound; past it the call is refused and logged, on the page's allowance of log
// lines. The batch of events and the size of a call are bounded at the page's gate
// (platform/ui/page_message_gate.h).
//
//   if (event && pageMaySetEventKey(*event, key, value.size())) event->setStringForKey(value, key);
//
// Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "platform/foundation/value.h"

class MedialetsEvent;

namespace mm_bridge_bounds {
inline constexpr std::size_t kEventKeys = 128;
inline constexpr std::size_t kKeyBytes = 256;
inline constexpr std::size_t kValueBytes = 4096;
// A tracked row: its dictionary's keys and values together.
inline constexpr std::size_t kTrackedRowBytes = 8192;
inline constexpr std::size_t kTrackedRowsPerPage = 64;
// The pages' rows the queue may keep unsent at once (an upload makes room again).
inline constexpr std::size_t kTrackedRowsPerRun = 512;
// The breadcrumbs of an ad's event that its browser's pages leave, and the longest link kept
// as one (a real link is a few hundred bytes).
inline constexpr std::size_t kBreadcrumbs = 256;
inline constexpr std::size_t kBreadcrumbBytes = 4096;
}  // namespace mm_bridge_bounds

// Whether a page may set `key` to a value of `valueBytes` on `event`: a key it already holds,
// or a new one while it holds fewer than kEventKeys; neither longer than its bound.
bool pageMaySetEventKey(const MedialetsEvent& event, const std::string& key, std::size_t valueBytes);
// Whether a page of the in-ad browser may leave `url` as a breadcrumb on `event`: within
// kBreadcrumbBytes, while the event holds fewer than kBreadcrumbs.
bool pageMayAddBreadcrumb(const MedialetsEvent& event, const std::string& url);
// Whether a tracked row of `dictionary` is within kTrackedRowBytes.
bool trackedRowFits(const platform::Value& dictionary);
