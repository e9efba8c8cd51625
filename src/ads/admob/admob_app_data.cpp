/*
 * Reads three optional name strings from the main bundle's info dictionary once, in the
 * constructor, and hands out that one instance through sharedAppData(); the accessors only return
 * what was read then.
 */
#include "src/ads/admob/admob_app_data.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/singletons.h"

namespace {

// Empty when the key is absent or its value is not a string, so a non-string entry reads the same
// as a missing one.
std::optional<std::string> infoString(const platform::Bundle& bundle, const char* key) {
    const platform::Value& value = bundle.objectForInfoDictionaryKey(key);
    if (!value.isString()) return std::nullopt;
    return value.asString();
}

}  // namespace

std::shared_ptr<AdMobAppData> AdMobAppData::sharedAppData() {
    return platform::Singletons::instance<AdMobAppData>([] { return std::make_shared<AdMobAppData>(); });
}

AdMobAppData::AdMobAppData() {
    auto bundle = platform::Bundle::mainBundle();
    bundleDisplayName_ = infoString(*bundle, platform::kCFBundleDisplayNameKey);
    bundleName_ = infoString(*bundle, platform::kCFBundleNameKey);
    bundleIdentifier_ = infoString(*bundle, platform::kCFBundleIdentifierKey);
}
