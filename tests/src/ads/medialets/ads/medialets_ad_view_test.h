// The ad view tests' fixture: tracking started, a test controller class registered by
// name, a key window on screen, a 320 by 50 ad view on it, and helpers that seed the ad
// cache through MMCachedAdDatabase and record notifications and delegate messages.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/class_registry.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "src/ads/medialets/analytics/medialets_tracked_event.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

// A controller whose rendering ends on a later pass of the main loop, as a page's load does.
class TestAdViewController : public MedialetsAdViewController {
public:
    // The name under which the fixture registers this class and which seedAd writes as each seeded
    // ad's avcClassName. The destructor unregisters it, so each test starts with a fresh
    // registration.
    static constexpr const char* kClassName = "TestAdViewController";

    // The view is 320 by 50, the same size as the seeded banner and the ad view's frame.
    void loadView() override { setView(std::make_shared<platform::View>(platform::Rect(0, 0, 320, 50))); }
    // Rendering is reported on a later pass of the main run loop, never within this call, so a
    // test must run the loop before it hears didFinishRendering.
    void loadAdViewController() override {
        MedialetsAdViewController::loadAdViewController();
        // Without an ad nothing is posted, so rendering never finishes.
        if (!ad()) return;
        // The posted block holds only a weak pointer. If the controller is gone before the block
        // runs, lock yields null and the block does nothing.
        platform::RunLoop::main().post([weak = std::weak_ptr(selfController())] {
            if (auto self = platform::pointerCast<MedialetsAdViewController>(weak.lock())) self->adDidFinishRendering();
        });
    }
};

// Every message it hears, by name.
class RecordingAdViewDelegate : public MedialetsAdViewDelegate {
public:
    // Names in the order they arrived, duplicates kept, so count can tell how often one message
    // came.
    std::vector<std::string> heard;
    // Returned as the delegate's answer to whether it implements didBecomeAvailable. It is false
    // unless a test sets it.
    bool answersAvailability = false;
    // Returned by adViewShouldHide after the call is recorded. When empty, the delegate gives no
    // answer either way.
    std::optional<bool> shouldHide;

    void adViewWillStartFullScreen(MedialetsAdView&) override { heard.push_back("willStartFullScreen"); }
    void adViewDidStartFullScreen(MedialetsAdView&) override { heard.push_back("didStartFullScreen"); }
    void adViewWillEndFullScreen(MedialetsAdView&) override { heard.push_back("willEndFullScreen"); }
    void adViewDidEndFullScreen(MedialetsAdView&) override { heard.push_back("didEndFullScreen"); }
    void adViewWillDisplayInterstitial(MedialetsAdView&) override { heard.push_back("willDisplayInterstitial"); }
    void adViewDidDisplayInterstitial(MedialetsAdView&) override { heard.push_back("didDisplayInterstitial"); }
    void adViewWillDismissInterstitial(MedialetsAdView&) override { heard.push_back("willDismissInterstitial"); }
    void adViewDidDismissInterstitial(MedialetsAdView&) override { heard.push_back("didDismissInterstitial"); }
    void adViewWillDisplayEmbeddedBrowser(MedialetsAdView&) override { heard.push_back("willDisplayBrowser"); }
    void adViewDidDisplayEmbeddedBrowser(MedialetsAdView&) override { heard.push_back("didDisplayBrowser"); }
    void adViewWillDismissEmbeddedBrowser(MedialetsAdView&) override { heard.push_back("willDismissBrowser"); }
    void adViewDidDismissEmbeddedBrowser(MedialetsAdView&) override { heard.push_back("didDismissBrowser"); }
    bool implementsAdViewDidBecomeAvailable() const override { return answersAvailability; }
    void adViewDidBecomeAvailable(MedialetsAdView&) override { heard.push_back("didBecomeAvailable"); }
    void adViewDidFinishRendering(MedialetsAdView&) override { heard.push_back("didFinishRendering"); }
    std::optional<bool> adViewShouldHide(MedialetsAdView&) override {
        heard.push_back("shouldHide");
        return shouldHide;
    }

    // How many times `message` was heard, 0 when never.
    std::size_t count(const std::string& message) const { return std::size_t(std::count(heard.begin(), heard.end(), message)); }
};

// A recording delegate that answers the host's question about an ad page's custom link as told.
class VetoingAdViewDelegate : public RecordingAdViewDelegate {
public:
    // The interrogator's reply, empty (no answer) by default. Unlike the other messages, the
    // interrogation is not added to heard.
    std::optional<bool> answer;
    std::optional<bool> adViewCustomInteractionInterrogator(MedialetsAdView&, const platform::URLRequest&,
                                                            const std::string&, const std::string&,
                                                            platform::WebViewNavigationType, const std::string&) override {
        return answer;
    }
};

class MedialetsAdViewTest : public MedialetsTest {
protected:
    // Tracking is started and the controller class registered before any ad view exists. The 320
    // by 50 ad view sits at y 100 of a key, visible window that fills the screen. The observer has
    // an empty name and no object, so it receives every notification, and the block keeps only the
    // names that begin with "MMAD".
    MedialetsAdViewTest() {
        start();
        MedialetsAdViewController::registerAdViewControllerClass<TestAdViewController>(TestAdViewController::kClassName);
        window = std::make_shared<platform::Window>(platform::Screen::bounds());
        window->makeKeyAndVisible();
        adView = std::make_shared<MedialetsAdView>(platform::Rect(0, 100, 320, 50));
        window->addSubview(adView);
        delegate = std::make_shared<RecordingAdViewDelegate>();
        adView->setDelegate(delegate);
        platform::NotificationCenter::defaultCenter().addObserver(
            notificationsOwner, "", nullptr, [this](const platform::Notification& n) {
                // rfind from position 0 is a prefix test: "MMADx" is kept, "XMMAD" is not.
                if (n.name.rfind("MMAD", 0) == 0) posted.push_back(n.name);
            });
    }
    // The controller is detached first, then the loop runs until no pixel request remains or the
    // limit of 20 passes. The result of the wait is not checked, and the class is unregistered
    // last.
    ~MedialetsAdViewTest() override {
        adView->setAdVC(nullptr);
        // A pixel request still on its way would outlive the test.
        platform::RunLoop::current().runUntil([] { return MedialetsAdViewController::trackingPixelsInFlight() == 0; }, 20);
        platform::ClassRegistry::unregisterClass(TestAdViewController::kClassName);
    }

    // A cached 320 by 50 banner of slot type 3 shown by the test controller, with its folder.
    static std::shared_ptr<MMCachedAd> seedAd(const std::string& id, platform::Value control = platform::Value::dictionary()) {
        // `id` always replaces any adID in `control`. Every other default is set only where
        // `control` has no value for that key, so passing {"width", 300} keeps 300 while height
        // stays 50. Insertion into the shared cache is checked with EXPECT_TRUE, and the ad's
        // folder is made under the cached-ads folder.
        control.set("adID", id);
        for (auto [key, value] : {std::pair<const char*, platform::Value>{"adSlotType", 3}, {"width", 320}, {"height", 50},
                                  {"endDate", 4000000000.0}, {"avcClassName", TestAdViewController::kClassName}})
            if (control[key].isNull()) control.set(key, value);
        auto ad = MMCachedAd::initWithDictionary(control);
        EXPECT_TRUE(MMCachedAdDatabase::sharedInstance()->updateOrInsertCachedAd(*ad));
        platform::createDirectory(MedialetsAdServer::cachedAdsFolderPath() + "/" + id);
        return ad;
    }

    // PNG bytes of a w-by-h picture.
    static platform::Data png(int w, int h) {
        // The encoded bytes of a fresh w-by-h bitmap, for example png(320, 50) for an asset the
        // size of the banner.
        return *platform::ImagePNGRepresentation(*platform::Image::imageWithCGImage(platform::Bitmap::create(w, h)));
    }

    // Reads the row back from the shared cache, so a test sees what the database holds rather than
    // the object seedAd returned.
    static std::shared_ptr<MMCachedAd> storedAd(const std::string& id) {
        return MMCachedAdDatabase::sharedInstance()->adWithID(id);
    }

    bool prepare(bool loadNow = true) {
        // Slot type 3 matches seedAd's default, with slot name "home" and no keywords or block
        // keywords. The view's result is passed back unchanged.
        return adView->prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsLoadNow(3, std::string("home"), {}, {}, loadNow);
    }

    // The queued events of `type`, oldest first.
    static std::vector<MedialetsTrackedEvent> trackedEvents(const std::string& type) {
        std::vector<MedialetsTrackedEvent> found;
        // When the queue yields no list, the result is empty.
        if (auto events = manager()->trackedEventDB()->retrieveQueuedEvents())
            for (const auto& event : *events)
                if (event.eventType == type) found.push_back(event);
        return found;
    }

    // The exit codes of the queued "MMAdViewed" events, oldest first.
    static std::vector<int> trackedExits() {
        std::vector<int> exits;
        for (const auto& event : trackedEvents("MMAdViewed")) exits.push_back(event.adExit);
        return exits;
    }

    // Counts, among the recorded "MMAD" notification names, those equal to `name`.
    std::size_t postedCount(const std::string& name) const {
        return std::size_t(std::count(posted.begin(), posted.end(), name));
    }

    // One tick of the visibility timer.
    void tick() { clock.advance(1.0); }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<MedialetsAdView> adView;
    std::shared_ptr<RecordingAdViewDelegate> delegate;
    // Serves only as the observer's identity for the notification center. Its value, 0, plays no
    // part.
    std::shared_ptr<int> notificationsOwner = std::make_shared<int>(0);
    std::vector<std::string> posted;
};
