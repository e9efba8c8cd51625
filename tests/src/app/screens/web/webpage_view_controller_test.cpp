// The shared web page screen: its toolbar while a page loads and after, its layout, the
// page it keeps or blanks when it goes, its share sheet, and the web slider over the window.
#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/mail_compose_view_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/app/screens/web/web_slider_view_controller.h"
#include "src/app/views/navigation_bar_position.h"
#include "tests/src/app/screens/screen_test.h"

namespace screen_test {
namespace {

class WebpageTest : public ScreenTest {
protected:
    // Shows `url` from the list of tab 0, as a feed list does; loads are held.
    std::shared_ptr<WebpageViewController> show(const std::string& url, const char* parent = "root") {
        // Loads are held before any URL is set, so the page stays in its loading state until a
        // test calls finishLoad or failLoad; every toolbar and spinner check below relies on this
        // order.
        auto web = webpage();
        web->webpageView()->setHoldsLoads(true);
        // With two entries and story index 1, entry() is the second feed entry; the share-sheet
        // test's mail subject check depends on this index.
        web->setFeed(makeFeed(2));
        web->setStoryIndex(1);
        web->setEntryURL(url);
        web->setParentController(parent);
        // The push is animated, so settle() runs it to the end before the screen is handed back.
        web->pushOntoNavigationController(navigationAt(0), true);
        web->showWebPageView();
        settle();
        return web;
    }
    // Spaces come out as "-" rather than being dropped, so each index matches a slot in the
    // toolbar; for example, index 4 is the fifth slot, counting the flexible spaces.
    static std::vector<std::string> itemNames(const platform::Toolbar& toolbar) {
        std::vector<std::string> out;
        for (const auto& item : toolbar.items()) out.push_back(item->isSpace() ? "-" : item->displayTitle());
        return out;
    }
};

TEST_F(WebpageTest, ReloadGivesWayToTheSpinnerWhileAPageLoads) {
    launch(configuration({feedModule("News")}));
    auto web = show("http://127.0.0.1:9/one.html");
    auto toolbar = web->toolbar();
    // The reported count stays at the loaded layout of 7, while the held load leaves only 6 items
    // in the toolbar.
    EXPECT_EQ(web->toolBarItemCount(), 7);
    // The tint is compared as three components over 255 with alpha 1, so changing the toolbar
    // colour means changing all three numbers here.
    EXPECT_EQ(toolbar->tintColor(), platform::Color::colorWithRedGreenBlueAlpha(29 / 255.0, 63 / 255.0, 102 / 255.0, 1));
    ASSERT_TRUE(web->webpageView()->isLoading());
    EXPECT_EQ(toolbar->items().size(), 6u);
    // While loading, the reload button is taken out of the items rather than disabled; the spinner
    // is a separate subview and not an item.
    EXPECT_EQ(std::find(toolbar->items().begin(), toolbar->items().end(), web->reloadButton()), toolbar->items().end());
    ASSERT_TRUE(web->progressView());
    EXPECT_TRUE(web->progressView()->isAnimating());
    EXPECT_EQ(web->progressView()->superview(), toolbar);
    // The spinner sits in toolbar coordinates: 287 + 25 = 312, which leaves 8 points to the right
    // edge of a 320-point toolbar.
    EXPECT_EQ(web->progressView()->frame(), platform::Rect(287, 10, 25, 25));
    // The first page has no history yet, so back starts disabled.
    EXPECT_FALSE(web->backButton()->isEnabled());
    EXPECT_EQ(web->entry(), web->feed()->entries()[1]);

    // Finishing the load puts the reload button back as the last item, so the count goes from 6 to
    // 7.
    web->webpageView()->finishLoad("<html><body><a href=\"two.html\">two</a></body></html>");
    EXPECT_EQ(toolbar->items().size(), 7u);
    EXPECT_EQ(toolbar->items().back(), web->reloadButton());
    EXPECT_FALSE(web->progressView()->isAnimating());
    EXPECT_FALSE(web->backButton()->isEnabled());
    EXPECT_EQ(itemNames(*toolbar)[4], "Safari");

    // A second page: back becomes possible, and forward after going back.
    web->webpageView()->clickLink("two.html");
    // settle() lets the click start the next load, which takes the reload button out again.
    settle();
    EXPECT_EQ(toolbar->items().size(), 6u);
    web->webpageView()->failLoad(platform::Error::withDescription("NSURLErrorDomain", -1004, "could not connect"));
    EXPECT_EQ(toolbar->items().size(), 7u) << "a failed page gives the reload button back";
    // The failed load left no page to go back to, so the link is clicked again and this time
    // finished; only then is back enabled.
    web->webpageView()->clickLink("two.html");
    settle();
    web->webpageView()->finishLoad("<p>two</p>");
    EXPECT_TRUE(web->backButton()->isEnabled());
    // Going back starts a held load, and forward is checked only after that load is finished.
    web->backButton()->sendAction();
    settle();
    web->webpageView()->finishLoad();
    EXPECT_TRUE(web->forwardButton()->isEnabled());

    // After going back, the page is one.html again, and that URL is what reaches the application's
    // list of opened URLs.
    web->safariButton()->sendAction();
    EXPECT_EQ(platform::Application::sharedApplication()->openedURLs().back(), "http://127.0.0.1:9/one.html");
}

TEST_F(WebpageTest, AStoppedPageSaysSoAboveItUntilTheNextPage) {
    launch(configuration({feedModule("News")}));
    auto web = show("http://127.0.0.1:9/one.html");
    web->webpageView()->finishLoad("<p>one</p>");
    // An empty prompt is what a page that loaded normally shows.
    EXPECT_EQ(web->navigationItem()->prompt(), "");
    // A small account for the pages from now on, so that the test spins little.
    web->webpageView()->setPageAccountSeconds(0.3);
    web->webpageView()->clickLink("two.html");
    settle();
    // Each script loops forever and goes past the 0.3-second account set above, so the view stops
    // the page and the screen shows the message as the navigation item's prompt.
    web->webpageView()->finishLoad(
        "<script>for (;;) {}</script><script>for (;;) {}</script><script>for (;;) {}</script>");
    EXPECT_EQ(web->navigationItem()->prompt(), "This page was stopped because it was slowing down the app.");
    // The prompt is already cleared once the next navigation has started, before that page
    // finishes.
    web->webpageView()->clickLink("three.html");
    settle();
    EXPECT_EQ(web->navigationItem()->prompt(), "");
}

TEST_F(WebpageTest, MailAndPhoneLinksTappedOnAPageGoToTheSystem) {
    launch(configuration({feedModule("News")}));
    auto web = show("http://127.0.0.1:9/one.html");
    web->webpageView()->finishLoad("<p><a href=\"mailto:desk@example.org\">Write</a> <a href=\"tel:+15550100\">Call</a></p>");
    for (const char* link : {"mailto:desk@example.org", "tel:+15550100"}) {
        SCOPED_TRACE(link);
        // A false return means the web view does not navigate; the link is instead handed to the
        // application to open.
        EXPECT_FALSE(web->webpageView()->clickLink(link)) << "the page stays";
        settle();
        ASSERT_FALSE(platform::Application::sharedApplication()->openedURLs().empty());
        EXPECT_EQ(platform::Application::sharedApplication()->openedURLs().back(), link);
        EXPECT_TRUE(platform::AlertView::visibleAlertViews().empty()) << "no \"unsupported URL\"";
        // The document stays on the first page after each tap.
        EXPECT_EQ(web->webpageView()->documentURL()->absoluteString(), "http://127.0.0.1:9/one.html");
    }
}

TEST_F(WebpageTest, LayoutFollowsWhereItWasOpenedFromAndTheOrientation) {
    launch(configuration({feedModule("News")}));
    // For "desc" the web view starts below the navigation bar: 44 points in portrait and 32 in
    // landscape. For "root" it starts at 0. The toolbar always follows directly, for example 44 +
    // 372 = 416 in portrait. Landscape toolbars are 32 high, so the spinner moves to 448, 5.
    struct Case {
        const char* parent;
        platform::DeviceOrientation orientation;
        platform::Rect web, toolbar, spinner;
    } cases[] = {
        {"desc", platform::DeviceOrientation::Portrait, {0, 44, 320, 372}, {0, 416, 320, 44}, {287, 10, 25, 25}},
        {"root", platform::DeviceOrientation::Portrait, {0, 0, 320, 372}, {0, 372, 320, 44}, {287, 10, 25, 25}},
        {"desc", platform::DeviceOrientation::LandscapeLeft, {0, 32, 480, 236}, {0, 268, 480, 32}, {448, 5, 25, 25}},
        {"root", platform::DeviceOrientation::LandscapeRight, {0, 0, 480, 236}, {0, 236, 480, 32}, {448, 5, 25, 25}},
    };
    auto web = show("http://127.0.0.1:9/one.html");
    for (const auto& c : cases) {
        // The orientation and parent are set before resize(), which reads both; both landscape
        // directions are expected to give the same frames.
        platform::setDeviceOrientation(c.orientation);
        web->setParentController(c.parent);
        web->resize();
        EXPECT_EQ(web->webpageView()->frame(), c.web) << c.parent;
        EXPECT_EQ(web->toolbar()->frame(), c.toolbar) << c.parent;
        EXPECT_EQ(web->progressView()->frame(), c.spinner) << c.parent;
    }
}

TEST_F(WebpageTest, LeavingBlanksThePageUnlessAShareSheetCovers) {
    launch(configuration({feedModule("News")}));
    auto web = show("http://127.0.0.1:9/one.html");
    web->webpageView()->finishLoad("<p>one</p>");

    // The right bar button opens an action sheet, and its titles are read back by index.
    web->navigationItem()->rightBarButtonItem()->sendAction();
    auto sheet = platform::ActionSheet::visibleActionSheets().back();
    std::vector<std::string> items;
    for (long i = 0; i < sheet->numberOfButtons(); ++i) items.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_EQ(items, (std::vector<std::string>{"Send in Email", "Add to Favorites", "Cancel"}));
    sheet->clickButtonWithTitle("Send in Email");
    // toModalView stays true while the mail composer covers the screen; it is what keeps the page
    // from being blanked.
    EXPECT_TRUE(web->toModalView());
    auto mail = std::dynamic_pointer_cast<platform::MailComposeViewController>(web->modalViewController());
    ASSERT_TRUE(mail);
    // The subject comes from the entry at story index 1, and the body links the entry URL.
    EXPECT_EQ(mail->subject(), "Story 1");
    EXPECT_NE(mail->messageBody().find("<a href=\"http://127.0.0.1:9/one.html\">http://127.0.0.1:9/one.html</a>"),
              std::string::npos);
    EXPECT_EQ(web->webpageView()->documentHTML(), "<p>one</p>");
    // A Sent result dismisses the composer; after settle() both the modal pointer and the flag are
    // cleared, and the page is still intact.
    mail->finishWithResult(platform::MailComposeResult::Sent);
    settle();
    EXPECT_FALSE(web->modalViewController());
    EXPECT_FALSE(web->toModalView());
    EXPECT_EQ(web->webpageView()->documentHTML(), "<p>one</p>");

    // Popping the screen with no modal view open makes it load a blank page. Because loads are
    // held, that blank load has to be finished before the document reads "<html></html>" and the
    // spinner is released.
    navigationAt(0)->navigationBar()->tapBackButton();
    settle();
    web->webpageView()->finishLoad();
    EXPECT_EQ(web->webpageView()->documentHTML(), "<html></html>");
    EXPECT_FALSE(web->progressView());
}

TEST_F(WebpageTest, OnlyWebAddressesAreLoaded) {
    launch(configuration({feedModule("News")}));
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x"}) {
        // show() is given a non-web URL, and the screen never starts loading it.
        auto web = show(url);
        EXPECT_FALSE(web->webpageView()->isLoading()) << url;
        // The external-open action also refuses these URLs, so the application's list of opened
        // URLs stays empty.
        web->launchSafari();
        EXPECT_TRUE(platform::Application::sharedApplication()->openedURLs().empty()) << url;
        // Each case pops the screen so the next show() pushes it onto a stack that holds only the
        // root.
        navigationAt(0)->popToRootViewControllerAnimated(false);
        settle();
        web->webpageView()->finishLoad();  // the blank page it shows once it has gone
    }
}

TEST_F(WebpageTest, OneScreenMovesBetweenTabsInsteadOfSittingOnTwoStacks) {
    launch(configuration({feedModule("A"), feedModule("B")}));
    auto web = show("http://127.0.0.1:9/one.html");
    ASSERT_EQ(navigationAt(0)->topViewController(), web);
    tabs()->setSelectedIndex(1);
    // Pushing onto tab 1 takes the screen off tab 0's stack, so tab 0 is left with just its root
    // controller.
    web->pushOntoNavigationController(navigationAt(1), true);
    EXPECT_EQ(navigationAt(1)->topViewController(), web);
    EXPECT_EQ(navigationAt(0)->viewControllers().size(), 1u);
    web->pushOntoNavigationController(navigationAt(1), true);  // already on top: nothing
    // Two controllers here means tab 1's root plus the one web screen.
    EXPECT_EQ(navigationAt(1)->viewControllers().size(), 2u);
}

TEST_F(WebpageTest, NoActionButtonWhenTheConfigurationHidesIt) {
    Value plist = configuration({feedModule("News")});
    // The flag is set before launch because the right bar button is decided when the screen is
    // built.
    plist.set("hide_weblink_button", true);
    launch(plist);
    EXPECT_FALSE(show("http://127.0.0.1:9/one.html")->navigationItem()->rightBarButtonItem());
}

TEST_F(WebpageTest, CloseViewSlidesTheScreenBelowTheScreen) {
    launch(configuration({feedModule("News")}));
    auto web = show("http://127.0.0.1:9/one.html");
    web->closeView();
    // closeView moves the view to y 485, which is 5 points below a 480-point screen, over an
    // animation that lasts 1 second.
    EXPECT_EQ(web->view()->frame(), platform::Rect(0, 485, 320, 480));
    EXPECT_DOUBLE_EQ(platform::testing::recordedAnimations().back()->duration, 1.0);
}

// ---- web slider

class WebSliderTest : public ScreenTest {};

TEST_F(WebSliderTest, SlidesUpOverTheWholeWindowAndDownAgain) {
    launch(configuration({feedModule("News")}));
    // The slider creates its own web view, so holding loads has to be a default for every web
    // view; it is switched back off at the end of the test.
    platform::WebView::setHoldsLoadsByDefault(true);
    auto url = *platform::URL::URLWithString("http://127.0.0.1:9/ad-landing.html");
    // The slider's view is added as the window's last subview, so it is drawn above the tab bar
    // controller's view.
    WebSliderViewController::popOutForView(platform::URLRequest(url), app.window);
    auto slider = WebSliderViewController::sharedInstance();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->view()->superview(), app.window);
    EXPECT_EQ(app.window->subviews().back(), slider->view()) << "in front of the tabs";
    // The slider covers the window from y 20. Inside it, the 416-point web view and the 44-point
    // toolbar together fill 460 points.
    EXPECT_EQ(slider->view()->frame(), platform::Rect(0, 20, 320, 480));
    EXPECT_EQ(slider->webpageView()->frame(), platform::Rect(0, 0, 320, 416));
    EXPECT_EQ(slider->toolbar()->frame(), platform::Rect(0, 416, 320, 44));
    EXPECT_EQ(slider->webpageView()->request()->url().absoluteString(), "http://127.0.0.1:9/ad-landing.html");
    std::vector<std::string> names;
    for (const auto& item : slider->toolbar()->items()) names.push_back(item->isSpace() ? "-" : item->displayTitle());
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[4], "Close");
    // The spinner is only seen animating after settle() has run the slide-in.
    settle();
    EXPECT_TRUE(slider->spinner()->isAnimating());
    slider->webpageView()->finishLoad("<p>landing</p>");
    EXPECT_FALSE(slider->spinner()->isAnimating());

    // A second tap reuses the one slider.
    auto second = *platform::URL::URLWithString("http://127.0.0.1:9/second.html");
    // A second popOutForView reuses the same shared instance and simply loads the new request in
    // it.
    WebSliderViewController::popOutForView(platform::URLRequest(second), app.window);
    EXPECT_EQ(WebSliderViewController::sharedInstance(), slider);
    EXPECT_EQ(slider->webpageView()->request()->url().absoluteString(), "http://127.0.0.1:9/second.html");
    slider->webpageView()->finishLoad("<p>second</p>");

    slider->toolbar()->items()[4]->sendAction();  // "Close"
    // The frame is set straight to the off-screen end point at y 485, while the 1-second animation
    // is still running.
    EXPECT_EQ(slider->view()->frame(), platform::Rect(0, 485, 320, 480));
    // At 0.9 seconds the slide is not finished, so the view is still in the window and the page is
    // untouched. At 1.1 seconds it has been removed.
    clock.advance(0.9);
    EXPECT_EQ(slider->view()->superview(), app.window) << "still sliding away";
    EXPECT_EQ(slider->webpageView()->documentHTML(), "<p>second</p>");
    clock.advance(0.2);
    EXPECT_EQ(slider->view()->superview(), nullptr) << "slid away, it leaves the window";
    // Leaving the window starts a held blank load; finishing it empties the document.
    slider->webpageView()->finishLoad();
    EXPECT_EQ(slider->webpageView()->documentHTML(), "<html></html>");

    // The next tap brings it back over the window.
    WebSliderViewController::popOutForView(platform::URLRequest(url), app.window);
    EXPECT_EQ(slider->view()->superview(), app.window);
    EXPECT_EQ(slider->view()->frame(), platform::Rect(0, 20, 320, 480));
    slider->webpageView()->finishLoad("<p>landing</p>");
    platform::WebView::setHoldsLoadsByDefault(false);
}

}  // namespace
}  // namespace screen_test
