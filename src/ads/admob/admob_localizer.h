// AdMobLocalizer: the AdMob library's user-interface texts in the device's preferred
// language. The texts come from a strings file (a property-list dictionary from key to
// text) that is downloaded once per language and library version into
// Documents/admob/localization_cache/20100614/<language>.strings; an empty file there marks
// a language the server lacks, so it is not asked for again.
//
// The texts are read on the first lookup and kept for the launch: a file that arrives
// later serves the next launch. A missing or empty text shows its key.
//
//   AdMobLocalizer::sharedLocalizer()->downloadResourcesIfNecessary();   // at the first ad request
//   std::string title = AdMobLocalizer::sharedLocalizer()->localizedStringForKey("Cancel");
//
// One per launch (a Singletons member); lookups are thread-safe, the download runs on the
// main run loop.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

class AdMobURLDownload;

class AdMobLocalizer : public std::enable_shared_from_this<AdMobLocalizer> {
public:
    static std::shared_ptr<AdMobLocalizer> sharedLocalizer();
    // Makes the cache folder and fixes the preferred language; use sharedLocalizer().
    AdMobLocalizer();

    // The first of the "AppleLanguages" user default, or "en".
    const std::string& preferredLanguage() const { return preferredLanguage_; }
    // The "AppleLocale" user default when it is a string.
    static std::optional<std::string> currentLocale();

    std::string localizedStringForKey(const std::string& key);
    // The shared localizer's text for `key`: what the library's views show.
    static std::string localized(const std::string& key) { return sharedLocalizer()->localizedStringForKey(key); }
    // Downloads the language's strings file from the static-asset server unless it is there.
    void downloadResourcesIfNecessary();
    std::string stringsPathForLanguage(const std::string& language) const;

private:
    void downloadDidSucceed(AdMobURLDownload& download);
    void downloadDidFail(AdMobURLDownload& download);

    std::string cacheDirectory_;
    std::string preferredLanguage_;
    std::mutex mutex_;
    std::optional<platform::Value> strings_;  // loaded on the first lookup
};
