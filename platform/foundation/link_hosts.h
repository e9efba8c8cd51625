// The host names that decide where a tapped link opens: links to the map service, to the
// two stores and to the video-sharing site go to the system's own applications instead of
// a web view (the feed lists open the site's watch pages as web pages). They are only
// matched against link text, never fetched. The defaults lie on the reserved
// ".example.com" domain; the host, the bundle or the environment may name others.
//
//   if (platform::containsString(url, platform::Settings::value(platform::kAppStoreHostSetting))) ...
#pragma once

#include "platform/foundation/settings.h"

namespace platform {

inline constexpr Setting kMapsHostSetting{"maps_host", "maps.example.com"};
inline constexpr Setting kAppStoreHostSetting{"app_store_host", "apps.example.com"};
inline constexpr Setting kMusicStoreHostSetting{"music_store_host", "music.example.com"};
// The video-sharing site, named without "www."; its links match with and without it.
inline constexpr Setting kVideoSiteHostSetting{"video_site_host", "video.example.com"};

}  // namespace platform
