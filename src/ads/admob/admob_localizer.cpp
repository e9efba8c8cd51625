/*
 * Looks up UI strings in a per-language strings file kept in Documents under the SDK version, and
 * downloads that file from the static server when it is absent. The language is fixed at
 * construction: the first of the user's preferred languages, or "en" if there are none. Lookups
 * load the file once under a mutex. Downloads report back through callbacks that hold the
 * localizer weakly, so a running download keeps no localizer alive.
 */
#include "src/ads/admob/admob_localizer.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/user_defaults.h"
#include "src/ads/admob/admob_servers.h"
#include "src/ads/admob/admob_url_download.h"

std::shared_ptr<AdMobLocalizer> AdMobLocalizer::sharedLocalizer() {
    return platform::Singletons::instance<AdMobLocalizer>([] { return std::make_shared<AdMobLocalizer>(); });
}

AdMobLocalizer::AdMobLocalizer()
    : cacheDirectory_(platform::joinPath(platform::Sandbox::documentsDirectory(),
                                         std::string("admob/localization_cache/") + kAdMobSDKVersion)) {
    platform::Error error;
    if (!platform::createDirectory(cacheDirectory_, &error))
        platform::log("<AdMob> could not create the localization cache: %@", error.localizedDescription());
    platform::Value languages = platform::UserDefaults::standardUserDefaults()->arrayForKey(platform::kAppleLanguagesKey);
    preferredLanguage_ =
        languages.isArray() && languages.count() > 0 ? languages.asArray().front().description() : std::string("en");
}

std::optional<std::string> AdMobLocalizer::currentLocale() {
    platform::Value locale = platform::UserDefaults::standardUserDefaults()->objectForKey(platform::kAppleLocaleKey);
    if (!locale.isString()) return std::nullopt;
    return locale.asString();
}

std::string AdMobLocalizer::stringsPathForLanguage(const std::string& language) const {
    return platform::joinPath(cacheDirectory_, language + ".strings");
}

std::string AdMobLocalizer::localizedStringForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    // The strings load only on the first lookup, so a file written later by a download is not seen
    // by this localizer. A missing, empty or unparsable file gives an empty dictionary.
    if (!strings_) {
        auto bytes = platform::readFile(stringsPathForLanguage(preferredLanguage_));
        std::optional<platform::Value> read;
        if (bytes && !bytes->empty()) read = platform::PropertyListSerialization::propertyListFromData(*bytes);
        strings_ = read && read->isDictionary() ? std::move(*read) : platform::Value::dictionary();
    }
    const platform::Value& text = (*strings_)[key];
    // A missing, non-text or empty entry gives the key itself.
    if (!text.isString() || text.asString().empty()) return key;
    return text.asString();
}

void AdMobLocalizer::downloadResourcesIfNecessary() {
    // Any file stops further downloads for that language, including the empty one written after an
    // HTTP error.
    if (platform::fileExists(stringsPathForLanguage(preferredLanguage_))) return;
    auto download = AdMobURLDownload::create();
    // The language travels as the identifier so that the callbacks file the answer under the
    // language that was requested.
    download->setIdentifier(preferredLanguage_);
    download->setDelegate(weak_from_this());
    std::weak_ptr<AdMobLocalizer> self = weak_from_this();
    download->setSuccessSelector([self](AdMobURLDownload& d) {
        if (auto localizer = self.lock()) localizer->downloadDidSucceed(d);
    });
    download->setFailureSelector([self](AdMobURLDownload& d) {
        if (auto localizer = self.lock()) localizer->downloadDidFail(d);
    });
    download->loadContentsOfURLAtString(AdMobServers::staticURL(std::string("/static/iphone/i18n/") + kAdMobSDKVersion + "/" +
                                                                AdMobURLDownload::encodeURL(preferredLanguage_) + ".strings"));
}

void AdMobLocalizer::downloadDidSucceed(AdMobURLDownload& download) {
    std::string language = download.identifier().value_or(preferredLanguage_);
    platform::Error error;
    if (!platform::writeFileAtomically(stringsPathForLanguage(language), download.data(), &error))
        platform::log("<AdMob> could not store the strings of %@: %@", language, error.localizedDescription());
    // A failed write is only logged; with no file present, the next check downloads again.
    download.cancel();
}

void AdMobLocalizer::downloadDidFail(AdMobURLDownload& download) {
    // Only a language the server answered for (with an error page) is marked as lacking;
    // after a network failure the next ad request asks again.
    if (download.error().code == kAdMobURLDownloadHTTPStatusError) {
        std::string language = download.identifier().value_or(preferredLanguage_);
        // The empty file is read as an empty dictionary, so every key in that language falls back
        // to itself.
        platform::writeFileAtomically(stringsPathForLanguage(language), std::string_view());
    }
    download.cancel();
}
