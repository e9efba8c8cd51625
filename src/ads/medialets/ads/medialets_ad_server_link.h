// MedialetsAdServerLink: the two requests the ad cache makes of the ad server: store an
// ad's impressions (a record's recordImpression) and fetch a close-button skin that an
// ad names but the device lacks (the database, when it gives an ad the default skin).
//
// The installed link answers; until a server installs one, impressions go straight to the
// ad cache database and skins are not fetched. One per launch (a platform::Singletons
// member). Main thread only.
#pragma once

#include <memory>
#include <string>

class MMCachedAd;

class MedialetsAdServerLink {
public:
    virtual ~MedialetsAdServerLink() = default;

    // The ad cache's saveImpressionDataForAd.
    virtual bool saveImpressionDataForAd(const MMCachedAd& ad);
    virtual void verfiyThenDownloadCloseButtonByName(const std::string& name);

    static std::shared_ptr<MedialetsAdServerLink> current();
    // Null puts the default back.
    static void install(std::shared_ptr<MedialetsAdServerLink> link);
};
