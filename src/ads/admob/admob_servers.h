// The AdMob library's two servers and its version stamps.
//
// The ad server answers the ad request and takes the visit pings at "/ad_source.php"; the
// static-asset server serves icons, strings files and pages under "/static/iphone/". Both
// base addresses (scheme and host, no trailing slash) are settings, so the host and the
// tests can point them anywhere (tests: 127.0.0.1).
//
//   std::string ping = AdMobServers::adSourceURL();                  // "<ad server>/ad_source.php"
//   std::string icon = AdMobServers::staticURL("/static/iphone/img/close.png");
//
// Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/settings.h"

inline constexpr platform::Setting kAdMobAdServerURLSetting{"admob_ad_server_url", "http://r.admob.example"};
inline constexpr platform::Setting kAdMobStaticServerURLSetting{"admob_static_server_url", "http://mm.admob.example"};

// The library's version, in paths and the User-Agent, and the version every request reports.
inline constexpr const char* kAdMobSDKVersion = "20100614";
inline constexpr const char* kAdMobRequestVersion = "20100614-iSDK-5096df531ccfaf53";

namespace AdMobServers {

// The ad server's "/ad_source.php".
std::string adSourceURL();
// The static-asset server's base followed by `path` (which starts with "/").
std::string staticURL(std::string_view path);

}  // namespace AdMobServers
