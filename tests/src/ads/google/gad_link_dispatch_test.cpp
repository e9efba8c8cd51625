// The ad page's navigations: which are clicks, what a click opens under each action model,
// what goes with the click URL, the preferences page and the website view's presentation.
#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/ads/google/gad_timing_manager.h"
#include "src/ads/google/gad_utilities.h"
#include "src/ads/google/gad_website_view_controller_private.h"
#include "tests/src/ads/google/google_test.h"
#include "tests/support/links_out_run.h"

namespace {

using platform::Value;
using platform::WebViewNavigationType;

// Loads are held by default, so a test finishes them itself with finishLoad. The setting is made
// before the controller, so its web view gets it.
class GADLinkDispatchTest : public GoogleAdTest {
protected:
    void SetUp() override {
        platform::WebView::setHoldsLoadsByDefault(true);
        ad = makeController();
        view = std::dynamic_pointer_cast<GADAdView>(ad->view());
    }
    // Asks the ad's navigation rule; true when the web view may load the URL.
    bool navigate(const std::string& address, WebViewNavigationType type = WebViewNavigationType::LinkClicked) {
        auto url = platform::URL::URLWithString(address);
        EXPECT_TRUE(url) << address;
        // In the reader's tap: a link it clicked, or a redirect of the load it started.
        platform::ReaderTap tap;
        // Returns whether the web view may load the URL. A click answers false and is handled by
        // opening it elsewhere or in the website view.
        return ad->worker().webViewShouldStartLoadWithRequestNavigationType(*view->webView(), platform::URLRequest(*url), type);
    }
    const std::vector<std::string>& opened() { return platform::Application::sharedApplication()->openedURLs(); }
    // The device suffix the tests expect appended to a click URL.
    std::string muid() { return "muid=" + GADUtilities::deviceIdentifierBase64(); }
    // A load with a "k" parameter, which the DoubleClick test below relies on.
    void makeDoubleClick() { ad->loadGoogleAd(Value::dictionary({{"k", "tag"}})); }
    std::shared_ptr<GADWebsiteViewController> website() { return ad->worker().websiteViewController(); }

    std::shared_ptr<GADAdViewController> ad;
    std::shared_ptr<GADAdView> view;
};

struct NavigationCase {
    const char* url;
    WebViewNavigationType type;
    bool click;
};

class GADClickNavigations : public GADLinkDispatchTest, public ::testing::WithParamInterface<NavigationCase> {};

// A click answers false and opens exactly one URL. Any other case loads in place and opens
// nothing.
TEST_P(GADClickNavigations, AreClicksOrLoadInPlace) {
    EXPECT_FALSE(navigate(GetParam().url, GetParam().type) == GetParam().click);
    EXPECT_EQ(opened().size(), GetParam().click ? 1u : 0u);
}

// The fixture's ad server is 127.0.0.1:9, its search host 127.0.0.1 (no port).
INSTANTIATE_TEST_SUITE_P(
    Table, GADClickNavigations,
    ::testing::Values(NavigationCase{"http://elsewhere.test/story", WebViewNavigationType::LinkClicked, true},
                      NavigationCase{"http://127.0.0.1:9/page", WebViewNavigationType::LinkClicked, true},
                      NavigationCase{"http://127.0.0.1:9/aclk?sa=1", WebViewNavigationType::Other, true},
                      NavigationCase{"http://127.0.0.1:9/pagead/iclk", WebViewNavigationType::Other, true},
                      NavigationCase{"http://127.0.0.1:9/aclk/more", WebViewNavigationType::Other, false},
                      NavigationCase{"http://127.0.0.1:8/aclk", WebViewNavigationType::Other, false},
                      NavigationCase{"http://elsewhere.test/aclk", WebViewNavigationType::Other, false},
                      NavigationCase{"http://127.0.0.1/url?q=x", WebViewNavigationType::Other, true},
                      NavigationCase{"http://127.0.0.1/urls", WebViewNavigationType::Other, true},
                      NavigationCase{"http://127.0.0.1:9/url?q=x", WebViewNavigationType::Other, false},
                      NavigationCase{"http://127.0.0.1/search", WebViewNavigationType::Other, false},
                      NavigationCase{"http://127.0.0.1:9/aclk", WebViewNavigationType::FormSubmitted, false},
                      NavigationCase{"callback:/", WebViewNavigationType::Other, false}));

// Page messages and callbacks answer false and open nothing. The loadFailed callback still reaches
// the delegate once, after the loop passes it through the page's gate.
TEST_F(GADLinkDispatchTest, PageMessagesAndCallbacksAreNeverLoadedOrClicked) {
    // Sent by the page shown (a page's messages pass its gate, in the order sent).
    view->webView()->loadHTMLStringBaseURL("<p>ad</p>", std::nullopt);
    ASSERT_TRUE(view->webView()->finishLoad());
    EXPECT_FALSE(navigate("gmsg://x/resize?left=0", WebViewNavigationType::LinkClicked));
    EXPECT_FALSE(navigate("callback:/loadFailed;message=x", WebViewNavigationType::LinkClicked));
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return !delegate->failures.empty(); }, 5));
    EXPECT_EQ(delegate->failures.size(), 1u);
    EXPECT_TRUE(opened().empty());
}

struct ActionModelCase {
    std::optional<int> model;
    const char* url;
    // An empty string means the system is expected to open nothing.
    const char* openedBySystem;  // "" for none
    bool websiteView;
};

class GADActionModels : public GADLinkDispatchTest, public ::testing::WithParamInterface<ActionModelCase> {};

// With no action model or model 0, the system opens the click. Model 1 opens the website view and
// model 2 opens neither. Under model 1, the tel:, .mp3, apps and video hosts still go to the
// system.
TEST_P(GADActionModels, DecideWhoOpensTheClick) {
    delegate->actionModel = GetParam().model;
    EXPECT_FALSE(navigate(GetParam().url));
    std::string expected = *GetParam().openedBySystem ? std::string(GetParam().openedBySystem) + "&" + muid() : "";
    EXPECT_EQ(opened(), expected.empty() ? std::vector<std::string>{} : std::vector{expected});
    EXPECT_EQ(bool(website()), GetParam().websiteView);
    EXPECT_EQ(ad->worker().websiteViewIsOpen(), GetParam().websiteView);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GADActionModels,
    ::testing::Values(ActionModelCase{std::nullopt, "http://shop.test/a?x=1", "http://shop.test/a?x=1", false},
                      ActionModelCase{0, "http://shop.test/a?x=1", "http://shop.test/a?x=1", false},
                      ActionModelCase{1, "http://shop.test/a?x=1", "", true},
                      ActionModelCase{2, "http://shop.test/a?x=1", "", false},
                      ActionModelCase{1, "tel:5551234?x=1", "tel:5551234?x=1", false},
                      ActionModelCase{1, "http://shop.test/song.mp3?x=1", "http://shop.test/song.mp3?x=1", false},
                      ActionModelCase{1, "http://apps.example.com/app/1?x=1", "http://apps.example.com/app/1?x=1", false},
                      ActionModelCase{1, "http://www.video.example.com/watch?x=1", "http://www.video.example.com/watch?x=1",
                                      false}));

// The device suffix and then the click signal are appended. Of repeated ai values the last is
// kept, both as the click timing's click_str and as the identifier sent. A bare "ai" sends no
// identifier and leaves click_str at "last".
TEST_F(GADLinkDispatchTest, TheClickCarriesTheDeviceAndTheClickSignalAndItsAiIsKept) {
    auto click = GADTimingManager::sharedManager()->managedTimingForCategory("click");
    signals->clickSignal = "csig";
    navigate("http://shop.test/a?ai=first&ai=last&b=2");
    EXPECT_EQ(opened(), std::vector<std::string>{"http://shop.test/a?ai=first&ai=last&b=2&" + muid() + "&csig"});
    EXPECT_EQ(click->valueForKey("click_str"), Value("last"));
    EXPECT_EQ(signals->clickIdentifiers, std::vector<std::optional<std::string>>{"last"});

    navigate("http://shop.test/b?ai");
    EXPECT_EQ(opened().back(), "http://shop.test/b?ai&" + muid() + "&csig");
    EXPECT_EQ(signals->clickIdentifiers.back(), std::nullopt);
    EXPECT_EQ(click->valueForKey("click_str"), Value("last"));
}

// For this ad, actionModelWithResults 0 overrides model 1, and the delegate is asked with the
// click URL. The system then opens it with the click signal but no device suffix, and no
// identifier is sent. Once cleared, model 1 applies again and the website view opens.
TEST_F(GADLinkDispatchTest, ADoubleClickClickIsAskedWithItsURLAndGoesWithoutTheDevice) {
    makeDoubleClick();
    signals->clickSignal = "csig";
    delegate->actionModel = 1;
    delegate->actionModelWithResults = 0;
    navigate("http://shop.test/a?ai=x");
    EXPECT_EQ(delegate->clickResults, std::vector{Value::dictionary({{"clickURL", "http://shop.test/a?ai=x"}})});
    EXPECT_EQ(opened(), std::vector<std::string>{"http://shop.test/a?ai=x&csig"});
    EXPECT_EQ(signals->clickIdentifiers, std::vector<std::optional<std::string>>{std::nullopt});

    delegate->actionModelWithResults.reset();
    navigate("http://shop.test/c");
    EXPECT_TRUE(website());
}

// The website view is shown modally over the delegate's presenter, with "?" and the device suffix
// since the URL had no query. After 2.5 s the close stores click_str "2500" and counts one closed
// view.
TEST_F(GADLinkDispatchTest, AWebsiteViewClickIsPresentedOverTheDelegatesControllerAndItsCloseIsTimed) {
    auto window = std::make_shared<platform::Window>();
    delegate->presenter = std::make_shared<platform::ViewController>();
    window->addSubview(delegate->presenter->view());
    window->makeKeyAndVisible();
    delegate->actionModel = 1;
    navigate("http://shop.test/a");
    ASSERT_TRUE(website());
    EXPECT_EQ(delegate->presenter->modalViewController(), website());
    EXPECT_EQ(website()->view()->superview(), window);
    EXPECT_EQ(website()->worker().initialURL(), "http://shop.test/a?" + muid());
    EXPECT_EQ(website()->worker().toolbar()->items().size(), 5u);

    clock.advance(2.5);
    ad->dismissWebsiteView();
    EXPECT_EQ(delegate->presenter->modalViewController(), nullptr);
    EXPECT_FALSE(website());
    EXPECT_FALSE(ad->worker().websiteViewIsOpen());
    EXPECT_EQ(delegate->websiteViewsClosed, 1);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->objectForKey("click_str"), Value("2500"));

    // Closing with nothing open reports nothing.
    ad->dismissWebsiteView();
    EXPECT_EQ(delegate->websiteViewsClosed, 1);
}

// With no presenter, the website view is not on screen until its web view starts loading. It then
// joins the key window, and closing removes it.
TEST_F(GADLinkDispatchTest, WithoutAPresenterTheWebsiteViewJoinsTheKeyWindowWhenItStartsLoadingAndLeavesOnClose) {
    auto window = std::make_shared<platform::Window>();
    window->makeKeyAndVisible();
    delegate->actionModel = 1;
    navigate("http://shop.test/a");
    ASSERT_TRUE(website());
    auto site = website();
    EXPECT_FALSE(site->isViewLoaded() && site->view()->superview());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return site->worker().webView()->isLoading() && site->isViewLoaded() && site->view()->superview(); }, 5));
    EXPECT_EQ(site->view()->superview(), window);
    ad->dismissWebsiteView();
    EXPECT_EQ(site->view()->superview(), nullptr);
}

// Releasing the ad controller takes its website view off the key window.
TEST_F(GADLinkDispatchTest, AWebsiteViewOnTheKeyWindowLeavesWithItsAdController) {
    auto window = std::make_shared<platform::Window>();
    window->makeKeyAndVisible();
    delegate->actionModel = 1;
    navigate("http://shop.test/a");
    auto site = website();
    ASSERT_TRUE(site);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return site->isViewLoaded() && site->view()->superview(); }, 5));
    view.reset();
    ad.reset();
    EXPECT_EQ(site->view()->superview(), nullptr);
}

// The preferences page on the search host opens in the website view with the keys x, sig, inv, vv
// and hl in that order. hl comes from AppleLanguages ("de"). It has a 4-item toolbar, is opened by
// nothing else and records no click time.
TEST_F(GADLinkDispatchTest, ThePreferencesPageGetsTheSealedIdentifierAndLanguageWithoutTheBrowserButton) {
    platform::UserDefaults::standardUserDefaults()->setObjectForKey(Value::array({"de"}), "AppleLanguages");
    EXPECT_FALSE(navigate("http://127.0.0.1/ads/preferences/mobile?x=1", WebViewNavigationType::Other));
    ASSERT_TRUE(website());
    auto url = platform::URL::URLWithString(website()->worker().initialURL());
    ASSERT_TRUE(url && url->query());
    std::vector<std::string> keys;
    for (const std::string& item : platform::split(*url->query(), "&")) keys.push_back(platform::split(item, "=")[0]);
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "sig", "inv", "vv", "hl"}));
    EXPECT_NE(url->query()->find("&vv=1&hl=de"), std::string::npos);
    // The toolbar is built with the view, so the view is loaded before it is counted.
    website()->view();
    EXPECT_EQ(website()->worker().toolbar()->items().size(), 4u);
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(ad->worker().clickTime(), 0);
}

// After its controller is gone, the website view's done loads a page. Once that load finishes, the
// view leaves its presenter and stores click_str "1000" for the 1 s it was open.
TEST_F(GADLinkDispatchTest, AWebsiteViewThatOutlivesItsAdControllerClosesItselfAndTimesTheClick) {
    auto window = std::make_shared<platform::Window>();
    delegate->presenter = std::make_shared<platform::ViewController>();
    window->addSubview(delegate->presenter->view());
    window->makeKeyAndVisible();
    delegate->actionModel = 1;
    navigate("http://shop.test/a");
    auto site = website();
    ASSERT_TRUE(site);
    std::weak_ptr<GADAdViewController> gone = ad;
    view.reset();
    ad.reset();
    ASSERT_TRUE(gone.expired());

    clock.advance(1);
    site->worker().done();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return site->worker().webView()->isLoading(); }, 5));
    site->worker().webView()->finishLoad();
    EXPECT_EQ(delegate->presenter->modalViewController(), nullptr);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->objectForKey("click_str"), Value("1000"));
}

}  // namespace

namespace {

// An ad page whose timers keep navigating to the click paths (some of 256 KB) opens none of
// them outside the application and keeps nothing of them; the reader's tap on the ad opens
// its click, once.
TEST_F(GADLinkDispatchTest, ClicksOutOfTheAppLeaveOnlyOnTheReadersTap) {
    // The ad page's base is the ad server, so its timed navigations fall on click paths.
    auto& web = *view->webView();
    web.loadHTMLStringBaseURL("", platform::URL::URLWithString("http://127.0.0.1:9/ad.html"));
    platform::testing::LogCapture log;
    ASSERT_TRUE(web.finishLoad(
        "<a href='http://127.0.0.1:9/aclk?ai=tap'>Ad</a><script>" +
        testsupport::linksOutTimerScript({"'http://127.0.0.1:9/aclk?ai=' + n", "'http://127.0.0.1:9/aclk?ai=' + n + '&x=' + big",
                                          "'http://127.0.0.1:9/pagead/iclk?ai=' + n", "'http://127.0.0.1/url?q=' + n"}) +
        "</script>"));
    // Forty timer runs must open nothing outside the application. They are refused with a log, and
    // the long URLs are logged as too long.
    testsupport::expectNothingLeftTheAppWithoutATap(testsupport::runLinksOut(clock, 40));
    EXPECT_TRUE(log.contains("it would leave the app without the reader's tap"));
    EXPECT_TRUE(log.contains("too long"));

    // A link click by the reader opens the ad's click once, with the device suffix appended.
    EXPECT_FALSE(web.clickLink("http://127.0.0.1:9/aclk?ai=tap"));
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_TRUE(opened().front().starts_with("http://127.0.0.1:9/aclk?ai=tap&" + muid())) << opened().front();
}

}  // namespace
