// Helpers of the feed list tests: an application launched on a fresh device with feed
// tabs whose feeds a loopback server serves, and the way to its list screens.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/network_reachability.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/view_animation.h"
#include "src/app/launch/application_main.h"
#include "src/app/storage/feed_archiver.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/screens/feed_list/feed_table_view_controller.h"
#include "src/app/services/network_check.h"
#include "src/http/url_download.h"
#include "tests/src/app/app_test.h"
#include "tests/support/net/loopback_http_server.h"

namespace feed_list_test {

using platform::NetworkReachability;
using platform::Value;

// An RSS item.
inline std::string item(const std::string& guid, const std::string& title, const std::string& extra = "") {
    return "<item><title>" + title + "</title><guid>" + guid + "</guid><description>About " + title +
           "</description><pubDate>Mon, 04 Jan 2010 09:30:00 GMT</pubDate>" + extra + "</item>\n";
}

inline std::string rss(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
           "xmlns:media=\"http://search.yahoo.com/mrss/\">\n<channel>\n<title>News</title>\n"
           "<link>http://127.0.0.1/</link>\n" +
           items + "</channel>\n</rss>\n";
}

inline Value feedModule(const std::string& name, const std::string& url) {
    return Value::dictionary({{"fields", Value::dictionary({{"name", name}, {"type", "feed"}, {"url", url}})}});
}

class FeedListTest : public app_test::AppTest {
protected:
    // Teardown runs in this order for a reason. Terminating the application and clearing `running`
    // come first, so nothing starts new work. Downloads are cancelled, then the main loop waits up
    // to 30 seconds for both the feed queue and the download queue to drain. Only then does the
    // rest of the state go back to its defaults, so no operation of this test finishes inside the
    // next one.
    void TearDown() override {
        if (running.application) running.application->terminate();
        running = {};
        URLDownload::downloadQueue().cancelAllOperations();
        EXPECT_TRUE(main.runUntil(
            [] {
                return FeedParser::feedQueue().operationCount() == 0 && URLDownload::downloadQueue().operationCount() == 0;
            },
            30));
        // Alerts left on screen are dismissed through their first button, so the next test's alert
        // counts, such as `networkAlerts`, start from zero.
        for (const auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
        NetworkReachability::setNetwork(NetworkReachability::Network::WiFi);
        platform::testing::clearRecordedAnimations();
        AppTest::TearDown();
    }

    // global.plist with these modules, no ad strip, and the given configuration keys.
    void configure(platform::Array modules, Value configuration = Value::dictionary()) {
        // This is set after the caller's keys are in place, so it overrides any `ad_type` a caller
        // passes in `configuration`.
        configuration.set("ad_type", "");
        writeGlobal(Value::dictionary({{"configuration", configuration},
                                       {"display_details_title", true},
                                       {"modules", Value(std::move(modules))}}));
    }

    // A launch of the version that ran before (a first launch would wipe the archives).
    void launch() {
        platform::UserDefaults::standardUserDefaults()->setObjectForKey(Value("1.0"), "version_preference");
        // `running` keeps the application and its delegate for the helpers below; `TearDown`
        // terminates the application and empties `running`.
        running = launchApplication(LaunchServices{});
        // Lays the first screen out, so the tab and navigation controllers exist before a test
        // asks for them.
        platform::updateScreen();
    }

    std::shared_ptr<platform::TabBarController> tabs() { return running.delegate->tabBarController(); }
    std::shared_ptr<platform::NavigationController> navigationOf(std::size_t position) {
        return std::dynamic_pointer_cast<platform::NavigationController>(tabs()->viewControllers().at(position));
    }
    // Takes the root of the tab's navigation stack, not its top, so this still finds the list
    // after a test has pushed other screens onto it.
    std::shared_ptr<FeedTableViewController> listOf(std::size_t position) {
        return std::dynamic_pointer_cast<FeedTableViewController>(navigationOf(position)->viewControllers().front());
    }
    // Polls the main run loop until the screen has done its on-load refresh and is no longer
    // reloading. It returns false if that takes longer than `seconds` (20 by default), and callers
    // assert on the result.
    bool refreshed(const std::shared_ptr<FeedViewController>& screen, double seconds = 20) {
        return main.runUntil([&] { return screen->didOnloadRefresh() && !screen->reloading(); }, seconds);
    }
    // Only alerts carrying `NetworkCheck`'s title are counted; alerts with any other title are
    // ignored.
    static std::size_t networkAlerts() {
        std::size_t n = 0;
        for (const auto& alert : platform::AlertView::visibleAlertViews())
            if (alert->title() == NetworkCheck::kAlertTitle) ++n;
        return n;
    }
    // Waits for the archive writer to go idle, so the feed is fully written before a launch or a
    // test reads it back.
    static void archive(const std::string& title, const std::vector<std::shared_ptr<Entry>>& entries) {
        auto feed = std::make_shared<Feed>();
        feed->setEntries(entries);
        FeedArchiver().archiveWithFeedTitle(feed, title);
        ArchiveWriter::shared().waitUntilIdle();
    }
    // Entries without a guid show as "-" and a null feed gives an empty list, so a comparison
    // fails instead of dereferencing null.
    static std::vector<std::string> guidsOf(const std::shared_ptr<Feed>& feed) {
        std::vector<std::string> out;
        if (feed)
            for (const auto& e : feed->entries()) out.push_back(e->guid().value_or("-"));
        return out;
    }

    platform::RunLoop& main = platform::RunLoop::main();
    // Each test gets its own loopback server; its routes and recorded requests belong to that test
    // alone.
    testsupport::LoopbackHTTPServer server;
    RunningApplication running;
};

}  // namespace feed_list_test
