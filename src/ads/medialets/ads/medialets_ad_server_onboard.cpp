// The ads the server records without a slot-zero reply: the bundles shipped inside the
// application, and control dictionaries handed over directly or named by a URL.
#include <set>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/url.h"
#include "platform/net/whole_resource.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using platform::Value;
using Log = MedialetsAnalyticsManager;

namespace {

constexpr std::string_view kZipExtension = ".zip";

bool hasZipExtension(const std::string& name) {
    // The name must be longer than ".zip". A file named just ".zip" is skipped, and the stem is
    // never empty.
    return name.size() > kZipExtension.size() && name.ends_with(kZipExtension);
}

std::string withoutZipExtension(const std::string& name) { return name.substr(0, name.size() - kZipExtension.size()); }

std::string lastPathComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void MedialetsAdServer::expandOnboardAds() {
    std::set<std::string> cachedNames;
    // Cached ads are known by folder name. "promo.zip" is skipped once a cached folder named
    // "promo" exists.
    for (const std::string& path : cachedAdPaths()) cachedNames.insert(lastPathComponent(path));
    const std::string resources = platform::Bundle::mainBundle()->resourcePath();
    // A resource folder that cannot be read gives an empty list, and nothing is expanded.
    for (const std::string& name : platform::contentsOfDirectory(resources).value_or(std::vector<std::string>{})) {
        if (!hasZipExtension(name) || cachedNames.contains(withoutZipExtension(name))) continue;
        Log::logInternal("expanding onboard ad: %@", Value(name));
        expandOnboardAdAtPath(platform::joinPath(resources, name));
    }
}

void MedialetsAdServer::expandOnboardAdAtPath(const std::string& zipPath) {
    // The zip's stem becomes the folder name. The path must end in ".zip", which expandOnboardAds
    // checks first.
    const std::string folderName = withoutZipExtension(lastPathComponent(zipPath));
    const std::string adsFolder = cachedAdsFolderPath();
    expandZipFileAtPathToPath(zipPath, adsFolder, folderName);
    loadInfoForAdAtPath(platform::joinPath(adsFolder, folderName));
}

void MedialetsAdServer::loadInfoForAdAtPath(const std::string& folder) {
    const std::string infoPath = platform::joinPath(folder, "Info.plist");
    // If Info.plist is missing or unreadable, nothing is recorded for the folder.
    if (!platform::fileExists(infoPath)) return;
    auto info = platform::readPropertyListFile(infoPath);
    if (!info) return;
    // The plist becomes the record's resource dictionary. Every onboard ad is shown by
    // MMHTMLAdViewController.
    adDB_->updateOrInsertCachedAdFromDictionary(
        Value::dictionary({{"resourceDict", *info}, {"className", "MMHTMLAdViewController"}}));
}

bool MedialetsAdServer::setUpAdFromURL(const std::string& url) {
    auto location = platform::URL::URLWithString(url);
    // Each failing step returns false: a URL that does not parse, a resource that cannot be read,
    // or content that is not a dictionary.
    if (!location) return false;
    auto data = platform::readWholeResource(*location);
    if (!data) return false;
    auto control = platform::PropertyListSerialization::propertyListFromData(*data);
    if (!control || !control->isDictionary()) return false;
    return setUpAdFromDictionary(*control);
}

bool MedialetsAdServer::setUpAdFromDictionary(const Value& control) {
    // An ad whose ID the database already holds is not loaded again, and the call reports false.
    if (adDB_->haveAdWithID(control["adID"].stringValue())) return false;
    return loadAdFromDictionary(control);
}

bool MedialetsAdServer::loadAdFromDictionary(const Value& control) { return MMCachedAdLoader::loadAdFromDictionary(control); }
