// What a page's messages make belongs to the page: a native handler (here the view's
// delegate, as a bridge is) holds it through the page's holdings, each kind bounded, and it
// is all dropped when the page is stopped or goes. Real pages and scripts in a web view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/page_holdings.h"
#include "tests/platform/ui/web_view_fixture.h"

namespace platform {
namespace {

using Kind = PageHoldings::Kind;

// A bridge whose "hold:" messages hold a player and whose "fetch:" messages start a
// download, each held until the test lets it go or the page's holdings drop it.
class HoldingBridge : public Recorder {
public:
    HoldingBridge() {
        decide = [this](const URLRequest& request, WebViewNavigationType) {
            std::string scheme = request.url().scheme().value_or("");
            if (scheme == "hold") hold();
            else if (scheme == "fetch") fetch();
            else return true;
            return false;
        };
    }
    void hold() {
        auto holdings = PageHoldings::current();
        if (!holdings) return;
        page = PageAccount::current();
        if (auto held = holdings->hold(Kind::Player, [this] { ++dropped; })) players.push_back(held);
        else ++refused;
    }
    void fetch() {
        auto holdings = PageHoldings::current();
        if (!holdings) return;
        bool taken = holdings->startDownload(
            [this](std::shared_ptr<PageHoldings::Holding> held) {
                startedOn.push_back(PageAccount::current());
                downloads.push_back(std::move(held));
            },
            [this] { ++dropped; });
        if (!taken) ++refused;
    }

    std::vector<std::shared_ptr<PageHoldings::Holding>> players, downloads;
    std::vector<std::shared_ptr<PageAccount>> startedOn;
    std::shared_ptr<PageAccount> page;  // of the last "hold:"
    int refused = 0;
    int dropped = 0;
};

class PageHoldingsTest : public ScriptedPageTest {
protected:
    void SetUp() override {
        ScriptedPageTest::SetUp();
        web->setDelegate(bridge);
    }
    // Lets the posted drops and starts run.
    void turn() { RunLoop::main().runUntil([] { return false; }, 0.01); }

    std::shared_ptr<HoldingBridge> bridge = std::make_shared<HoldingBridge>();
};

TEST_F(PageHoldingsTest, EachKindIsBoundedAndAllIsDroppedWhenThePageIsStopped) {
    show("<script>for (var i = 0; i < 50; ++i) location = 'hold:';</script>");
    EXPECT_EQ(bridge->players.size(), PageHoldings::kPlayers);
    EXPECT_EQ(bridge->refused, int(50 - PageHoldings::kPlayers));
    // One the owner lets go (the page deleted its sound) makes room for another.
    bridge->players.pop_back();
    eval("location = 'hold:'; location = 'hold:'");
    EXPECT_EQ(bridge->players.size(), PageHoldings::kPlayers);
    EXPECT_EQ(bridge->dropped, 0);

    for (int i = 0; i < 20 && !logged.contains("JavaScript stopped in "); ++i) eval("for (;;) {}");
    ASSERT_TRUE(logged.contains("JavaScript stopped in "));
    turn();
    EXPECT_EQ(bridge->dropped, int(PageHoldings::kPlayers));
    for (auto& held : bridge->players) EXPECT_TRUE(held->isDropped());
    // A stopped page's holdings take nothing more, whoever asks on its account.
    EXPECT_FALSE(bridge->page->holdings()->hold(Kind::Player, nullptr));
}

TEST_F(PageHoldingsTest, AllIsDroppedWhenThePageGoesAndTheNextPageStartsAfresh) {
    show("<script>location = 'hold:'; location = 'hold:'; location = 'fetch:';</script>");
    ASSERT_EQ(bridge->players.size(), 2u);
    // The page loads another of its own: the same page's work, it keeps what it holds.
    eval("location = 'about:blank'");
    settle();
    turn();
    EXPECT_EQ(bridge->dropped, 0);
    // The application shows another page: the first one went.
    web->loadHTMLStringBaseURL("<script>location = 'hold:'</script>", url("http://example.com/next.html"));
    settle();
    turn();
    EXPECT_EQ(bridge->dropped, 3);
    EXPECT_EQ(bridge->refused, 0);
    EXPECT_EQ(bridge->players.size(), 3u);
    EXPECT_FALSE(bridge->players.back()->isDropped());
    // And the view going takes the page shown with it.
    web.reset();
    turn();
    EXPECT_EQ(bridge->dropped, 4);
}

TEST_F(PageHoldingsTest, DownloadsGoAFewAtATimeTheRestWaitInTurnOrAreRefused) {
    const int asked = int(PageHoldings::kDownloadsAtOnce + PageHoldings::kDownloadsWaiting) + 20;
    show("<script>for (var i = 0; i < " + std::to_string(asked) + "; ++i) location = 'fetch:';</script>");
    auto page = bridge->startedOn.at(0);
    ASSERT_TRUE(page);
    auto holdings = page->holdings();
    EXPECT_EQ(bridge->downloads.size(), PageHoldings::kDownloadsAtOnce);
    EXPECT_EQ(holdings->downloadsWaiting(), PageHoldings::kDownloadsWaiting);
    EXPECT_EQ(bridge->refused, 20);
    // Each one that ends starts the next waiting, as the page's work.
    bridge->downloads.erase(bridge->downloads.begin(), bridge->downloads.begin() + 2);
    EXPECT_EQ(holdings->count(Kind::Download), PageHoldings::kDownloadsAtOnce - 2);
    turn();
    EXPECT_EQ(holdings->count(Kind::Download), PageHoldings::kDownloadsAtOnce);
    EXPECT_EQ(holdings->downloadsWaiting(), PageHoldings::kDownloadsWaiting - 2);
    EXPECT_EQ(bridge->startedOn.back(), page);

    // Those under way and those waiting are all dropped with the page.
    web->loadHTMLStringBaseURL("<p>next</p>", url("http://example.com/next.html"));
    settle();
    turn();
    EXPECT_EQ(bridge->dropped, int(PageHoldings::kDownloadsAtOnce + PageHoldings::kDownloadsWaiting - 2));
    EXPECT_EQ(holdings->downloadsWaiting(), 0u);
}

}  // namespace
}  // namespace platform
