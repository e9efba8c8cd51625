// The delegate wrapper: current forms first, deprecated ones with their notice, defaults,
// and events moved to the main thread.
#include <thread>

#include "platform/device/device.h"
#include "platform/foundation/settings.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

// A host written against the old protocol: only the no-argument forms.
class OldHost : public AdMobDelegate {
public:
    // Each override answers only the old no-argument form, so the wrapper can reach this host only
    // through its deprecated paths, and the test counts the notices those paths log.
    std::optional<std::string> publisherId() override { return std::string("old-id"); }
    ViewControllerAnswer currentViewController() override { return std::make_shared<platform::ViewController>(); }
    // The four modal events and the terminate event all go through record, so the order of events
    // shows the order in which the wrapper forwarded them.
    bool willPresentFullScreenModal() override { return record("will present"); }
    bool didPresentFullScreenModal() override { return record("did present"); }
    bool willDismissFullScreenModal() override { return record("will dismiss"); }
    bool didDismissFullScreenModal() override { return record("did dismiss"); }
    bool applicationWillTerminateFromAd() override { return record("terminate"); }
    std::optional<platform::Color> primaryTextColor() override { return platform::Color::blackColor(); }
    // Paired with no location override, this gives the case where locationString comes back empty
    // after logging the old-location notice once.
    bool implementsLocation() const override { return true; }
    std::vector<std::string> events;

private:
    bool record(const char* event) {
        events.push_back(event);
        return true;
    }
};

// BannerTest supplies the host, the admob server and the run loop used below.
class DelegateWrapperTest : public BannerTest {};

// Counts captured lines that contain part anywhere, so a notice logged on every call shows up as a
// count above one.
std::size_t linesContaining(const platform::testing::LogCapture& log, const std::string& part) {
    auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST_F(DelegateWrapperTest, DeprecatedFormsAnswerWithOneNoticePerCall) {
    auto old = std::make_shared<OldHost>();
    auto wrapper = AdMobDelegateWrapper::create(old, {});
    platform::testing::LogCapture log;
    // Two calls give two notices, so the notice is logged per call, not once per wrapper.
    EXPECT_EQ(wrapper->publisherId(), "old-id");
    EXPECT_EQ(wrapper->publisherId(), "old-id");
    EXPECT_EQ(linesContaining(log, "<AdMob> -publisherId has been deprecated and can be deleted from your code."), 2u);
    EXPECT_TRUE(wrapper->currentViewController());
    EXPECT_EQ(linesContaining(log, "<AdMob> -currentViewController has been deprecated"), 1u);

    // Each current-form event falls back to the matching old form; applicationWillTerminate
    // reaches applicationWillTerminateFromAd.
    wrapper->willPresentFullScreenModal();
    wrapper->didPresentFullScreenModal();
    wrapper->willDismissFullScreenModal();
    wrapper->didDismissFullScreenModal();
    wrapper->applicationWillTerminate();
    EXPECT_EQ(old->events, (std::vector<std::string>{"will present", "did present", "will dismiss", "did dismiss", "terminate"}));
    for (const char* name : {"willPresentFullScreenModal", "didPresentFullScreenModal", "willDismissFullScreenModal",
                             "didDismissFullScreenModal", "applicationWillTerminateFromAd"})
        EXPECT_EQ(linesContaining(log, std::string("<AdMob> The delegate method ") + name + " has been replaced by"), 1u) << name;

    EXPECT_EQ(wrapper->primaryTextColor(), platform::Color::blackColor());
    EXPECT_EQ(linesContaining(log, "The delegate method primaryTextColor has been replaced"), 1u);
    // No secondary colour of its own: the primary chain answers (with its notice again).
    EXPECT_EQ(wrapper->secondaryTextColor(), platform::Color::blackColor());
    EXPECT_EQ(linesContaining(log, "The delegate method primaryTextColor has been replaced"), 2u);
    EXPECT_FALSE(wrapper->locationString());
    EXPECT_EQ(linesContaining(log, "<AdMob> -(CLLocation *)location has been deprecated."), 1u);
}

// The fixture's host answers in the current forms, so nothing is logged, and values it leaves out
// come from the wrapper's defaults, such as white text and the server's ad_source.php endpoint.
TEST_F(DelegateWrapperTest, CurrentFormsAnswerSilentlyAndMissingOnesGetDefaults) {
    auto wrapper = AdMobDelegateWrapper::create(host, {});
    platform::testing::LogCapture log;
    EXPECT_EQ(wrapper->publisherId(), "a1496ced2842262");
    EXPECT_EQ(wrapper->primaryTextColor(), platform::Color::whiteColor());
    EXPECT_EQ(wrapper->secondaryTextColor(), platform::Color::whiteColor());
    EXPECT_EQ(wrapper->adBackgroundColor(), platform::Color::colorWithRedGreenBlueAlpha(0.443, 0.514, 0.631, 1.0));
    EXPECT_EQ(wrapper->adserverEndpoint(), admob.baseURL() + "/ad_source.php");
    EXPECT_FALSE(wrapper->testAdAction());
    // Even a fallback that finds nothing must stay silent, which the empty log then confirms.
    wrapper->willPresentFullScreenModal();  // implemented in neither form: nothing
    EXPECT_TRUE(log.lines().empty());

    // With an empty weak pointer, required methods answer empty and log a must-implement line
    // instead.
    auto none = AdMobDelegateWrapper::create(std::weak_ptr<AdMobDelegate>(), {});
    EXPECT_EQ(none->publisherId(), "");
    EXPECT_TRUE(log.contains("<AdMob> Must implement required method -publisherIdForAd:(AdMobView *)adView in your delegate."));
    EXPECT_FALSE(none->currentViewController());
    EXPECT_TRUE(log.contains("<AdMob> Must implement required method -currentViewControllerForAd:(AdMobView *)adView"));
}

// The system version decides whether the host is asked: at 2.2.1 it is never asked and the answer
// is empty, at 3.1.3 it is asked once.
TEST_F(DelegateWrapperTest, OldSystemsAreNotAskedForAViewController) {
    auto wrapper = AdMobDelegateWrapper::create(host, {});
    platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, "2.2.1");
    EXPECT_FALSE(wrapper->currentViewController());
    EXPECT_EQ(host->viewControllerQuestions, 0);
    platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, "3.1.3");
    EXPECT_TRUE(wrapper->currentViewController());
    EXPECT_EQ(host->viewControllerQuestions, 1);
}

TEST_F(DelegateWrapperTest, EventsFromAnotherThreadRunOnTheMainThread) {
    struct ThreadRecorder : HostDelegate {
        bool didReceiveAd(const AdView&) override {
            // Reads the thread inside the override, the only place where the hop to the main
            // thread can be seen.
            onMain = platform::RunLoop::isMainThread();
            return HostDelegate::didReceiveAd(nullptr);
        }
        bool onMain = false;
    };
    auto recorder = std::make_shared<ThreadRecorder>();
    auto wrapper = AdMobDelegateWrapper::create(recorder, {});
    // The worker sets this after didReceiveAd returns, and the main loop below turns until it
    // flips.
    std::atomic<bool> returned = false;
    std::thread worker([&] {
        wrapper->didReceiveAd();
        returned = true;  // only once the delegate has run
    });
    // The main loop must keep turning so that work handed to the main thread can run; it gives up
    // after 10 seconds.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return returned.load(); }, 10));
    worker.join();
    EXPECT_TRUE(recorder->onMain);
    EXPECT_EQ(recorder->events, std::vector<std::string>{"received"});
}

}  // namespace
}  // namespace admob_test
