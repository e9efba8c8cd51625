// AdMobAnalyticsData: the visit pings of a landing page. Each recordVisit posts one form
// body to the ad server's "/ad_source.php" (site, page, hashed device identifier, request
// version, time, host and referrer, the caller's extra pairs, and "startvisit=1" on the
// object's first visit) and tells the delegate when the ping has ended, whether the server
// took it or not.
//
//   auto analytics = AdMobAnalyticsData::create(siteID, publisherID, host);
//   analytics->setDelegate(self);
//   analytics->recordVisitExtraParams("landing", platform::Value::dictionary({{"t", "2"}}));
//
// Main thread only; pings run on the main run loop. A ping once started is sent whatever
// becomes of the object (a landing page's "done" visit outlives the banner that made
// it); only the delegate of a living object hears of its end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

class AdMobURLDownload;

class AdMobAnalyticsDataDelegate {
public:
    virtual ~AdMobAnalyticsDataDelegate() = default;
    // The ping of the page `identifier` has ended (successfully or not).
    virtual void analyticsProcesssedVisit(const std::string& identifier) {}
};

class AdMobAnalyticsData : public std::enable_shared_from_this<AdMobAnalyticsData> {
public:
    // Without a site id or a host name the object is left uninitialised (nothing stored).
    static std::shared_ptr<AdMobAnalyticsData> create(std::optional<std::string> siteID,
                                                      std::optional<std::string> publisherID,
                                                      std::optional<std::string> httpHost);

    // Nothing for a missing page identifier; `extraParams` is a dictionary or null.
    void recordVisitExtraParams(std::optional<std::string> pageIdentifier, const platform::Value& extraParams);
    void setDelegate(std::weak_ptr<AdMobAnalyticsDataDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::optional<std::string>& analyticsSiteID() const { return analyticsSiteID_; }
    const std::optional<std::string>& publisherID() const { return publisherID_; }
    const std::optional<std::string>& httpHostName() const { return httpHostName_; }
    int visitsRecorded() const { return visitsRecorded_; }
    // Pings of every object, started and not yet ended (for tests and the host's idle).
    static int pingsInFlight();

private:
    AdMobAnalyticsData() = default;
    std::string visitBody(const std::string& pageIdentifier, const platform::Value& extraParams, double now) const;
    void downloadDidEnd(AdMobURLDownload& download);

    std::optional<std::string> analyticsSiteID_;
    std::optional<std::string> publisherID_;
    std::optional<std::string> httpHostName_;
    std::weak_ptr<AdMobAnalyticsDataDelegate> delegate_;
    int visitsRecorded_ = 0;
};
