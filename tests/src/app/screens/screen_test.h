// The fixture of the screen tests: a launched application (a fresh device whose bundle
// has the story template, the play button and the configuration a test writes), the
// manual clock, and helpers that open entry pages and let pages load.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/concatenated.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value.h"
#include "platform/net/network_reachability.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/web_view.h"
#include "src/app/launch/application_main.h"
#include "src/app/model/feed.h"
#include "src/app/screens/ad_strip_slot.h"
#include "src/app/screens/entry/entry_view_controller.h"
#include "src/app/screens/share/share_screens.h"
#include "src/app/screens/web/webpage_view_controller.h"
#include "tests/src/app/app_test.h"

namespace screen_test {

using platform::Value;

// The story template of the tests: the seven placeholders and the play button's container.
inline constexpr const char* kTemplate =
    "<html><head><title>story</title><style>h1{color:#%@}</style>%@</head><body><h1>%@</h1>"
    "<p class=\"by\">%@ %@</p><div id=\"play-button-container\" style=\"display:none\">"
    "<a href=\"play://media\"><img src=\"%@\"></a></div><div id=\"body\">%@</div></body></html>";

// Builds a feed module named `name` whose URL is port 9 of the loopback address. Keys under
// extra's "fields" are merged into the module's fields, every other key of extra is set on the
// module itself, and an extra that is not a dictionary is ignored.
inline Value feedModule(const char* name, Value extra = Value::dictionary({})) {
    Value fields = Value::dictionary({{"name", name}, {"type", "feed"}, {"url", "http://127.0.0.1:9/feed.xml"}});
    Value module = Value::dictionary({{"fields", fields}});
    if (extra.isDictionary())
        for (const auto& [key, value] : extra.asDictionary()) {
            if (key == "fields")
                for (const auto& [k, v] : value.asDictionary()) fields.set(k, v);
            else
                module.set(key, value);
        }
    // The merged fields are set back on the module, so keys from extra's "fields" end up in the
    // module's fields entry.
    module.set("fields", fields);
    return module;
}

// A configuration with every share switch on, the example's colours and `modules`.
inline Value configuration(platform::Array modules, Value configurationOverrides = Value::dictionary({})) {
    // Every share switch and the favorites tab are on, and ads are blanked through ad_type and
    // ad_tag. Any of these keys can be replaced through configurationOverrides.
    Value config = Value::dictionary({{"share_twitter", true},
                                      {"share_facebook", true},
                                      {"share_email", true},
                                      {"favorites_tab", true},
                                      {"row_title_red", 29},
                                      {"row_title_green", 63},
                                      {"row_title_blue", 102},
                                      {"header_bg_red", 29},
                                      {"header_bg_green", 63},
                                      {"header_bg_blue", 102},
                                      {"ad_type", ""},
                                      {"ad_tag", ""}});
    // Overrides are applied key by key, adding new keys or replacing existing ones.
    // configurationOverrides is read with asDictionary, so it is expected to be a dictionary.
    for (const auto& [key, value] : configurationOverrides.asDictionary()) config.set(key, value);
    return Value::dictionary({{"configuration", config},
                              {"display_details_title", true},
                              {"modules", Value(std::move(modules))}});
}

// Entries "Story 0".."Story n-1", each with a web link; `mediaAt` gets an audio link too.
inline std::shared_ptr<Feed> makeFeed(int n, int mediaAt = -1) {
    // Entry i gets the title "Story i", author Ada, a fixed date, a body and a web link to
    // story-i.html. The default mediaAt of -1, or any value of n or more, gives no entry an audio
    // link. For example, makeFeed(3, 1) makes three entries, and only "Story 1" has two links.
    auto feed = std::make_shared<Feed>();
    for (int i = 0; i < n; ++i) {
        auto e = std::make_shared<Entry>();
        e->setTitle("Story " + std::to_string(i));
        e->setAuthor("Ada");
        e->setUpdated("Mon, 04 Jan 2010 09:30:00 GMT");
        e->setContent("<p>Body " + std::to_string(i) + "</p>");
        // Room for both links up front: GCC 12 at -O2 otherwise sees the second push_back's
        // growth of a one-element list as an out-of-bounds access (-Warray-bounds).
        std::vector<std::shared_ptr<Link>> links;
        links.reserve(2);
        links.push_back(std::make_shared<Link>(platform::concatenated("http://127.0.0.1:9/story-", std::to_string(i), ".html"),
                                               "alternate", "text/html", std::nullopt));
        if (i == mediaAt)
            links.push_back(std::make_shared<Link>("http://127.0.0.1:9/audio/briefing.mp3", "enclosure", "audio/mpeg",
                                                   std::nullopt));
        e->setLinks(std::move(links));
        feed->entries().push_back(e);
    }
    return feed;
}

class ScreenTest : public app_test::AppTest {
protected:
    void SetUp() override {
        // The story template and a play-button file are in the bundle before any launch. The play
        // button's bytes are not an image.
        home.writeBundleFile("entry_view_header.html", kTemplate);
        home.writeBundleFile("play-button.jpg", "not really a picture");
    }
    void TearDown() override {
        // Factories are reset first and the orientation is returned to portrait. Visible action
        // sheets are then cancelled and alerts dismissed with their first button, so none carries
        // over to the next test. The application is dropped before the recorded animations and the
        // network host setting are cleared.
        ShareScreens::setFactory({});
        AdStripSlot::setFactory({});
        if (platform::deviceOrientation() != platform::DeviceOrientation::Portrait)
            platform::setDeviceOrientation(platform::DeviceOrientation::Portrait);
        for (auto& sheet : platform::ActionSheet::visibleActionSheets()) sheet->clickButtonAtIndex(sheet->cancelButtonIndex());
        for (auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
        app = {};
        platform::testing::clearRecordedAnimations();
        platform::Settings::removeHostValue(platform::kNetworkSetting.name);
        app_test::AppTest::TearDown();
    }

    void launch(const Value& plist, LaunchServices services = LaunchServices{}) {
        // The plist is written as the global configuration before the relaunch, so the new launch
        // reads it.
        writeGlobal(plist);
        home.relaunch();
        app = launchApplication(std::move(services));
        settle();
    }

    // A few passes of the main run loop, then until no web view on screen is loading.
    void settle() {
        auto& loop = platform::RunLoop::main();
        // Each zero-time pass, with a predicate that never holds, runs pending main-loop work
        // once. Then the loop waits up to 10 seconds for no web view on screen to be loading.
        for (int i = 0; i < 3; ++i) loop.runUntil([] { return false; }, 0);
        loop.runUntil([this] { return !anyLoading(app.window); }, 10);
    }
    // Walks the view tree depth first. A web view counts only if it is loading and does not hold
    // its loads, so a web view with held loads does not keep settle() waiting until the timeout. A
    // null view, such as a missing window, counts as not loading.
    static bool anyLoading(const std::shared_ptr<platform::View>& view) {
        if (!view) return false;
        if (auto web = std::dynamic_pointer_cast<platform::WebView>(view); web && web->isLoading() && !web->holdsLoads())
            return true;
        for (const auto& sub : view->subviews())
            if (anyLoading(sub)) return true;
        return false;
    }

    std::shared_ptr<platform::TabBarController> tabs() { return app.delegate->tabBarController(); }
    std::shared_ptr<platform::NavigationController> navigationAt(std::size_t i) {
        return std::dynamic_pointer_cast<platform::NavigationController>(tabs()->viewControllers().at(i));
    }
    std::shared_ptr<WebpageViewController> webpage() {
        return std::dynamic_pointer_cast<WebpageViewController>(app.delegate->webpageController());
    }

    // The list's previous/next control, as the feed list makes it.
    std::shared_ptr<platform::SegmentedControl> changePageButton() {
        // Created once per fixture and handed to every entry page the fixture opens, so all of
        // them share one momentary control with an up and a down segment.
        if (!control_) {
            control_ = std::make_shared<platform::SegmentedControl>(std::vector<std::string>{"up", "down"});
            control_->setMomentary(true);
        }
        return control_;
    }

    // Pushes the entry page of `feed`[index] on the navigation controller `navigation`.
    std::shared_ptr<EntryViewController> openEntry(std::shared_ptr<Feed> feed, int index,
                                                   std::shared_ptr<platform::NavigationController> navigation = nullptr) {
        // When no navigation controller is given, the selected tab's is used. at() throws if the
        // tab bar has no view controller at that index.
        if (!navigation) navigation = navigationAt(tabs()->selectedIndex());
        auto page = std::make_shared<EntryViewController>(std::move(feed), index, false);
        page->setChangePageButton(changePageButton());
        // The page is pushed animated and then settled, so its web view has finished loading
        // before the caller inspects it.
        navigation->pushViewControllerAnimated(page, true);
        settle();
        return page;
    }
    std::shared_ptr<EntryViewController> topEntryPage(std::size_t tab = 0) {
        // Null if the top of that tab's stack is not an entry page.
        return std::dynamic_pointer_cast<EntryViewController>(navigationAt(tab)->topViewController());
    }

    platform::testing::ManualClock clock;
    RunningApplication app;

private:
    std::shared_ptr<platform::SegmentedControl> control_;
};

}  // namespace screen_test
