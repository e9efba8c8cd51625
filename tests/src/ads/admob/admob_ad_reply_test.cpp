// The ad server's reply: which replies make an ad (and of which kind), and which fail.
#include "platform/device/device.h"
#include "platform/foundation/settings.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

// Each case runs a fresh banner against one queued reply and judges it by the single event its
// host delegate receives.
class AdReplyTest : public BannerTest {
protected:
    // Runs one banner against `reply`; the banner's outcome is the host's one event.
    std::shared_ptr<AdMobView> runBanner(const std::string& reply, int status = 200) {
        // A new host for each run means the events start empty, so runUntilEvents(1) waits for
        // this banner's outcome alone.
        host = std::make_shared<HostDelegate>();
        // The reply and its status are queued before the banner exists, so the banner's first
        // request gets them.
        admob.queueAdReply(reply, status);
        auto banner = newBanner();
        EXPECT_TRUE(runUntilEvents(1)) << reply;
        return banner;
    }
    // True if any request the test server saw had exactly this path.
    bool requested(const std::string& path) const {
        for (const auto& request : admob.server().requests())
            if (request.path == path) return true;
        return false;
    }
};

TEST_F(AdReplyTest, RepliesThatMakeAnAd) {
    std::string click = admob.urlFor("/click/c1");
    struct Case {
        std::string name;
        std::string reply;
        int medium;
    };
    // Each reply must produce the medium listed beside it.
    const Case cases[] = {
        {"text ad", textAdReply(admob), kAdMobMediumText},
        {"image banner", R"({"banner":")" + admob.urlFor("/static/iphone/img/banner.png") +
                             R"(","6":"url","18":"url","jsonp_url":")" + click + "\"}",
         kAdMobMediumImage},
        {"search ad", R"({"20":"1","204":"/static/iphone/img/tile.png","6":"url","18":"search","21":"Search the web",)"
                      R"("jsonp_url":")" + click + "\"}",
         kAdMobMediumSearch},
        {"text ad with its click described whole",
         R"({"text":"Read the Varnex Daily","204":"/static/iphone/img/ad_icon.png","o":{"a":"url","u":"http://127.0.0.1:9/"},)"
         R"("jsonp_url":")" + click + "\"}",
         kAdMobMediumText},
    };
    for (const auto& c : cases) {
        auto banner = runBanner(c.reply);
        EXPECT_EQ(host->events, std::vector<std::string>{"received"}) << c.name;
        auto ad = banner->controller()->currentlyDisplayedAd();
        ASSERT_TRUE(ad) << c.name;
        EXPECT_EQ(ad->medium(), c.medium) << c.name;
        EXPECT_TRUE(ad->userImage()) << c.name;
        // Only the helper's text ad uses its own click URL, /click/c123; the other cases use
        // click.
        EXPECT_EQ(ad->jsonpUrl().value_or(""), c.name == "text ad" ? admob.urlFor("/click/c123") : click) << c.name;
        // A text ad carries action 1 and an icon beside its text, and its opener is set only when
        // the reply has an "o" object.
        if (c.medium == kAdMobMediumText) {
            EXPECT_EQ(ad->text().value_or(""), "Read the Varnex Daily") << c.name;
            EXPECT_EQ(ad->action(), 1) << c.name;
            EXPECT_TRUE(ad->actionImage()) << c.name << ": the action's icon beside the text";
            EXPECT_EQ(ad->openerIsSet(), c.reply.find("\"o\":") != std::string::npos) << c.name;
        }
    }
    // The helper's reply is checked again for the fields a text ad shows.
    auto text = runBanner(textAdReply(admob))->controller()->currentlyDisplayedAd();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text().value_or(""), "Read the Varnex Daily");
    EXPECT_EQ(text->userString().value_or(""), "Varnex Daily");
    EXPECT_EQ(text->action(), 1);
    EXPECT_EQ(text->actionImageName().value_or(""), "url");
    EXPECT_TRUE(text->actionImage());
}

TEST_F(AdReplyTest, ASearchIconIsNeverFetched) {
    // With "18" set to search, the ad icon is still fetched but no search icon is, and the ad ends
    // up with no action image.
    auto banner = runBanner(textAdReply(admob, R"("18":"search")"));
    EXPECT_EQ(host->events, std::vector<std::string>{"received"});
    EXPECT_TRUE(requested("/static/iphone/img/ad_icon.png"));
    EXPECT_FALSE(requested("/static/iphone/img/search.png"));
    EXPECT_FALSE(banner->controller()->currentlyDisplayedAd()->actionImage());
}

TEST_F(AdReplyTest, PixelsAndRefreshAreTakenFromTheReply) {
    // The space in the tracking pixel's query is escaped as %20, and refreshInterval becomes
    // nextRefresh.
    auto banner = runBanner(textAdReply(admob, R"("cpm_url":"http://127.0.0.1:9/cpm","tracking_pixel":"http://127.0.0.1:9/px?a=b c","refreshInterval":30)"));
    auto ad = banner->controller()->currentlyDisplayedAd();
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->accountingPixelUrl().value_or(""), "http://127.0.0.1:9/cpm");
    EXPECT_EQ(ad->trackingPixelUrl().value_or(""), "http://127.0.0.1:9/px?a=b%20c");
    EXPECT_EQ(ad->nextRefresh(), 30);
}

TEST_F(AdReplyTest, RepliesThatFail) {
    std::string click = admob.urlFor("/click/c1");
    struct Case {
        std::string name;
        std::string reply;
        int status;
    };
    // Each reply lacks a required part, cannot be parsed, has an image that cannot be decoded, or
    // comes with status 500.
    const Case cases[] = {
        {"icon path without text", R"({"204":"/static/iphone/img/ad_icon.png","6":"url","18":"url","jsonp_url":")" + click + "\"}", 200},
        {"no action", R"({"text":"t","204":"/static/iphone/img/ad_icon.png","jsonp_url":")" + click + "\"}", 200},
        {"no click URL", R"({"text":"t","6":"url","204":"/static/iphone/img/ad_icon.png"})", 200},
        {"no image", R"({"text":"t","6":"url","jsonp_url":")" + click + "\"}", 200},
        {"an opener but no markup", R"({"o":{"a":"url","u":"http://127.0.0.1:9/"},"jsonp_url":")" + click + "\"}", 200},
        {"bad JSON", R"({"text":"t",)", 200},
        {"a JSON array", R"([{"text":"t"}])", 200},
        {"an empty dictionary", "{}", 200},
        {"an empty body", "", 200},
        {"bad UTF-8", "{\"text\":\"\xff\xfe\"}", 200},
        {"an undecodable image", R"({"banner":")" + admob.urlFor("/not_an_image.png") + R"(","6":"url","jsonp_url":")" + click + "\"}", 200},
        {"a server error", textAdReply(admob), 500},
    };
    for (const auto& c : cases) {
        auto banner = runBanner(c.reply, c.status);
        EXPECT_EQ(host->events, std::vector<std::string>{"failed"}) << c.name;
        EXPECT_FALSE(banner->controller()->currentlyDisplayedAd()) << c.name;
        // After a failure the banner keeps no subview with tag 1.
        EXPECT_FALSE(banner->viewWithTag(1)) << c.name;
    }
}

TEST_F(AdReplyTest, ViewControllersAreNeededFromSystemThreeOn) {
    struct Case {
        const char* systemVersion;
        bool givesController;
        const char* outcome;
        int questions;
    };
    // From 3.0 on, the banner asks the host for a view controller, and without one it fails and
    // logs; under 2.2.1 it never asks.
    const Case cases[] = {
        {"3.1.3", false, "failed", 1}, {"3.0", false, "failed", 1}, {"3.0", true, "received", 1},
        {"2.2.1", false, "received", 0},
    };
    for (const auto& c : cases) {
        // This sets the system version the device reports for this case.
        platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, c.systemVersion);
        platform::testing::LogCapture log;
        host = std::make_shared<HostDelegate>();
        // A nullopt screen leaves the host with no view controller to give.
        if (!c.givesController) host->screen = std::nullopt;
        admob.queueAdReply(textAdReply(admob));
        auto banner = newBanner();
        ASSERT_TRUE(runUntilEvents(1)) << c.systemVersion;
        // Settling after the event means any later question or log line is counted too.
        settle();
        EXPECT_EQ(host->events, std::vector<std::string>{c.outcome}) << c.systemVersion;
        EXPECT_EQ(host->viewControllerQuestions, c.questions) << c.systemVersion;
        EXPECT_EQ(log.contains("requires a valid view controller"), std::string(c.outcome) == "failed") << c.systemVersion;
    }
}

TEST_F(AdReplyTest, AFailedFirstRequestLeavesTheBannerEmptyForGood) {
    auto banner = runBanner("");
    std::weak_ptr<AdMobView> weak = banner;
    // After the failure the controller holds no creation reference, which is why the weak pointer
    // expires once the banner is reset.
    EXPECT_FALSE(banner->controller()->holdsCreationReference());
    EXPECT_TRUE(banner->controller()->hasServerSuppliedRefreshRate());
    std::size_t requests = admob.adRequests().size();
    // Neither an explicit request nor ten minutes on the clock sends another ad request.
    banner->requestFreshAd();
    clock.advance(600);
    settle();
    EXPECT_EQ(admob.adRequests().size(), requests);
    banner.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace admob_test
