/*
 * Builds and sends landing-page visit pings. create stores the site, publisher and host only when
 * both the site and the host are given. Each recordVisitExtraParams formats a form body from them,
 * counts the visit, and posts the body to the ad-source URL with a download whose success and
 * failure both lead to downloadDidEnd. A shared atomic counter follows every ping from its start
 * until its callbacks are destroyed. downloadDidEnd tells a still-living delegate the page
 * identifier, then cancels the download.
 */
#include "src/ads/admob/admob_analytics_data.h"

#include <atomic>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "src/ads/admob/admob_servers.h"
#include "src/ads/admob/admob_url_download.h"

namespace {

// What the platform's formatting writes for a missing object.
std::string orNull(const std::optional<std::string>& text) { return text ? *text : std::string("(null)"); }

constexpr unsigned kReloadIgnoringLocalAndRemoteCacheData = 4;

std::atomic<int> pingsInFlight{0};

// Counts a ping from its start until its download lets go of its callbacks.
struct PingInFlight {
    // The count rises when a guard is made and falls when the guard is destroyed, which happens
    // when the last callback holding it goes, not when the server answers.
    PingInFlight() { ++pingsInFlight; }
    ~PingInFlight() { --pingsInFlight; }
    PingInFlight(const PingInFlight&) = delete;
    PingInFlight& operator=(const PingInFlight&) = delete;
};

}  // namespace

std::shared_ptr<AdMobAnalyticsData> AdMobAnalyticsData::create(std::optional<std::string> siteID,
                                                               std::optional<std::string> publisherID,
                                                               std::optional<std::string> httpHost) {
    std::shared_ptr<AdMobAnalyticsData> data(new AdMobAnalyticsData());
    // A missing site id or host returns an object with all three fields empty; the publisher id
    // alone is not required.
    if (!siteID || !httpHost) return data;
    data->analyticsSiteID_ = std::move(siteID);
    data->publisherID_ = std::move(publisherID);
    data->httpHostName_ = std::move(httpHost);
    return data;
}

std::string AdMobAnalyticsData::visitBody(const std::string& pageIdentifier, const platform::Value& extraParams,
                                          double now) const {
    // Missing values print as "(null)", e.g. no site id gives "a=(null)". The page identifier and
    // host are URL-encoded, while the site id and publisher id go in as they are.
    std::string body = platform::format("rt=1&ex=1&a=%@&p=%@&o=%@&v=%@&z=%lf", orNull(analyticsSiteID_),
                                        AdMobURLDownload::encodeURL(pageIdentifier), orNull(AdMobURLDownload::hashedISU()),
                                        kAdMobRequestVersion, now);
    body += platform::format("&h%%5BHTTP_HOST%%5D=%@", httpHostName_ ? AdMobURLDownload::encodeURL(*httpHostName_)
                                                                       : std::string("(null)"));
    body += "&h%5BHTTP_REFERER%5D=http%3A%2F%2F" + orNull(publisherID_);
    if (extraParams.isDictionary())
        for (const auto& [key, value] : extraParams.asDictionary())
            body += platform::format("&%@=%@", AdMobURLDownload::encodeURL(key),
                                     AdMobURLDownload::encodeURL(value.description()));
    // visitsRecorded_ is read before recordVisitExtraParams increments it, so only the object's
    // first ping carries startvisit=1.
    if (visitsRecorded_ == 0) body += platform::format("&%@=%@", "startvisit", "1");
    return body;
}

void AdMobAnalyticsData::recordVisitExtraParams(std::optional<std::string> pageIdentifier,
                                                const platform::Value& extraParams) {
    // A missing page identifier sends no ping and counts no visit.
    if (!pageIdentifier) return;
    std::string body = visitBody(*pageIdentifier, extraParams, platform::Clock::now());
    ++visitsRecorded_;

    auto download = AdMobURLDownload::create();
    download->setIdentifier(*pageIdentifier);
    download->setCachePolicy(kReloadIgnoringLocalAndRemoteCacheData);
    download->setDelegate(weak_from_this());
    std::weak_ptr<AdMobAnalyticsData> self = weak_from_this();
    // The callback holds the object weakly, so the ping runs on after the object is freed. One
    // guard is shared by the success and failure callbacks, so the count drops only when both
    // copies are gone.
    auto ended = [self, counted = std::make_shared<PingInFlight>()](AdMobURLDownload& d) {
        if (auto analytics = self.lock()) analytics->downloadDidEnd(d);
    };
    download->setSuccessSelector(ended);
    download->setFailureSelector(ended);
    download->loadContentsOfURLAtStringPostBodyContentType(AdMobServers::adSourceURL(),
                                                           platform::Data(body.begin(), body.end()), std::nullopt);
}

int AdMobAnalyticsData::pingsInFlight() { return ::pingsInFlight.load(); }

void AdMobAnalyticsData::downloadDidEnd(AdMobURLDownload& download) {
    if (auto delegate = delegate_.lock()) delegate->analyticsProcesssedVisit(download.identifier().value_or(""));
    // The download is cancelled after the delegate hears, whether it ended in success or failure.
    download.cancel();
}
