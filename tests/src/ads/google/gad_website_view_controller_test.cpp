// The in-ad website view: its toolbar, its buttons, links the system takes over, and how it
// ends (only once "about:blank" has loaded).
#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image.h"
#include "platform/ui/window.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/ads/google/gad_website_view_controller_private.h"
#include "tests/src/ads/google/google_test.h"
#include "tests/support/links_out_run.h"

namespace {

using platform::InterfaceOrientation;

// Presents the website view from a real ad controller over a presenter in a key window. Loads are
// held, so each test decides when a page finishes.
class GADWebsiteViewTest : public GoogleAdTest {
protected:
    void SetUp() override {
        // With loads held, a web view stays loading until finishLoad is called, which makes the
        // spinner and button states observable.
        platform::WebView::setHoldsLoadsByDefault(true);
        ad = makeController();
        // Setting a presenter makes the delegate answer viewControllerForModalPresentation, so the
        // website view is presented over it rather than on the key window.
        delegate->presenter = std::make_shared<platform::ViewController>();
        window->addSubview(delegate->presenter->view());
        window->makeKeyAndVisible();
    }
    // Opens `url` as a click would and lets its load start.
    GADWebsiteViewControllerPrivate& open(const std::string& url, bool browserButton = true) {
        // Presents the URL as a click would, then waits up to 5 s for the load to start and the
        // spinner to appear.
        ad->worker().modallyPresentURLInWebsiteView(*platform::URL::URLWithString(url), browserButton);
        site = ad->worker().websiteViewController();
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return web()->isLoading() && site->worker().spinner(); }, 5));
        return site->worker();
    }
    platform::WebView* web() { return site->worker().webView().get(); }
    // at() throws if the toolbar has fewer items than `index`.
    std::shared_ptr<platform::BarButtonItem> item(std::size_t index) { return site->worker().toolbar()->items().at(index); }
    // Lets the load in progress start, then ends it with `html`.
    void finish(const std::string& html = "<p>page</p>") {
        // The extra zero-length turn lets work that the load start queued run before the page is
        // finished.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return web()->isLoading(); }, 5));
        platform::RunLoop::main().runFor(0);
        web()->finishLoad(html);
    }
    // The view counts as dismissed only when the controller no longer reports it open, not merely
    // once willDismiss is set.
    bool dismissed() { return !ad->worker().websiteViewIsOpen(); }

    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<GADAdViewController> ad;
    std::shared_ptr<GADWebsiteViewController> site;
};

TEST_F(GADWebsiteViewTest, TheToolbarHasDoneBackForwardASpaceAndTheBrowserButtonUnderThePage) {
    auto& worker = open("http://shop.test/a");
    // The view starts 20 points down and is 460 points tall. The web view takes 416 of them and
    // the toolbar the remaining 44.
    EXPECT_EQ(site->view()->frame(), platform::Rect(0, 20, 320, 460));
    EXPECT_EQ(web()->frame(), platform::Rect(0, 0, 320, 416));
    EXPECT_EQ(worker.toolbar()->frame(), platform::Rect(0, 416, 320, 44));
    ASSERT_EQ(worker.toolbar()->items().size(), 5u);
    EXPECT_EQ(item(0)->displayTitle(), "Done");
    EXPECT_EQ(item(1)->width(), 40);
    EXPECT_EQ(item(2)->width(), 54);
    EXPECT_TRUE(item(3)->isSpace());
    EXPECT_EQ(item(4)->width(), 54);
    // Back is enabled from the first page, because on that page it dismisses the view. Forward and
    // the browser button start disabled.
    EXPECT_TRUE(item(1)->isEnabled());
    EXPECT_FALSE(item(2)->isEnabled());
    EXPECT_FALSE(item(4)->isEnabled());
    EXPECT_TRUE(item(1)->image() && item(2)->image() && item(4)->image());
    EXPECT_EQ(item(1)->image()->size(), platform::Size(16, 20));
    EXPECT_EQ(item(4)->image()->size(), platform::Size(20, 19));

    finish();
    // The browser button becomes enabled only once a page has loaded, and the spinner is taken out
    // of the view tree.
    EXPECT_TRUE(item(4)->isEnabled());
    EXPECT_FALSE(item(2)->isEnabled());
    EXPECT_EQ(worker.spinner()->superview(), nullptr);
}

// Done does not dismiss at once: it loads "about:blank" first and dismisses when that load
// finishes. The delegate must hear adControllerDidCloseWebsiteView exactly once.
TEST_F(GADWebsiteViewTest, DoneDuringALoadDismissesOnlyOnceTheBlankPageHasLoaded) {
    auto& worker = open("http://shop.test/a");
    item(0)->sendAction();
    EXPECT_TRUE(worker.willDismiss());
    EXPECT_FALSE(dismissed());
    ASSERT_TRUE(web()->request());
    EXPECT_EQ(web()->request()->url().absoluteString(), "about:blank");
    item(0)->sendAction();  // a second tap while dismissing does nothing
    finish("");
    EXPECT_TRUE(dismissed());
    EXPECT_EQ(delegate->presenter->modalViewController(), nullptr);
    EXPECT_EQ(delegate->websiteViewsClosed, 1);
}

// Back from b loads a and enables Forward. Back on the first page instead starts the blank-page
// dismissal.
TEST_F(GADWebsiteViewTest, BackGoesBackThroughThePagesAndDismissesOnTheFirst) {
    open("http://shop.test/a");
    finish();
    ASSERT_TRUE(web()->clickLink("http://shop.test/b"));
    finish();
    item(1)->sendAction();
    finish();
    EXPECT_EQ(web()->request()->url().absoluteString(), "http://shop.test/a");
    EXPECT_TRUE(item(2)->isEnabled());
    EXPECT_FALSE(site->worker().willDismiss());

    item(1)->sendAction();
    EXPECT_TRUE(site->worker().willDismiss());
    finish("");
    EXPECT_TRUE(dismissed());
}

// clickLink returns false because the web view refuses the tel: load. The URL is opened only on
// the next run-loop turn, and the page stays on a.
TEST_F(GADWebsiteViewTest, ATelephoneLinkGoesToTheSystemOnTheNextTurnAndThePageStays) {
    open("http://shop.test/a");
    finish("<a href='tel:5551234'>call</a>");
    EXPECT_FALSE(web()->clickLink("tel:5551234"));
    EXPECT_TRUE(platform::Application::sharedApplication()->openedURLs().empty());
    platform::RunLoop::main().runFor(0);
    EXPECT_EQ(platform::Application::sharedApplication()->openedURLs(), std::vector<std::string>{"tel:5551234"});
    EXPECT_EQ(web()->request()->url().absoluteString(), "http://shop.test/a");
    EXPECT_FALSE(dismissed());
}

// The browser button opens the current page's URL, again on the next run-loop turn.
TEST_F(GADWebsiteViewTest, TheBrowserButtonHandsThePageToTheSystem) {
    open("http://shop.test/a");
    finish();
    item(4)->sendAction();
    platform::RunLoop::main().runFor(0);
    EXPECT_EQ(platform::Application::sharedApplication()->openedURLs(), std::vector<std::string>{"http://shop.test/a"});
}

// With the fixture's system version the view turns to landscape. After the version is set to
// "2.2.1", the expected answers are no for landscape and yes for portrait.
TEST_F(GADWebsiteViewTest, EverySystemVersionFromThreeOnTurnsAndOlderOnesAskThePresenter) {
    open("http://shop.test/a");
    EXPECT_TRUE(site->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, "2.2.1");
    EXPECT_FALSE(site->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(site->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
}

// One row of the link table, with the expected result of each of the three checks.
struct ClickToXCase {
    const char* url;
    bool prefix;     // isClickToXURL(url, true)
    bool contains;   // isClickToXURL(url, false)
    bool extension;  // hasClickToXExtension(url)
};

// The link table is parameterised over the Google fixture, so the fixture's settings are in place
// while the checks run.
class GADClickToX : public GoogleAdTest, public ::testing::WithParamInterface<ClickToXCase> {};

TEST_P(GADClickToX, TellsTheLinksOnlyTheSystemOpens) {
    EXPECT_EQ(GADWebsiteViewController::isClickToXURL(GetParam().url, true), GetParam().prefix);
    EXPECT_EQ(GADWebsiteViewController::isClickToXURL(GetParam().url, false), GetParam().contains);
    EXPECT_EQ(GADWebsiteViewController::hasClickToXExtension(GetParam().url), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GADClickToX,
    ::testing::Values(ClickToXCase{"tel:5551234", true, true, false},
                      ClickToXCase{"http://apps.example.com/app/1", true, true, false},
                      ClickToXCase{"itms-apps://apps.example.com/app/1", true, true, false},
                      ClickToXCase{"http://maps.example.com/?q=x", true, true, false},
                      ClickToXCase{"http://video.example.com/watch", true, true, false},
                      ClickToXCase{"http://www.video.example.com/watch", true, true, false},
                      ClickToXCase{"http://r.test/?to=http://maps.example.com/", false, true, false},
                      ClickToXCase{"http://shop.test/clip.MOV", false, false, false},
                      ClickToXCase{"http://shop.test/clip.3g2?x", false, false, true},
                      ClickToXCase{"http://shop.test/page", false, false, false}));

}  // namespace

namespace {

// The website view's page, whose timers keep navigating to links only the system opens (a
// telephone, a store, maps, a video host; some of 256 KB), hands none of them to the system
// and keeps nothing of them; the reader's tap on such a link hands it over, once.
TEST_F(GADWebsiteViewTest, LinksOutOfTheAppLeaveOnlyOnTheReadersTap) {
    // The page loads with a tel: link for the reader and a script whose timers keep setting
    // location to links out.
    open("http://shop.test/a");
    // The capture must be in place before the script runs, so that the refusals it triggers are
    // recorded.
    platform::testing::LogCapture log;
    finish("<a href='tel:5551234'>call</a><script>" +
           testsupport::linksOutTimerScript({"'tel:555' + n", "'tel:' + big + n", "'http://apps.example.com/app/' + n",
                                             "'itms-apps://apps.example.com/app/' + n", "'http://maps.example.com/?q=' + n",
                                             "'http://www.video.example.com/watch?v=' + big"}) +
           "</script>");
    // Forty steps of the manual clock let the timers fire repeatedly. None of their links may
    // reach the application.
    testsupport::expectNothingLeftTheAppWithoutATap(testsupport::runLinksOut(clock, 40));
    // The log must show refusals both for leaving without a tap and for the over-long links.
    EXPECT_TRUE(log.contains("it would leave the app without the reader's tap"));
    EXPECT_TRUE(log.contains("too long"));

    // The reader's tap on the same kind of link is let out, once, on the next run-loop turn.
    EXPECT_FALSE(web()->clickLink("tel:5551234"));
    platform::RunLoop::main().runFor(0);
    EXPECT_EQ(platform::Application::sharedApplication()->openedURLs(), std::vector<std::string>{"tel:5551234"});
}

}  // namespace
