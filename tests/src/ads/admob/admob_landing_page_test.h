// The landing-page tests' ground: the banner fixture with the host's screen in a visible
// key window, a loaded banner placed on it, a host that records the four full-screen
// events in one log with the pages' own hooks, and drivers for the system version and the
// clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_modal_helper.h"
#include "src/ads/admob/admob_modal_view_controller.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {

class PageHost : public HostDelegate {
public:
    bool willPresentFullScreenModalFromAd(const AdView&) override { return note("host will present"); }
    bool didPresentFullScreenModalFromAd(const AdView&) override { return note("host did present"); }
    bool willDismissFullScreenModalFromAd(const AdView&) override { return note("host will dismiss"); }
    bool didDismissFullScreenModalFromAd(const AdView&) override { return note("host did dismiss"); }

private:
    bool note(const char* event) {
        events.push_back(event);
        return true;
    }
};

// A page that writes its hooks into the host's log, prefixed with its name.
class RecordingPage : public AdMobModalViewController {
public:
    RecordingPage(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void loadViewWithBounds(const platform::Rect& bounds) override {
        builtWith = bounds;
        note("build");
    }
    void willTakeAwayControl() override { note("taken away"); }
    void willGiveBackControl() override { note("given back"); }
    void landingPageWillAppear() override { note("will appear"); }
    void landingPageDidAppear() override { note("did appear"); }
    void landingPageWillDisappear() override { note("will disappear"); }
    void landingPageDidDisappear() override { note("did disappear"); }
    platform::Rect builtWith;

private:
    void note(const std::string& what) { log_.push_back(name_ + " " + what); }
    std::vector<std::string>& log_;
    std::string name_;
};

class LandingPageTest : public BannerTest {
protected:
    LandingPageTest() {
        host = pageHost;
        window->addSubview(hostScreen()->view());
        window->makeKeyAndVisible();
        platform::testing::clearRecordedAnimations();
    }

    std::shared_ptr<platform::ViewController> hostScreen() const { return *host->screen; }
    static void setSystemVersion(const std::string& version) {
        platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, version);
    }
    // A banner that has received its first ad (every reply `reply`), at the bottom of the host's screen.
    std::shared_ptr<AdMobView> placedBanner(const std::string& reply) {
        admob.setAdReply(reply);
        auto banner = newBanner();
        EXPECT_TRUE(runUntilEvents(1));
        host->events.clear();
        banner->setFrame(platform::Rect(0, 412, 320, 48));
        hostScreen()->view()->addSubview(banner);
        return banner;
    }
    std::shared_ptr<RecordingPage> newPage(const std::string& name) {
        return std::make_shared<RecordingPage>(host->events, name);
    }
    std::shared_ptr<AdMobDelegateWrapper> wrapperOf(const std::shared_ptr<AdMobView>& banner) const {
        return banner->controller()->pubDelegate();
    }
    // The names of the animations recorded since the last clear, in order.
    static std::vector<std::string> animationNames() {
        std::vector<std::string> names;
        for (auto& animation : platform::testing::recordedAnimations()) names.push_back(animation->name);
        return names;
    }

    std::shared_ptr<PageHost> pageHost = std::make_shared<PageHost>();
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
};

}  // namespace admob_test
