// The search page a search ad opens: the bar with the keyboard up, live suggestions from
// the loopback suggestion service (late answers dropped), the keyboard's room, the help
// page under the bar, and the search: a click of the ad whose reply opens the result page
// over the search page, closing both when it goes.
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_input_traits.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/web_view.h"
#include "src/ads/admob/admob_search_ad_view.h"
#include "src/ads/admob/admob_search_bar.h"
#include "src/ads/admob/admob_search_view_controller.h"
#include "tests/src/ads/admob/admob_landing_page_test.h"

namespace admob_test {
namespace {

using PageEvents = std::vector<std::string>;

// Fixture for the search page opened from a search banner. One test changes the keyboard height,
// and the destructor restores the default so the change does not carry into other tests.
class SearchPageTest : public LandingPageTest {
protected:
    ~SearchPageTest() override { platform::setKeyboardHeight(platform::kDefaultKeyboardHeight); }

    // The same reply shape as the search banner's, with any extra keys added before the closing
    // brace.
    std::string searchReply(const std::string& extra = "") const {
        return R"({"20":"1","text":"Find it with Varnex","204":"/static/iphone/img/tile.png","6":"url","18":"search",)"
               R"("suggestion_url":")" + admob.urlFor("/suggest?client=varnex") + R"(","jsonp_url":")" +
               admob.urlFor("/click/search") + "\"" + (extra.empty() ? "" : "," + extra) + "}";
    }
    // Taps the placed search banner and lets the page slide in.
    std::shared_ptr<AdMobSearchViewController> openSearchPage(const std::string& extra = "") {
        host->events.clear();
        banner = placedBanner(searchReply(extra));
        // The banner point (100, 20) is converted to window coordinates, because the tap driver
        // takes window points.
        platform::TouchDriver::tap(window, banner->convertPointToView({100, 20}, nullptr));
        // One second on the test clock lets the page slide in before the on-screen modal is looked
        // up.
        clock.advance(1);
        auto page = std::dynamic_pointer_cast<AdMobSearchViewController>(AdMobModalHelper::onScreenModalViewController());
        EXPECT_TRUE(page);
        return page;
    }
    // searchBar() is the wrapper; this returns the platform bar inside it, which is the one that
    // takes typing and buttons.
    static platform::SearchBar& barOf(const AdMobSearchViewController& page) { return *page.searchBar()->searchBar(); }
    // Lets the loop serve until `done`.
    static bool serveUntil(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 10); }

    std::shared_ptr<AdMobView> banner;
};

// In the first case the "21" value is the placeholder; in the second, with no "21", the ad's text
// is.
TEST_F(SearchPageTest, ATapOpensThePageWithTheKeyboardUpAndThePlaceholderElseTheText) {
    struct Case {
        std::string extra, placeholder;
    };
    for (const Case& c : {Case{R"("21":"Search the web")", "Search the web"}, Case{"", "Find it with Varnex"}}) {
        SCOPED_TRACE(c.placeholder);
        host->events.clear();
        auto page = openSearchPage(c.extra);
        ASSERT_TRUE(page);
        EXPECT_EQ(host->events, (PageEvents{"host will present", "host did present"}));
        EXPECT_EQ(page->originalAd(), banner->controller()->currentlyDisplayedAd());
        EXPECT_EQ(page->searchBar()->frame(), platform::Rect(0, 0, 320, 48));
        EXPECT_EQ(page->searchBar()->placeholder(), c.placeholder);
        EXPECT_TRUE(barOf(*page).isEditing());  // the keyboard is up
        EXPECT_TRUE(page->suggestionTable()->isHidden());
        // There is no "22" key, so no help web view is made.
        EXPECT_FALSE(page->webView());
        page->relinquishScreen();
        clock.advance(1);
        EXPECT_FALSE(AdMobModalHelper::onScreenModalViewController());
    }
}

// The server holds the reply for "a", so the reply for "ab" arrives first. When "a" is released
// later, its list must not replace the newer one.
TEST_F(SearchPageTest, TypingAsksForSuggestionsWithTheDemographicsAndALateAnswerIsDropped) {
    host->postal = "10001";
    host->genderAnswer = "f";
    admob.setSuggestionReply("a", R"({"data":["apple","apricot"]})");
    admob.setSuggestionReply("ab", R"({"data":["abbey road","abacus"]})");
    admob.holdSuggestionsFor("a");
    auto page = openSearchPage();
    ASSERT_TRUE(page);
    barOf(*page).typeText("a");
    // Waits until the "a" request reaches the server before typing "b", so exactly two requests
    // are made.
    ASSERT_TRUE(serveUntil([&] { return admob.suggestionRequests().size() == 1; }));
    barOf(*page).typeText("b");
    ASSERT_TRUE(serveUntil([&] { return page->suggestionList().size() == 2; }));
    EXPECT_EQ(page->suggestionList(), (std::vector<std::string>{"abbey road", "abacus"}));
    EXPECT_FALSE(page->suggestionTable()->isHidden());

    admob.releaseHeldReplies();
    // A download count of 0 means the late reply has arrived and been handled.
    ASSERT_TRUE(serveUntil([&] { return page->activeSuggestionDownloadCount() == 0; }));
    EXPECT_EQ(page->suggestionList(), (std::vector<std::string>{"abbey road", "abacus"}));

    auto requests = admob.suggestionRequests();
    ASSERT_EQ(requests.size(), 2u);
    // Each query keeps the suggestion URL's "client" parameter, adds the typed text, then the
    // postal code and gender as percent-encoded d[pc] and d[gender].
    EXPECT_EQ(requests[0].query, "client=varnex&query=a&d%5Bpc%5D=10001&d%5Bgender%5D=f");
    EXPECT_EQ(requests[1].query, "client=varnex&query=ab&d%5Bpc%5D=10001&d%5Bgender%5D=f");
}

// A string "data", an empty array and a non-JSON body each leave the list empty, while the table
// stays shown with zero rows.
TEST_F(SearchPageTest, AnswersWithoutAListEmptyItAndLeaveTheTableAsItWas) {
    admob.setSuggestionReply("v", R"({"data":["varnex"]})");
    admob.setSuggestionReply("va", R"({"data":"varnex"})");
    admob.setSuggestionReply("var", R"({"data":[]})");
    admob.setSuggestionReply("varn", "not json");
    auto page = openSearchPage();
    ASSERT_TRUE(page);
    barOf(*page).typeText("v");
    ASSERT_TRUE(serveUntil([&] { return page->suggestionList().size() == 1; }));
    for (const char* more : {"a", "r", "n"}) {
        SCOPED_TRACE(more);
        barOf(*page).typeText(more);
        ASSERT_TRUE(serveUntil([&] { return page->activeSuggestionDownloadCount() == 0; }));
        EXPECT_TRUE(page->suggestionList().empty());
        EXPECT_FALSE(page->suggestionTable()->isHidden());
        EXPECT_EQ(page->suggestionTable()->numberOfRowsInSection(0), 0);
    }
}

// With "22" set, the help page fills the content below the 48-point bar and sits in front.
TEST_F(SearchPageTest, TheHelpPageSitsUnderTheBarAndClearingTheTextHidesTheList) {
    admob.setSuggestionReply("h", R"({"data":["help"]})");
    auto page = openSearchPage(R"("22":")" + admob.urlFor("/pages/help") + "\"");
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->webView());
    auto content = page->modalContentView();
    EXPECT_EQ(page->webView()->frame(), platform::Rect(0, 48, 320, content->bounds().size.height - 48));
    EXPECT_EQ(content->subviews().back(), page->webView());

    barOf(*page).typeText("h");
    EXPECT_EQ(content->subviews().front(), page->webView());  // typing sends it to the back
    ASSERT_TRUE(serveUntil([&] { return !page->suggestionTable()->isHidden(); }));

    // setText alone does not notify the page, so the text-change delegate is called directly with
    // the empty string.
    barOf(*page).setText("");
    page->searchBarTextDidChange(barOf(*page), "");
    EXPECT_TRUE(page->suggestionTable()->isHidden());
    EXPECT_TRUE(page->suggestionList().empty());
    // Clearing the text hides the list and brings the help page back to the front.
    EXPECT_EQ(content->subviews().back(), page->webView());

    // A memory warning drops the help web view.
    page->didReceiveMemoryWarning();
    EXPECT_FALSE(page->webView());
}

// Trace with a 250-point keyboard: the table spans height - 48 - 250. After resigning first
// responder it gets back the full height - 48.
TEST_F(SearchPageTest, TheKeyboardShortensTheListAndItsHidingGivesTheRoomBack) {
    platform::setKeyboardHeight(250);
    auto page = openSearchPage();
    ASSERT_TRUE(page);
    double height = page->modalContentView()->bounds().size.height;
    EXPECT_EQ(page->suggestionTable()->frame(), platform::Rect(0, 48, 320, height - 48 - 250));
    EXPECT_TRUE(page->searchBar()->resignFirstResponder());
    EXPECT_EQ(page->suggestionTable()->frame(), platform::Rect(0, 48, 320, height - 48));
}

// Tapping a row puts its text in the bar and sends it as the search click. The click's
// redirect_url opens the result page, and closing that page dismisses both.
TEST_F(SearchPageTest, ARowSearchesForItsOwnTextAndTheResultPageClosesBothPages) {
    host->postal = "10001";
    admob.setSuggestionReply("ab", R"({"data":["abbey road"]})");
    admob.setClickReply(R"({"redirect_url":")" + admob.urlFor("/pages/result") + "\"}");
    auto page = openSearchPage();
    ASSERT_TRUE(page);
    host->events.clear();
    barOf(*page).typeText("ab");
    ASSERT_TRUE(serveUntil([&] { return page->suggestionList().size() == 1; }));
    page->suggestionTable()->layoutIfNeeded();
    // The row's centre is converted to window coordinates for the tap driver.
    platform::Rect row = page->suggestionTable()->rectForRowAtIndexPath({0, 0});
    platform::Point inWindow = page->suggestionTable()->convertPointToView({row.midX(), row.midY()}, nullptr);
    platform::TouchDriver::tap(window, inWindow);

    // Searching: the bar shows the query and takes no input, a spinner where the list was.
    EXPECT_EQ(barOf(*page).text(), "abbey road");
    // The check passes if either the wrapper or the inner bar refuses input.
    EXPECT_FALSE(page->searchBar()->isUserInteractionEnabled() && barOf(*page).isUserInteractionEnabled());
    EXPECT_FALSE(barOf(*page).showsCancelButton());
    EXPECT_FALSE(page->suggestionTable()->superview());
    ASSERT_TRUE(page->spinner());
    EXPECT_EQ(page->spinner()->frame().size, platform::Size(25, 25));

    // Waits until another modal replaces the search page, which follows the click reply.
    ASSERT_TRUE(serveUntil([&] { return AdMobModalHelper::onScreenModalViewController() != page; }));
    auto clicks = admob.clicks();
    ASSERT_EQ(clicks.size(), 1u);
    // The click body carries the query and the postal code as JSON fields.
    EXPECT_NE(clicks[0].body.find(R"("query":"abbey road")"), std::string::npos) << clicks[0].body;
    EXPECT_NE(clicks[0].body.find(R"("d[pc]":"10001")"), std::string::npos) << clicks[0].body;
    clock.advance(1);
    auto result = AdMobModalHelper::onScreenModalViewController();
    ASSERT_TRUE(result);
    result->relinquishScreen();
    // Four seconds let both pages go, and the host sees a single will/did dismiss pair for the two
    // of them.
    for (int i = 0; i < 4; ++i) clock.advance(1);
    EXPECT_FALSE(AdMobModalHelper::onScreenModalViewController());
    EXPECT_EQ(host->events, (PageEvents{"host will dismiss", "host did dismiss"}));
}

// An empty click reply closes the page. On a freshly opened page, Cancel ends editing and closes
// it too.
TEST_F(SearchPageTest, AFailedSearchClickAndCancelCloseThePage) {
    admob.setClickReply("");
    auto page = openSearchPage();
    ASSERT_TRUE(page);
    barOf(*page).typeText("varnex");
    barOf(*page).tapSearchButton();
    ASSERT_TRUE(serveUntil([&] { return admob.clicks().size() == 1; }));
    // Up to 20 steps, each advancing the test clock 0.2 s and turning the run loop 0.05 s,
    // stopping once no modal is on screen.
    for (int i = 0; i < 20 && AdMobModalHelper::onScreenModalViewController(); ++i) {
        clock.advance(0.2);
        platform::RunLoop::main().runUntil([] { return false; }, 0.05);
    }
    EXPECT_FALSE(AdMobModalHelper::onScreenModalViewController());

    page = openSearchPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(barOf(*page).tapCancelButton());
    EXPECT_FALSE(barOf(*page).isEditing());
    clock.advance(1);
    EXPECT_FALSE(AdMobModalHelper::onScreenModalViewController());
}

}  // namespace
}  // namespace admob_test
