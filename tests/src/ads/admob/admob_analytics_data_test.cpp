// Visit pings: the form body byte for byte, the first visit's marker, and the delegate
// hearing of every ping whether the server took it or not.
#include "src/ads/admob/admob_analytics_data.h"

#include <gmock/gmock.h>

#include "platform/device/device.h"
#include "platform/foundation/clock.h"
#include "tests/src/ads/admob/admob_test.h"

namespace {

using platform::Value;

// This delegate collects the identifier of every visit it is told of, in order.
class VisitRecorder : public AdMobAnalyticsDataDelegate {
public:
    void analyticsProcesssedVisit(const std::string& identifier) override { visits.push_back(identifier); }
    std::vector<std::string> visits;
};

class AdMobAnalyticsDataTest : public AdMobTest {
protected:
    AdMobAnalyticsDataTest() {
        // The o= field in the ping body is derived from this identifier. With "none" the body
        // reads o=(null).
        platform::Settings::setHostValue(platform::kDeviceIdentifierSetting.name, "0123456789abcdef0123456789abcdef01234567");
        analytics->setDelegate(visits);
    }
    bool waitForVisits(std::size_t count) {
        return platform::RunLoop::main().runUntil([&] { return visits->visits.size() >= count; }, 10);
    }

    platform::testing::ManualClock clock;
    // The site id goes to a=, the publisher id into the referer header field, and the host into
    // HTTP_HOST.
    std::shared_ptr<AdMobAnalyticsData> analytics = AdMobAnalyticsData::create("a14site", "a1496ced2842262", "example.com:8080");
    std::shared_ptr<VisitRecorder> visits = std::make_shared<VisitRecorder>();
};

TEST_F(AdMobAnalyticsDataTest, PingsArePostedToTheAdSourceByteForByte) {
    const std::string common =
        "rt=1&ex=1&a=a14site&p=landing%20page%2F1&o=7A3B1EFA99183D93E609F37947304DB9"
        "&v=20100614-iSDK-5096df531ccfaf53&z=%s&h%5BHTTP_HOST%5D=example.com%3A8080"
        "&h%5BHTTP_REFERER%5D=http%3A%2F%2Fa1496ced2842262";
    // The expected body puts the ping's time into the z= slot of the shared part and appends the
    // extra pairs.
    auto expected = [&](const char* time, const std::string& tail) {
        std::string body = common;
        body.replace(body.find("%s"), 2, time);
        return body + tail;
    };

    analytics->recordVisitExtraParams("landing page/1", Value::dictionary({{"t", 2}, {"startvisit", "1"}}));
    ASSERT_TRUE(waitForVisits(1));
    // The 1.5 s moved here shows up as the second ping's z= value, 1.5 above the first.
    clock.advance(1.5);
    analytics->recordVisitExtraParams("landing page/1", Value::dictionary({{"k y", "a&b"}}));
    ASSERT_TRUE(waitForVisits(2));
    analytics->recordVisitExtraParams(std::nullopt, Value());  // no page: no ping

    auto requests = admob.server().requests();
    // Exactly two requests show that the call without a page sent nothing.
    ASSERT_EQ(requests.size(), 2u);
    // The first visit of the object is marked, even when an extra pair carries the mark too.
    EXPECT_EQ(requests[0].body, expected("1767225600.000000", "&t=2&startvisit=1&startvisit=1"));
    // Extra keys and values are percent-encoded: a space becomes %20 and & becomes %26.
    EXPECT_EQ(requests[1].body, expected("1767225601.500000", "&k%20y=a%26b"));
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/ad_source.php");
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    }
    EXPECT_EQ(analytics->visitsRecorded(), 2);
    EXPECT_THAT(visits->visits, ::testing::ElementsAre("landing page/1", "landing page/1"));
}

TEST_F(AdMobAnalyticsDataTest, AFailedPingIsReportedLikeATakenOne) {
    // A server that refuses the connection still leads to the delegate hearing of the visit.
    platform::Settings::setHostValue(kAdMobAdServerURLSetting.name, kRefusingURL);
    analytics->recordVisitExtraParams("p", Value());
    ASSERT_TRUE(waitForVisits(1));
    EXPECT_THAT(visits->visits, ::testing::ElementsAre("p"));
}

TEST_F(AdMobAnalyticsDataTest, WithoutADeviceIdentifierThePingSaysNull) {
    platform::Settings::setHostValue(platform::kDeviceIdentifierSetting.name, "none");
    analytics->recordVisitExtraParams("p", Value());
    ASSERT_TRUE(waitForVisits(1));
    EXPECT_THAT(admob.server().requests().at(0).body, ::testing::HasSubstr("&o=(null)&"));
}

TEST_F(AdMobAnalyticsDataTest, APingStartedIsSentThoughTheObjectGoesAndTellsNobody) {
    admob.server().route("/ad_source.php", [](const testsupport::HTTPServerRequest&) {
        auto response = testsupport::HTTPServerResponse::text(200, "");
        // The reply stalls, so the ping is still open when the object is dropped.
        response.stallAfter = 0;
        return response;
    });
    analytics->recordVisitExtraParams("p", Value());
    // The object is released after the ping has started but before any reply.
    analytics.reset();
    ASSERT_TRUE(waitForRequests(1));
    admob.server().releaseStalls();
    // The loop runs 0.3 s after the stall is released, giving a late report time to arrive. None
    // must.
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(visits->visits.empty());
}

// A missing site id also leaves the publisher id unset, and a missing host leaves the site id
// unset. With all three given, the host is kept.
TEST(AdMobAnalyticsDataCreateTest, WithoutASiteOrAHostNothingIsStored) {
    EXPECT_EQ(AdMobAnalyticsData::create(std::nullopt, "pub", "host")->publisherID(), std::nullopt);
    EXPECT_EQ(AdMobAnalyticsData::create("site", "pub", std::nullopt)->analyticsSiteID(), std::nullopt);
    EXPECT_EQ(AdMobAnalyticsData::create("site", "pub", "host")->httpHostName(), "host");
}

}  // namespace
