// One ad without a banner: the full-screen road with its timeout, and reports that come
// after the request has ended.
#include "platform/foundation/user_defaults.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

// Records the ad's state as it reports: the ad must not hold its lock while reporting.
class StateRecorder : public AdRecorder {
public:
    // Reading state() from inside the report needs the ad's lock to be free. The number is
    // recorded as is and compared with the expected text.
    void adDidLoad(const std::shared_ptr<AdMobAd>& ad) override {
        events.push_back("loaded in state " + std::to_string(ad->state()));
    }
};

class AdTest : public BannerTest {
protected:
    std::shared_ptr<AdMobAd> requestAd(int format) {
        auto ad = AdMobAd::initWithAdFormat(format);
        ad->setDelegate(wrapper);
        ad->setAdDelegate(recorder);
        // Every ad here gets the 320x480 size, whatever its format.
        ad->setSize({320, 480});
        ad->request();
        return ad;
    }
    // This waits on the ad's own reports, not the host's, for at most 10 s of run loop.
    bool runUntilReports(std::size_t count) {
        return platform::RunLoop::main().runUntil([&] { return recorder->events.size() >= count; }, 10);
    }
    // This is the timeout as saved in user defaults, which outlives a single ad.
    static float storedTimeout() {
        return platform::UserDefaults::standardUserDefaults()->floatForKey(kAdMobInterstitialTimeoutKey);
    }

    std::shared_ptr<AdMobDelegateWrapper> wrapper = AdMobDelegateWrapper::create(host, {});
    std::shared_ptr<StateRecorder> recorder = std::make_shared<StateRecorder>();
    // The reply's timeout of 8 is what gets saved for the next full-screen ad.
    std::string fullScreenReply = R"({"timeout":8,"a":"screen","u":"http://127.0.0.1:9/page","au":"http://127.0.0.1:9/acc"})";
};

TEST_F(AdTest, AFullScreenAdTimesOutAfterFiveSecondsUntilTheServerSaysOtherwise) {
    admob.setAdReply(fullScreenReply);
    auto first = requestAd(kAdMobFormatFullScreen);
    clock.advance(0.01);
    // Before any reply arrives, 5 is already stored and used as the first ad's timeout.
    EXPECT_EQ(storedTimeout(), 5.0f);
    EXPECT_EQ(first->timeoutInterval(), 5.0);
    ASSERT_TRUE(runUntilReports(1));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"loaded in state 7"});
    EXPECT_EQ(first->medium(), kAdMobMediumFullScreenPage);
    EXPECT_TRUE(first->openerIsSet());
    EXPECT_EQ(first->accountingPixelUrl().value_or(""), "http://127.0.0.1:9/acc");
    EXPECT_EQ(storedTimeout(), 8.0f);
    // The seventh pair of the query is event=4, which is the full-screen field placed right after
    // ad_type.
    EXPECT_EQ(queryOf(0).at(6), std::make_pair(std::string("event"), std::string("4")));

    // The next ad waits 8 s; its timeout reports failure while loading goes on.
    platform::testing::LogCapture log;
    auto second = requestAd(kAdMobFormatFullScreen);
    clock.advance(0.01);
    EXPECT_EQ(second->timeoutInterval(), 8.0);
    // Moving 8 s reaches the stored timeout. Failure is reported while the reply still arrives
    // later as a load.
    clock.advance(8);
    EXPECT_TRUE(second->hasTimedOut());
    EXPECT_TRUE(log.contains("<AdMob> Ad request has timed out."));
    ASSERT_TRUE(runUntilReports(3));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"loaded in state 7", "failed", "loaded in state 7"}));
}

TEST_F(AdTest, AFullScreenReplyThatIsNeitherPageNorVideoFails) {
    // The action "url" is neither a page nor a video, so the full-screen ad reports failure.
    admob.setAdReply(R"({"a":"url","u":"http://127.0.0.1:9/page"})");
    auto ad = requestAd(kAdMobFormatFullScreen);
    clock.advance(0.01);
    ASSERT_TRUE(runUntilReports(1));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed"});
}

TEST_F(AdTest, ReportsAfterTheRequestEndedAreIgnored) {
    admob.setAdReply(textAdReply(admob));
    auto shown = requestAd(kAdMobFormatBar);
    clock.advance(0.01);
    ASSERT_TRUE(runUntilReports(1));
    // Reports after success leave the ad ready and are not passed to the recorder.
    shown->requestDidFail();     // a flex ad reporting again, say
    shown->requestDidSucceed();
    EXPECT_EQ(shown->state(), AdMobAd::kReady);
    EXPECT_TRUE(shown->readyForDisplay());

    // An empty reply makes this request fail, and the same late reports then leave it failed.
    admob.setAdReply("");
    auto failed = requestAd(kAdMobFormatBar);
    clock.advance(0.01);
    ASSERT_TRUE(runUntilReports(2));
    failed->requestDidFail();
    failed->requestDidSucceed();
    EXPECT_EQ(failed->state(), AdMobAd::kFailed);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"loaded in state 7", "failed"}));
}

}  // namespace
}  // namespace admob_test
