/*
 * Compares the bundle version with the one stored at the last launch, wipes the feed archives on a
 * change or on a user reset request, and then stores the current version, build number and
 * revision for the next launch.
 */
#include "src/app/launch/version_bookkeeping.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "src/app/storage/feed_archiver.h"

void updateVersionBookkeeping(const platform::Value& plist) {
    auto bundle = platform::Bundle::mainBundle();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    const platform::Value& version = bundle->objectForInfoDictionaryKey(platform::kCFBundleVersionKey);
    const platform::Value& revision = bundle->objectForInfoDictionaryKey(platform::kCVSVNRevisionKey);
    const platform::Value& buildNumber = plist["build"]["pk"];

    platform::Value stored = defaults->objectForKey("version_preference");
    // A first launch, with nothing stored yet, counts as a change and wipes too.
    if (stored.isNull() || stored != version) FeedArchiver::removeAllArchivedData();

    defaults->setObjectForKey(version, "version_preference");
    // The build number is stored as text; when the configuration has none, an empty value is
    // stored in its place.
    defaults->setObjectForKey(buildNumber.isNull() ? platform::Value() : platform::Value(buildNumber.stringValue()),
                              "build_number_preference");
    defaults->setObjectForKey(revision, "revision_preference");

    if (defaults->boolForKey("reset_preference")) {
        FeedArchiver::removeAllArchivedData();
        defaults->setBoolForKey(false, "reset_preference");
    }
}
