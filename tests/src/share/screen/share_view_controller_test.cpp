// The share screen's Twitter path against the loopback service: composing around the
// shortening rules, every shortening outcome, authorising through the PIN screen's real
// pages, posting a signed update, denial, cancel, a refused exchange, logout, the kept
// reply in the keychain (and moved out of the user defaults), and the "Invalid Data" alert.
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/http_cookie.h"
#include "platform/net/http_cookie_storage.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/label.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"
#include "src/http/url_download.h"
#include "src/share/keychain/keychain_item_wrapper.h"
#include "src/share/screen/share_view_controller.h"
#include "tests/support/net/twitter_service_peer.h"
#include "tests/support/temp_home.h"

namespace {

using testsupport::OAuthChecker;
using testsupport::TwitterServicePeer;

// The access-token reply as form fields; once logged in, the kept reply is this text followed by
// "&oauth_verifier=" and the PIN.
const std::string kReply = "oauth_token=access-token&oauth_token_secret=access-secret&user_id=42&screen_name=reader";

// A link of exactly `length` characters.
std::string linkOf(std::size_t length) { return "http://e.x/" + std::string(length - 11, 'a'); }

// Reads what is stored under "TwitterAuthorization"; the denial and logout tests expect "" here
// when nothing is kept.
std::string keptReply() { return KeychainItemWrapper("TwitterAuthorization", std::nullopt).objectForKey(kKeychainValueData).stringValue(); }

// The fixture drives a Twitter share screen against a loopback peer whose shortener behaviour,
// refusal of the exchange and recorded requests the tests set and read.
class ShareScreenTest : public platform::testing::TempHomeTest {
protected:
    platform::testing::ManualClock clock;
    TwitterServicePeer peer;
    platform::RunLoop& main = platform::RunLoop::main();
    std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();

    void SetUp() override {
        window->addSubview(root->view());
        window->makeKeyAndVisible();
    }
    // The order matters: alerts are pressed first, then stalled requests such as the silent
    // shortener's are released so that cancelling the downloads can finish, and the queue is
    // drained so no download outlives the test.
    void TearDown() override {
        for (auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
        peer.server.releaseStalls();
        URLDownload::downloadQueue().cancelAllOperations();
        main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }, 20);
    }

    // Service type 0 takes the Twitter path; title and link are optional so that a missing title
    // can be tested apart from an empty one.
    std::shared_ptr<ShareViewController> open(std::optional<std::string> title, std::optional<std::string> link) {
        auto screen = ShareViewController::initWithServiceTypeTitleUrl(0, std::move(title), std::move(link));
        screen->messageView()->setText("");
        root->presentModalViewControllerAnimated(screen, true);
        return screen;
    }
    // The toolbar fills only once the text is composed, whether or not the link was shortened, so
    // an empty toolbar means composing has not finished.
    bool composed(const std::shared_ptr<ShareViewController>& screen) {
        return main.runUntil([&] { return !screen->toolBar()->items().empty(); }, 20);
    }
    std::vector<std::string> toolbarTitles(const std::shared_ptr<ShareViewController>& screen) {
        std::vector<std::string> titles;
        for (const auto& item : screen->toolBar()->items()) titles.push_back(item->displayTitle());
        return titles;
    }
    // Looks the item up by its shown title and fires its action; an unknown title adds a failure
    // instead of aborting the test.
    void press(const std::shared_ptr<ShareViewController>& screen, const std::string& title) {
        for (const auto& item : screen->toolBar()->items())
            if (item->displayTitle() == title) return item->sendAction();
        ADD_FAILURE() << "no toolbar item " << title;
    }
    // The PIN screen is presented over the share screen; when it is there, this waits for its web
    // view to finish loading a request so forms can be submitted. It returns null when no PIN
    // screen is presented.
    std::shared_ptr<SA_OAuthTwitterController> pinScreen(const std::shared_ptr<ShareViewController>& screen) {
        auto pin = std::dynamic_pointer_cast<SA_OAuthTwitterController>(screen->modalViewController());
        if (pin) main.runUntil([&] { return !pin->webView()->isLoading() && pin->webView()->request(); }, 20);
        return pin;
    }
    // Presses login, allows on the PIN page and waits for the logged-in state. The 1.1 second
    // advance lets the PIN screen's dismissal run, which the final assertion checks.
    void logIn(const std::shared_ptr<ShareViewController>& screen) {
        ASSERT_TRUE(composed(screen));
        press(screen, "Login to Twitter");
        auto pin = pinScreen(screen);
        ASSERT_TRUE(pin);
        ASSERT_TRUE(pin->webView()->submitForm("allow"));
        ASSERT_TRUE(main.runUntil([&] { return screen->isLoggedInToTwitter(); }, 20));
        clock.advance(1.1);
        ASSERT_EQ(screen->modalViewController(), nullptr) << "the PIN screen is gone";
    }
};

// Shortening starts once title and link pass 115 characters together: 95 + 20 is left alone, while
// 95 + 21 and 96 + 20 are shortened. When the link stays long or the shortener returns nothing
// usable, a long title is cut so the text fits 140, e.g. 105 + "..." + ": " + 30 = 140. The NotXML
// case keeps the long link and the whole title.
TEST_F(ShareScreenTest, TheTextIsComposedAroundTheShorteningRules) {
    using Shortener = TwitterServicePeer::Shortener;
    struct Case {
        std::size_t titleLength, linkLength;
        Shortener shortener;
        bool shortened;
        std::string shownTitle;  // "" for the title whole
        bool shortLinkShown;
    } cases[] = {
        {95, 20, Shortener::ShortLink, false, "", false},
        {95, 21, Shortener::ShortLink, true, "", true},
        {96, 20, Shortener::ShortLink, true, "", true},
        {200, 30, Shortener::EmptyLink, true, std::string(105, 't') + "...", false},
        {200, 30, Shortener::ShortLink, true, std::string(118, 't') + "...", true},
        {60, 140, Shortener::NotXML, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.titleLength) + " / " + std::to_string(c.linkLength));
        // The shortener mode has to be set before open, because the screen asks to shorten while
        // it is being opened.
        peer.shortener = c.shortener;
        // The peer keeps its requests across rounds, so only requests made after this count belong
        // to this case.
        std::size_t before = peer.requestsTo("/shorten").size();
        std::string title(c.titleLength, 't'), link = linkOf(c.linkLength);
        auto screen = open(title, link);
        ASSERT_TRUE(composed(screen));
        EXPECT_EQ(peer.requestsTo("/shorten").size() - before, c.shortened ? 1u : 0u);
        std::string expected = (c.shownTitle.empty() ? title : c.shownTitle) + ": " +
                               (c.shortLinkShown ? std::string(TwitterServicePeer::kShortLink) : link);
        EXPECT_EQ(screen->messageView()->text(), expected);
        EXPECT_EQ(toolbarTitles(screen), (std::vector<std::string>{"Login to Twitter", "[flexible space]", "Cancel"}));
        root->dismissModalViewControllerAnimated(false);
    }
}

// "Title: " and a 150-character link make 157 characters, which is left over the limit; the first
// typed character cuts the text to its first 140, and only then does the counter show a number.
TEST_F(ShareScreenTest, TypingPastTheLimitKeeps140AndTheCounterFollowsTheEdits) {
    peer.shortener = TwitterServicePeer::Shortener::NotXML;
    auto screen = open("Title", linkOf(150));
    ASSERT_TRUE(composed(screen));
    EXPECT_EQ(screen->messageView()->text().size(), 157u) << "over the limit until the first edit";
    EXPECT_EQ(screen->characterCountLabel()->text(), "");
    ASSERT_TRUE(screen->messageView()->typeText("!"));
    EXPECT_EQ(screen->messageView()->text(), ("Title: " + linkOf(150)).substr(0, 140));
    EXPECT_EQ(screen->characterCountLabel()->text(), "140");
    EXPECT_EQ(screen->messageTitleLabel()->text(), "  Edit your Twitter message (140 character limit):");
}

// The link holds a space, a query, a two-byte UTF-8 character, a fragment and an already escaped
// %20; decoding each value once must give it back exactly, so the screen escapes it once, neither
// leaving it raw nor escaping it twice. Five parameters are sent, but only four are checked by
// value.
TEST_F(ShareScreenTest, TheLongLinkReachesTheShortenerEscapedOnce) {
    const std::string link = "http://e.x/a b?q=1&r=\xC3\xA9#frag%20x";
    auto screen = open("Title", link);
    ASSERT_TRUE(composed(screen));
    auto requests = peer.requestsTo("/shorten");
    ASSERT_EQ(requests.size(), 1u);
    std::map<std::string, std::string> query;
    for (const std::string& pair : platform::split(requests[0].query, "&")) {
        auto equals = pair.find('=');
        query[pair.substr(0, equals)] = OAuthChecker::decode(pair.substr(equals + 1), false);
    }
    EXPECT_EQ(query["longUrl"], link);
    EXPECT_EQ(query["version"], "2.0.1");
    EXPECT_EQ(query["login"], "halberdine");
    EXPECT_EQ(query["format"], "xml");
    EXPECT_EQ(query.size(), 5u);
}

// With Silence the peer never answers; the toolbar stays empty while the request is pending, and
// the 10.5 second advance lets the screen give up and compose with the long link.
TEST_F(ShareScreenTest, ASilentShortenerComposesWithTheLongLink) {
    peer.shortener = TwitterServicePeer::Shortener::Silence;
    const std::string link = linkOf(40);
    auto screen = open("Title", link);
    ASSERT_TRUE(peer.server.waitForRequests(1));
    // The predicate is never true, so this only pumps the loop for 0.2, giving a wrong early
    // composition time to show.
    main.runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(screen->toolBar()->items().empty());
    clock.advance(10.5);
    ASSERT_TRUE(composed(screen));
    EXPECT_EQ(screen->messageView()->text(), "Title: " + link);
    EXPECT_EQ(toolbarTitles(screen), (std::vector<std::string>{"Login to Twitter", "[flexible space]", "Cancel"}));
}

// After login the reply sits in the keychain and not in the user defaults, the toolbar gains post
// and logout, and the share screen stays presented. A screen built after a relaunch is logged in
// from the keychain alone.
TEST_F(ShareScreenTest, LoggingInThroughThePinScreenKeepsTheReplyInTheKeychain) {
    auto screen = open("Title", linkOf(20));
    logIn(screen);
    EXPECT_EQ(keptReply(), kReply + "&oauth_verifier=" + TwitterServicePeer::kPin);
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->stringForKey("authData"));
    EXPECT_EQ(toolbarTitles(screen),
              (std::vector<std::string>{"Logout of Twitter", "[flexible space]", "Post Tweet", "Cancel"}));
    EXPECT_EQ(root->modalViewController(), screen);

    home.relaunch();
    auto again = ShareViewController::initWithServiceTypeTitleUrl(0, "Title", linkOf(20));
    EXPECT_TRUE(again->isLoggedInToTwitter());
}

// Posting dismisses the screen at once and fetches a second request token, the first coming from
// login. The update must pass the checker's signature check and carry the access token and PIN.
TEST_F(ShareScreenTest, PostTweetDismissesTheScreenAndSendsASignedUpdate) {
    auto screen = open("Title", linkOf(20));
    logIn(screen);
    press(screen, "Post Tweet");
    EXPECT_EQ(root->modalViewController(), nullptr) << "dismissed before the update is sent";
    EXPECT_EQ(peer.requestsTo("/oauth/request_token").size(), 2u) << "a request token is fetched on every post";
    ASSERT_TRUE(main.runUntil([&] { return peer.requestsTo("/statuses/update.xml").size() == 1; }, 20));
    auto update = peer.requestsTo("/statuses/update.xml")[0];
    EXPECT_EQ(peer.checker.verify(update), std::nullopt);
    auto oauth = OAuthChecker::authorizationParameters(update);
    EXPECT_EQ(oauth["oauth_token"], TwitterServicePeer::kAccessToken);
    EXPECT_EQ(oauth["oauth_verifier"], TwitterServicePeer::kPin);
    EXPECT_EQ(update.method, "POST");
    EXPECT_NE(update.body.find("status=Title%3A%20http%3A%2F%2Fe.x%2Faaaaaaaaa"), std::string::npos) << update.body;
}

// Denying, cancelling, or allowing against a peer that refuses the access-token exchange each end
// with the logged line, no kept reply, the login toolbar, and the share screen still presented.
TEST_F(ShareScreenTest, DenialCancelAndARefusedExchangeLeaveTheScreenLoggedOut) {
    struct Case {
        const char* how;
        const char* logged;
    } cases[] = {{"deny", "Authentication Failed!"}, {"cancel", "Authentication Canceled."}, {"refused", "Authentication Failed!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        peer.refuseAccessToken = std::string(c.how) == "refused";
        // The log is captured in each round, because the line it waits for is how the round knows
        // the attempt has ended.
        platform::testing::LogCapture log;
        auto screen = open("Title", linkOf(20));
        ASSERT_TRUE(composed(screen));
        press(screen, "Login to Twitter");
        auto pin = pinScreen(screen);
        ASSERT_TRUE(pin);
        if (std::string(c.how) == "cancel")
            pin->cancel();
        else
            pin->webView()->submitForm(std::string(c.how) == "deny" ? "deny" : "allow");
        ASSERT_TRUE(main.runUntil([&] { return log.contains(c.logged); }, 20));
        clock.advance(1.1);
        EXPECT_FALSE(screen->isLoggedInToTwitter());
        EXPECT_EQ(toolbarTitles(screen), (std::vector<std::string>{"Login to Twitter", "[flexible space]", "Cancel"}));
        EXPECT_EQ(keptReply(), "");
        EXPECT_EQ(root->modalViewController(), screen);
        root->dismissModalViewControllerAnimated(false);
    }
}

// Two cookies are set on the peer's host under /oauth, one over http and one over https. Logout
// removes both together with the kept reply and the engine, and a newly built screen starts logged
// out.
TEST_F(ShareScreenTest, LogoutForgetsTheReplyAndTheServiceCookies) {
    auto screen = open("Title", linkOf(20));
    logIn(screen);
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    std::string host = "127.0.0.1:" + std::to_string(peer.server.port());
    for (std::string scheme : {"http", "https"}) {
        auto url = *platform::URL::URLWithString(scheme + "://" + host + "/oauth");
        storage->setCookiesForURL(
            platform::HTTPCookie::cookiesWithResponseHeaderFields({{"Set-Cookie", scheme + "_session=1; Path=/oauth"}}, url),
            url, std::nullopt);
    }
    ASSERT_EQ(storage->cookies().size(), 2u);

    press(screen, "Logout of Twitter");
    EXPECT_FALSE(screen->isLoggedInToTwitter());
    EXPECT_EQ(toolbarTitles(screen), (std::vector<std::string>{"Login to Twitter", "[flexible space]", "Cancel"}));
    EXPECT_EQ(keptReply(), "");
    EXPECT_FALSE(screen->engine());
    EXPECT_TRUE(storage->cookies().empty());
    EXPECT_FALSE(ShareViewController::initWithServiceTypeTitleUrl(0, "Title", linkOf(20))->isLoggedInToTwitter());
}

// A reply of two characters in the defaults ("ab") does not count as logged in. After the keychain
// item is cleared, a full reply in the defaults logs in, is removed from the defaults and ends up
// in the keychain unchanged.
TEST_F(ShareScreenTest, AReplyLeftInTheUserDefaultsMovesToTheKeychain) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey("ab", "authData");
    EXPECT_FALSE(ShareViewController::initWithServiceTypeTitleUrl(0, "Title", linkOf(20))->isLoggedInToTwitter())
        << "2 characters or fewer count as logged out";
    KeychainItemWrapper("TwitterAuthorization", std::nullopt).resetKeychainItem();
    defaults->setObjectForKey(kReply, "authData");
    EXPECT_TRUE(ShareViewController::initWithServiceTypeTitleUrl(0, "Title", linkOf(20))->isLoggedInToTwitter());
    EXPECT_FALSE(defaults->stringForKey("authData"));
    EXPECT_EQ(keptReply(), kReply);
}

// An empty title or an empty link brings up the "Invalid Data" alert, and pressing it closes the
// screen; a missing title shows no alert at all.
TEST_F(ShareScreenTest, AnEmptyTitleOrLinkShowsInvalidDataThenCloses) {
    struct Case {
        std::optional<std::string> title, link;
        bool alert;
    } cases[] = {{"", linkOf(20), true}, {"Title", "", true}, {std::nullopt, linkOf(20), false}};
    for (const auto& c : cases) {
        auto screen = open(c.title, c.link);
        auto alerts = platform::AlertView::visibleAlertViews();
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (!c.alert) {
            root->dismissModalViewControllerAnimated(false);
            continue;
        }
        EXPECT_EQ(alerts[0]->title(), "Invalid Data");
        EXPECT_EQ(alerts[0]->message(), "An error occured, either the article title or article URL is null.");
        alerts[0]->clickButtonAtIndex(0);
        main.runUntil([&] { return root->modalViewController() == nullptr; }, 5);
        EXPECT_EQ(root->modalViewController(), nullptr);
    }
}

}  // namespace
