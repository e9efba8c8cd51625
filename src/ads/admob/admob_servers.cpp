#include "src/ads/admob/admob_servers.h"

namespace {

// A base written with a trailing slash still gives single slashes.
std::string joined(std::string base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(path);
}

}  // namespace

namespace AdMobServers {

std::string adSourceURL() { return joined(platform::Settings::value(kAdMobAdServerURLSetting), "/ad_source.php"); }

std::string staticURL(std::string_view path) {
    return joined(platform::Settings::value(kAdMobStaticServerURLSetting), path);
}

}  // namespace AdMobServers
