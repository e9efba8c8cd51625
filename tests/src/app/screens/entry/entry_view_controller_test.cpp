// The entry page: its filled template, paging, the links on the page, the mobilizer, the
// share sheet and e-mail, the navigation bar that follows the reader's touches, the ad
// strip and the watched web view.
#include <gtest/gtest.h>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/url.h"
#include "platform/ui/application.h"
#include "platform/ui/describe.h"
#include "platform/ui/mail_compose_view_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/touch_driver.h"
#include "src/app/screens/movie_player_controller.h"
#include "src/app/views/navigation_bar_position.h"
#include "src/app/views/snoop_window.h"
#include "tests/src/app/screens/screen_test.h"

namespace screen_test {
namespace {

// Adds helpers for the page's action sheet on top of the screen harness.
class EntryPageTest : public ScreenTest {
protected:
    std::shared_ptr<platform::Application> application() { return platform::Application::sharedApplication(); }
    // Presses the right bar button, which is the page's action button, and returns the newest
    // visible sheet; nullptr when the page has no such button or pressing it shows nothing, so
    // callers can assert either case.
    std::shared_ptr<platform::ActionSheet> openActionSheet(EntryViewController& page) {
        auto button = page.navigationItem()->rightBarButtonItem();
        if (!button) return nullptr;
        button->sendAction();
        auto sheets = platform::ActionSheet::visibleActionSheets();
        return sheets.empty() ? nullptr : sheets.back();
    }
    // Button titles in index order, Cancel included.
    static std::vector<std::string> titles(const platform::ActionSheet& sheet) {
        std::vector<std::string> out;
        for (long i = 0; i < sheet.numberOfButtons(); ++i) out.push_back(sheet.buttonTitleAtIndex(i));
        return out;
    }
};

// The page HTML is the module's template with its JavaScript and style snippets in the head after
// the template's own style; the title and author are HTML-escaped, the content goes in untouched
// and the update time is reformatted in GMT.
TEST_F(EntryPageTest, ShowsTheTemplateFilledWithTheEntry) {
    launch(configuration({feedModule("News", Value::dictionary({{"fields", Value::dictionary({
                                                                                {"js_snippet", "<script>var a=1;</script>"},
                                                                                {"css_snippet", "<style>b{}</style>"},
                                                                            })}}))}));
    // The second of two generated entries, so the page is filled from the entry at index 1, not
    // from the first.
    auto feed = makeFeed(2);
    feed->setHost("http://127.0.0.1:9/");
    auto entry = feed->entries()[1];
    entry->setTitle("Fish & <Chips>");
    entry->setAuthor("Ada \"The Editor\"");
    entry->setContent("<p>Body <b>bold</b></p>");
    // With useHost set, the document's base address is the feed's host rather than the page's own.
    entry->setUseHost(true);
    auto page = openEntry(feed, 1);

    // The play button's image is a file URL inside the app bundle, so the expected HTML is built
    // from the harness's bundle path.
    std::string playButton = platform::URL::fileURLWithPath(home.bundle() + "/play-button.jpg").absoluteString();
    // Quotes in the author become &quot; and the title's ampersand and angle brackets become
    // entities, while the body's tags arrive as tags.
    EXPECT_EQ(page->webView()->documentHTML(),
              "<html><head><title>story</title><style>h1{color:#1D3F66}</style><script>var a=1;</script><style>b{}</style>"
              "</head><body><h1>Fish &amp; &lt;Chips&gt;</h1><p class=\"by\">Ada &quot;The Editor&quot; Mon, 04 Jan 2010 "
              "09:30:00 GMT</p><div id=\"play-button-container\" style=\"display:none\"><a href=\"play://media\">"
              "<img src=\"" + playButton + "\"></a></div><div id=\"body\"><p>Body <b>bold</b></p></div></body></html>");
    EXPECT_EQ(page->webView()->documentURL()->absoluteString(), "http://127.0.0.1:9/");
    // The navigation title uses the raw title, without escaping.
    EXPECT_EQ(page->title(), "Fish & <Chips>");
    EXPECT_TRUE(EntryViewController::isPageLoaded());
    // The activity indicator is off again once loading has finished.
    EXPECT_FALSE(application()->isNetworkActivityIndicatorVisible());
    // No media: the play button stays hidden.
    for (const auto& script : page->webView()->evaluatedScripts()) EXPECT_EQ(script.find("play-button-container"), std::string::npos);
}

// Segment 0 of the list's control goes to the previous entry and segment 1 to the next; each new
// page replaces the one on top, so the stack stays at the list plus one page.
TEST_F(EntryPageTest, PagesToTheNextAndPreviousEntriesWithTheListsControl) {
    launch(configuration({feedModule("News")}));
    auto feed = makeFeed(3);
    auto page = openEntry(feed, 0);
    auto control = changePageButton();
    auto nav = navigationAt(0);
    struct Step {
        long segment;
        int expectedIndex;
        bool previousEnabled, nextEnabled;
    } steps[] = {{1, 1, true, true}, {1, 2, true, false}, {1, 2, true, false}, {0, 1, true, true}, {0, 0, false, true}};
    // At the first entry only next is enabled.
    EXPECT_FALSE(control->isEnabledForSegmentAtIndex(0));
    EXPECT_TRUE(control->isEnabledForSegmentAtIndex(1));
    for (const auto& step : steps) {
        control->tapSegmentAtIndex(std::size_t(step.segment));
        settle();
        auto top = topEntryPage();
        ASSERT_TRUE(top);
        EXPECT_EQ(top->storyIndex(), step.expectedIndex);
        // Each new page is handed the same control rather than making its own.
        EXPECT_EQ(top->changePageButton(), control);
        EXPECT_EQ(nav->viewControllers().size(), 2u) << "the page replaces the one before";
        EXPECT_EQ(control->isEnabledForSegmentAtIndex(0), step.previousEnabled) << step.expectedIndex;
        EXPECT_EQ(control->isEnabledForSegmentAtIndex(1), step.nextEnabled) << step.expectedIndex;
        // Every page comes from the same template, whose title is "story"; the entry's own text
        // shows in the body.
        EXPECT_EQ(top->webView()->page().title(), "story");
        EXPECT_NE(top->webView()->documentHTML().find("Story " + std::to_string(step.expectedIndex)), std::string::npos);
    }
    // A feed of one entry disables both.
    navigationAt(0)->popViewControllerAnimated(false);
    // Opening a feed of one entry resets both segments on the shared control.
    openEntry(makeFeed(1), 0);
    EXPECT_FALSE(control->isEnabledForSegmentAtIndex(0));
    EXPECT_FALSE(control->isEnabledForSegmentAtIndex(1));
    // Going back to the list hides the control and stops listening to it.
    navigationAt(0)->navigationBar()->tapBackButton();
    settle();
    EXPECT_TRUE(control->isHidden());
    EXPECT_FALSE(control->tapSegmentAtIndex(0));
}

TEST_F(EntryPageTest, PlayLinkPlaysTheEntrysMediaInTheSharedPlayer) {
    launch(configuration({feedModule("News")}));
    // The opened entry has an audio link, so the page runs the script that reveals the play
    // button.
    auto page = openEntry(makeFeed(2, 1), 1);
    const auto& scripts = page->webView()->evaluatedScripts();
    EXPECT_NE(std::find(scripts.begin(), scripts.end(),
                        "document.getElementById('play-button-container').style.display='block';"),
              scripts.end());
    EXPECT_EQ(page->webView()->stringByEvaluatingJavaScriptFromString(
                  "document.getElementById('play-button-container').getAttribute('style')"),
              "display: block;");

    EXPECT_FALSE(page->webView()->clickLink("play://media")) << "the page itself never navigates to it";
    // The player is shared across pages, so the test reaches it through the class rather than
    // through the page.
    auto player = MoviePlayerController::getMoviePlayer();
    EXPECT_EQ(player->moviePlayer()->contentURL()->absoluteString(), "http://127.0.0.1:9/audio/briefing.mp3");
    EXPECT_EQ(player->moviePlayer()->playbackState(), platform::MoviePlaybackState::Playing);
    EXPECT_EQ(player->link()->type(), "audio/mpeg");

    // While it plays the page keeps an 18-point strip for it under the story.
    page->resize();
    // The strip runs from 442 to 460, the bottom edge of the web view, which is 460 high when
    // there is no ad.
    EXPECT_EQ(page->mediaPlayerContainer()->frame(), platform::Rect(0, 442, page->view()->bounds().size.width, 18));
    EXPECT_EQ(player->moviePlayer()->view()->superview(), page->mediaPlayerContainer());
    // Ends playback so the shared player is idle for later tests.
    player->moviePlayer()->finishPlayback();
}

TEST_F(EntryPageTest, WithoutWiFiTheMediaIsOfferedToTheBrowserInstead) {
    launch(configuration({feedModule("News")}));
    auto feed = makeFeed(1, 0);
    auto page = openEntry(feed, 0);
    // With the network reported as carrier rather than Wi-Fi, the page asks before handing the
    // media to the system browser.
    platform::Settings::setHostValue(platform::kNetworkSetting.name, "carrier");
    page->webView()->clickLink("play://media");
    auto player = MoviePlayerController::getMoviePlayer();
    EXPECT_NE(player->moviePlayer()->playbackState(), platform::MoviePlaybackState::Playing);
    auto alerts = platform::AlertView::visibleAlertViews();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "This Media File Requires WiFi to Play Within VarnexTests");
    EXPECT_EQ(alerts[0]->message(), "Would you like to play this media file in the Safari app instead?");
    alerts[0]->clickButtonWithTitle("OK");
    // The address opened is the media link itself, unchanged.
    EXPECT_EQ(application()->openedURLs(), std::vector<std::string>{"http://127.0.0.1:9/audio/briefing.mp3"});

    // A live stream plays on any network.
    auto live = std::make_shared<Link>("http://127.0.0.1:9/live/index.m3u8", "enclosure", "video/mp4", std::nullopt);
    // The live-stream check above is what lets this link play with no Wi-Fi.
    player->playVideoWithLinkVideoView(live, page->view());
    EXPECT_EQ(player->moviePlayer()->playbackState(), platform::MoviePlaybackState::Playing);
    player->moviePlayer()->finishPlayback();

    // A media link that is no web address is never handed to the browser.
    auto script = std::make_shared<Link>("javascript:alert(1)", "enclosure", "audio/mpeg", std::nullopt);
    player->playVideoWithLinkVideoView(script, page->view());
    // The same question is shown and answered yes, but the opened count stays at 1.
    platform::AlertView::visibleAlertViews().at(0)->clickButtonWithTitle("OK");
    EXPECT_EQ(application()->openedURLs().size(), 1u);
}

TEST_F(EntryPageTest, LinksOnThePageGoWhereTheirKindAllows) {
    launch(configuration({feedModule("News")}));
    struct Case {
        const char* href;
        const char* opened;    // in the system, or nullptr
        const char* webPage;   // shown in the web page screen, or nullptr
    } cases[] = {
        {"http://127.0.0.1:9/more.html", nullptr, "http://127.0.0.1:9/more.html"},
        {"https://127.0.0.1:9/secure.html", nullptr, "https://127.0.0.1:9/secure.html"},
        {"browser://127.0.0.1:9/outside.html", "http://127.0.0.1:9/outside.html", nullptr},
        {"mailto:desk@example.com", "mailto:desk@example.com", nullptr},
        {"tel:5551234", "tel:5551234", nullptr},
        {"http://apps.example.com/app/id1", "http://apps.example.com/app/id1", nullptr},
        {"javascript:alert(1)", nullptr, nullptr},
        {"file:///etc/passwd", nullptr, nullptr},
        {"data:text/html,hello", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto page = openEntry(makeFeed(1), 0);
        // Holds loads so the web page screen records its request without fetching anything.
        webpage()->webpageView()->setHoldsLoads(true);
        // The count before the click, so each case checks only what its own click opened.
        std::size_t opened = application()->openedURLs().size();
        // The click always returns false: the story page never navigates by itself, whatever the
        // link.
        EXPECT_FALSE(page->webView()->clickLink(c.href)) << c.href;
        settle();
        if (c.opened) {
            ASSERT_EQ(application()->openedURLs().size(), opened + 1) << c.href;
            EXPECT_EQ(application()->openedURLs().back(), c.opened);
        } else {
            EXPECT_EQ(application()->openedURLs().size(), opened) << c.href;
        }
        auto top = navigationAt(0)->topViewController();
        if (c.webPage) {
            EXPECT_EQ(top, webpage()) << c.href;
            EXPECT_EQ(webpage()->entryURL(), c.webPage);
            // Marks the web page screen as opened from the story page.
            EXPECT_EQ(webpage()->parentController(), "desc");
            EXPECT_EQ(webpage()->title(), "Story 0");
            EXPECT_EQ(webpage()->webpageView()->request()->url().absoluteString(), c.webPage);
            navigationAt(0)->popViewControllerAnimated(false);
        } else {
            EXPECT_EQ(top, page) << c.href;
        }
        // Returns to the list and settles between cases, so each one starts from a new page.
        navigationAt(0)->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Modules A and D both ask for the mobilizer, but only tab 0 gets rewritten addresses: tab 3 reads
// module C, which does not ask, so D's setting never applies.
TEST_F(EntryPageTest, ModuleThatAsksForTheMobilizerGetsItsLinksRewritten) {
    Value mobilized = Value::dictionary({{"use_google_mobilizer", true}});
    launch(configuration({feedModule("A", mobilized), feedModule("B"), feedModule("C"), feedModule("D", mobilized)}));
    struct Case {
        std::size_t tab;
        bool rewritten;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}};  // past the third tab the module read is one lower
    for (const auto& c : cases) {
        tabs()->setSelectedIndex(c.tab);
        auto page = openEntry(makeFeed(1), 0, navigationAt(c.tab));
        webpage()->webpageView()->setHoldsLoads(true);
        // The spaces around the address are trimmed before it goes into the mobilizer address,
        // while %20 inside it stays as it is; without the mobilizer the address passes through
        // untrimmed.
        page->gotoWebpageView(" http://127.0.0.1:9/a%20b.html ");
        EXPECT_EQ(webpage()->entryURL(),
                  c.rewritten ? "http://mobilizer.example.com/gwt/x?u=http://127.0.0.1:9/a%20b.html&btnGo=Go&source=wax"
                                "&ie=UTF-8&oe=UTF-8"
                              : " http://127.0.0.1:9/a%20b.html ")
            << c.tab;
        navigationAt(c.tab)->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Tab 4 is More; while its list is showing no tab is selected, so a page opened from it uses
// neither a module's style snippet nor its mobilizer, although all six modules ask for both.
TEST_F(EntryPageTest, WhileMoreShowsItsListNoModuleApplies) {
    platform::Array modules;
    for (const char* name : {"A", "B", "C", "D", "E", "F"})
        modules.push_back(feedModule(name, Value::dictionary({{"use_google_mobilizer", true},
                                                               {"fields", Value::dictionary({{"css_snippet", "<style>x{}</style>"}})}})));
    launch(configuration(std::move(modules)));
    tabs()->tapTabAtIndex(4);  // "More"
    settle();
    ASSERT_EQ(tabs()->selectedIndex(), platform::TabBarController::kNoSelection);
    // Opened on the More controller's own stack instead of a tab's.
    auto page = openEntry(makeFeed(1), 0, tabs()->moreNavigationController());
    EXPECT_EQ(page->webView()->documentHTML().find("<style>x{}</style>"), std::string::npos);
    webpage()->webpageView()->setHoldsLoads(true);
    page->gotoWebpageView("http://127.0.0.1:9/plain.html");
    EXPECT_EQ(webpage()->entryURL(), "http://127.0.0.1:9/plain.html");
}

TEST_F(EntryPageTest, ActionSheetItemsFollowTheConfigurationSwitches) {
    // With a factory present the two share items can be offered; the screen it returns is never
    // looked at.
    ShareScreens::setFactory([](const ShareScreenRequest&) { return std::make_shared<platform::ViewController>(); });
    struct Case {
        Value overrides;
        std::vector<std::string> items;
    } cases[] = {
        {Value::dictionary({}),
         {"View in Browser", "Share on Twitter", "Share on Facebook", "Send in Email", "Add to Favorites", "Cancel"}},
        {Value::dictionary({{"share_twitter", false}, {"favorites_tab", false}}),
         {"View in Browser", "Share on Facebook", "Send in Email", "Cancel"}},
        {Value::dictionary({{"share_twitter", false}, {"share_facebook", false}, {"share_email", false}, {"favorites_tab", false}}),
         {"View in Browser", "Cancel"}},
    };
    for (const auto& c : cases) {
        // Relaunches per case, so the overrides of one case do not carry into the next.
        launch(configuration({feedModule("News")}, c.overrides));
        auto page = openEntry(makeFeed(1), 0);
        auto sheet = openActionSheet(*page);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(titles(*sheet), c.items);
        EXPECT_EQ(sheet->title(), "");
        EXPECT_EQ(sheet->shownInView(), page->view());
        sheet->clickButtonWithTitle("Cancel");
    }
    // Without the share screen the two share items are not offered.
    ShareScreens::setFactory({});
    launch(configuration({feedModule("News")}));
    auto page = openEntry(makeFeed(1), 0);
    auto sheet = openActionSheet(*page);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"View in Browser", "Send in Email", "Add to Favorites", "Cancel"}));
    sheet->clickButtonWithTitle("Cancel");
}

// The action button needs an entry with a first link that has a non-empty address;
// hide_weblink_button removes it for every entry.
TEST_F(EntryPageTest, NoActionButtonWithoutLinksOrWhenTheConfigurationHidesIt) {
    launch(configuration({feedModule("News")}));
    auto feed = makeFeed(3);
    // Entry 0 loses all its links and entry 1 keeps a link whose address is empty.
    feed->entries()[0]->setLinks({});
    feed->entries()[1]->links()[0]->setHref("");
    EXPECT_FALSE(openEntry(feed, 0)->navigationItem()->rightBarButtonItem());
    EXPECT_FALSE(openEntry(feed, 1)->navigationItem()->rightBarButtonItem());
    auto page = openEntry(feed, 2);
    EXPECT_TRUE(page->navigationItem()->rightBarButtonItem());

    Value hidden = configuration({feedModule("News")});
    hidden.set("hide_weblink_button", true);
    launch(hidden);
    EXPECT_FALSE(openEntry(makeFeed(1), 0)->navigationItem()->rightBarButtonItem());
}

// Three endless scripts exhaust the page's time account, and the page is stopped with the same
// notice the web page screen uses.
TEST_F(EntryPageTest, AStoppedStoryPageSaysSoAsTheBrowserDoes) {
    const std::string spinning = "<script>for (;;) {}</script><script>for (;;) {}</script><script>for (;;) {}</script>";
    launch(configuration({feedModule("News", Value::dictionary({{"fields", Value::dictionary({{"js_snippet", spinning}})}}))}));
    // The account is not topped up while the clock stands: the page stops after its first two
    // scripts whatever the machine's load.
    platform::testing::ManualClock clock;
    platform::testing::LogCapture logged;
    // Built by hand instead of through openEntry, so the account can be set before the page loads.
    auto page = std::make_shared<EntryViewController>(makeFeed(1), 0, false);
    // Loads the view, so the web view exists before its account is set.
    page->view();
    page->webView()->setPageAccountSeconds(0.3);  // a small account, so that the test spins little
    navigationAt(0)->pushViewControllerAnimated(page, true);
    settle();
    // The notice goes into the navigation prompt.
    EXPECT_EQ(page->navigationItem()->prompt(), WebpageViewController::kPageStoppedText);
    EXPECT_EQ(std::string(WebpageViewController::kPageStoppedText),
              "This page was stopped because it was slowing down the app.");
    // The host's screen shows the prompt with the bar, and the log names the story, whose
    // page is made from text (its own address is about:blank).
    std::string screen = platform::describe(app.window);
    EXPECT_NE(screen.find("NavigationBar (0, 0, 320, 44) prompt=\"This page was stopped because it was slowing down the "
                          "app.\" title="),
              std::string::npos)
        << screen;
    // The log names the story's link, because the page's own address is about:blank.
    EXPECT_TRUE(logged.contains("the page of the story http://127.0.0.1:9/story-0.html was stopped"))
        << ::testing::PrintToString(logged.lines());
}

// Offline, View in Browser shows an alert and stays on the page; online it opens the web page
// screen at the entry's first link, with the same story index and feed.
TEST_F(EntryPageTest, ViewInBrowserShowsTheFirstLinkOnlyWhenOnline) {
    launch(configuration({feedModule("News")}));
    auto page = openEntry(makeFeed(1), 0);
    webpage()->webpageView()->setHoldsLoads(true);
    platform::Settings::setHostValue(platform::kNetworkSetting.name, "offline");
    // The network is checked when the item is chosen, not when the page was opened.
    openActionSheet(*page)->clickButtonWithTitle("View in Browser");
    EXPECT_EQ(navigationAt(0)->topViewController(), page);
    ASSERT_EQ(platform::AlertView::visibleAlertViews().size(), 1u);
    EXPECT_EQ(platform::AlertView::visibleAlertViews()[0]->title(), "http error");
    // Closes the alert, so the next check finds only what the second press shows.
    platform::AlertView::visibleAlertViews()[0]->clickButtonAtIndex(0);

    platform::Settings::setHostValue(platform::kNetworkSetting.name, "wifi");
    openActionSheet(*page)->clickButtonWithTitle("View in Browser");
    EXPECT_EQ(navigationAt(0)->topViewController(), webpage());
    EXPECT_EQ(webpage()->entryURL(), "http://127.0.0.1:9/story-0.html");
    EXPECT_EQ(webpage()->storyIndex(), 0);
    EXPECT_EQ(webpage()->feed(), page->feed());
}

// The subject is the raw title, while the HTML body escapes it and links the entry's first address
// both as target and as text.
TEST_F(EntryPageTest, SendInEmailOpensTheMailSheetAndItsEndDismissesIt) {
    launch(configuration({feedModule("News")}));
    auto feed = makeFeed(1);
    feed->entries()[0]->setTitle("Fish & Chips");
    auto page = openEntry(feed, 0);
    openActionSheet(*page)->clickButtonWithTitle("Send in Email");
    auto mail = std::dynamic_pointer_cast<platform::MailComposeViewController>(page->modalViewController());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject(), "Fish & Chips");
    EXPECT_TRUE(mail->isMessageBodyHTML());
    EXPECT_EQ(mail->messageBody(),
              "I thought you would find this interesting:<br /><br />Fish &amp; Chips - "
              "<a href=\"http://127.0.0.1:9/story-0.html\">http://127.0.0.1:9/story-0.html</a><br /><br />"
              "Shared from VarnexTests, an iPhone app.");
    // Finishing the mail screen, here by cancelling, dismisses it from the page.
    mail->finishWithResult(platform::MailComposeResult::Cancelled);
    EXPECT_FALSE(page->modalViewController());
}

// Each share service's screen is requested from the factory once per page: two rounds over both
// items give two requests, not four.
TEST_F(EntryPageTest, ShareItemsOpenTheShareScreenMadeOnceWithTheEntry) {
    std::vector<ShareScreenRequest> requests;
    ShareScreens::setFactory([&](const ShareScreenRequest& r) {
        requests.push_back(r);
        return std::make_shared<platform::ViewController>();
    });
    launch(configuration({feedModule("News")}));
    auto feed = makeFeed(1);
    feed->entries()[0]->setFormattedDescription("A short description");
    auto page = openEntry(feed, 0);
    for (int round = 0; round < 2; ++round) {
        for (const char* item : {"Share on Twitter", "Share on Facebook"}) {
            openActionSheet(*page)->clickButtonWithTitle(item);
            ASSERT_TRUE(page->modalViewController()) << item;
            page->modalViewController()->dismissModalViewControllerAnimated(false);
        }
    }
    // The first request carries the title and first link; the second carries the entry's formatted
    // description.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].serviceType, ShareServiceType::Twitter);
    EXPECT_EQ(requests[0].title, "Story 0");
    EXPECT_EQ(requests[0].url, "http://127.0.0.1:9/story-0.html");
    EXPECT_EQ(requests[1].serviceType, ShareServiceType::Facebook);
    EXPECT_EQ(requests[1].description, "A short description");
}

// The window watches the page's web view: a tap slides the bar between 20 and -44, its full
// 44-point height above the screen, over 0.5 seconds, and the second tap also records that the
// reader tapped.
TEST_F(EntryPageTest, TapsAndScrollsHideAndShowTheNavigationBar) {
    launch(configuration({feedModule("News")}));
    auto page = openEntry(makeFeed(1), 0);
    auto window = std::dynamic_pointer_cast<SnoopWindow>(app.window);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->webView(), page->webView());
    auto bar = navigationAt(0)->navigationBar();
    EXPECT_DOUBLE_EQ(navigationBarTop(*bar), 20);
    // The tap point is given in web view coordinates and converted to the window's, where the
    // touch driver works.
    platform::Point middle = page->webView()->convertPointToView({160, 200}, nullptr);

    platform::TouchDriver::tap(app.window, middle);
    EXPECT_TRUE(page->navBarFrameIsHidden());
    EXPECT_DOUBLE_EQ(navigationBarTop(*bar), -44);
    auto animations = platform::testing::recordedAnimations();
    ASSERT_FALSE(animations.empty());
    EXPECT_DOUBLE_EQ(animations.back()->duration, 0.5);
    platform::TouchDriver::tap(app.window, middle);
    EXPECT_FALSE(page->navBarFrameIsHidden());
    EXPECT_TRUE(page->tapped());
    EXPECT_DOUBLE_EQ(navigationBarTop(*bar), 20);

    // Scrolling in the middle of a long page hides it (unless the reader just tapped it
    // into view); at the top it shows again.
    std::string offset = "500";
    // Stands in for the page's scripts: a 3000-point page, scrolled to the current offset; any
    // other script gets no answer.
    page->webView()->setScriptHost([&](platform::WebView&, const std::string& script) -> std::optional<std::string> {
        if (script == "document.body.offsetHeight") return "3000";
        if (script == "window.pageYOffset") return offset;
        return std::nullopt;
    });
    struct Step {
        const char* offset;
        bool hidden;
    } steps[] = {{"500", false}, {"0", false}, {"500", true}, {"2600", false}, {"2500", true}};
    for (const auto& step : steps) {
        offset = step.offset;
        platform::TouchDriver::drag(app.window, middle, {middle.x, middle.y - 100});
        // Advances the test clock past the 0.5-second animation before reading the bar.
        clock.advance(0.6);
        EXPECT_EQ(page->navBarFrameIsHidden(), step.hidden) << step.offset;
        EXPECT_DOUBLE_EQ(navigationBarTop(*bar), step.hidden ? -44 : 20) << step.offset;
        // The page keeps the last offset it read.
        EXPECT_EQ(page->scrollPosition(), std::atoi(step.offset));
    }
    EXPECT_TRUE(page->didEndDrag());
}

TEST_F(EntryPageTest, TheAdStripTakesItsPlaceOnceItHasAnAd) {
    // Stands in for the ad view: a 320 by 50 view, and a loaded flag the test flips by hand.
    struct FakeStrip : AdStrip {
        std::shared_ptr<platform::View> view = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 50));
        bool loaded = false;
        std::shared_ptr<platform::View> stripView() override { return view; }
        bool adLoaded() const override { return loaded; }
    };
    launch(configuration({feedModule("News")}, Value::dictionary({{"ad_type", "custom"}, {"ad_tag", "site"}})));
    // In place of the strip the launch installed.
    std::vector<std::string> identifiers;
    std::shared_ptr<FakeStrip> strip;
    std::weak_ptr<AdStripOwner> owner;
    // Replaces the strip factory installed at launch and keeps the owner and strip made for the
    // story page.
    AdStripSlot::setFactory([&](const std::string& identifier, std::weak_ptr<AdStripOwner> o) {
        identifiers.push_back(identifier);
        auto made = std::make_shared<FakeStrip>();
        if (identifier == "Detail_View") {  // the feed list below asks for its own
            owner = o;
            strip = made;
        }
        return made;
    });
    auto page = openEntry(makeFeed(1), 0);
    ASSERT_EQ(identifiers, std::vector<std::string>{"Detail_View"});
    EXPECT_EQ(page->adsView(), strip);
    // Until an ad arrives the web view keeps the full 460 points.
    EXPECT_EQ(page->webView()->frame().size.height, 460);
    strip->loaded = true;
    // The owner's callback is what makes the page check the strip again and make room for it.
    owner.lock()->adReceivedCallback();
    EXPECT_FALSE(page->beforeAdLoaded());
    // 460 - 50 = 410: the web view shrinks by the strip's height and the strip sits at y 410.
    EXPECT_EQ(page->webView()->frame().size.height, 410);
    EXPECT_EQ(strip->view->superview(), page->view());
    EXPECT_EQ(strip->view->frame(), platform::Rect(0, 410, page->view()->bounds().size.width, 49));
    // Leaving the page removes the strip.
    navigationAt(0)->popViewControllerAnimated(false);
    // Popping the page takes the strip out of its view and clears the page's reference.
    EXPECT_FALSE(strip->view->superview());
    EXPECT_FALSE(page->adsView());

    // An empty ad type means no strip at all.
    identifiers.clear();
    // With an empty ad type no strip is requested at all and the web view keeps its full height.
    launch(configuration({feedModule("News")}, Value::dictionary({{"ad_type", ""}, {"ad_tag", "site"}})));
    auto plain = openEntry(makeFeed(1), 0);
    EXPECT_TRUE(identifiers.empty());
    EXPECT_EQ(plain->webView()->frame().size.height, 460);
}

// A tap hides the bar first, and the rotation keeps it hidden; the web view fills 480 by 300 and
// the 100-wide control is centred at (480 - 100) / 2 = 190.
TEST_F(EntryPageTest, LandscapeLayoutAndAHiddenBarStaysHiddenOnRotation) {
    launch(configuration({feedModule("News")}));
    auto page = openEntry(makeFeed(1), 0);
    page->tapWebView();
    platform::setDeviceOrientation(platform::DeviceOrientation::LandscapeLeft);
    page->willAnimateRotationToInterfaceOrientationDuration(platform::InterfaceOrientation::LandscapeRight, 0.3);
    EXPECT_EQ(page->webView()->frame(), platform::Rect(0, 0, 480, 300));
    EXPECT_EQ(changePageButton()->frame(), platform::Rect(190, 2, 100, 28));
    EXPECT_DOUBLE_EQ(navigationBarTop(*navigationAt(0)->navigationBar()), -44);
}

// Once the page is popped and the test's last reference to it goes out of scope, the window
// reports no web view after the next settle.
TEST_F(EntryPageTest, TheWindowForgetsAPageThatIsGone) {
    launch(configuration({feedModule("News")}));
    auto window = std::dynamic_pointer_cast<SnoopWindow>(app.window);
    ASSERT_TRUE(window);
    {
        auto page = openEntry(makeFeed(1), 0);
        EXPECT_EQ(window->webView(), page->webView());
        navigationAt(0)->popViewControllerAnimated(false);
    }
    settle();
    EXPECT_EQ(window->webView(), nullptr);
}

// Index 5 in a feed of one entry: the page has no entry, no action button and an empty document,
// and the link and tap handlers can still be called.
TEST_F(EntryPageTest, AnIndexOutsideTheFeedShowsNothingAndBreaksNothing) {
    launch(configuration({feedModule("News")}));
    auto page = openEntry(makeFeed(1), 5);
    EXPECT_FALSE(page->entry());
    EXPECT_FALSE(page->navigationItem()->rightBarButtonItem());
    page->webLinkPressed();
    page->tapWebView();
    EXPECT_EQ(page->webView()->documentHTML(), "");
}

}  // namespace
}  // namespace screen_test
