// The gate of a page's messages to native code: real pages send "note:" links from their
// scripts, as the ad bridges' pages do, and a delegate hands each to the page's gate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/page_message_gate.h"
#include "platform/ui/reader_tap.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/processor_time.h"

namespace platform {
namespace {

using testsupport::linesContaining;

// Hands every "note:" link to the page's gate; what the handlers did is kept in order.
class NoteTaker : public WebViewDelegate {
public:
    // Leave: the note is a link out of the application, asked at once; PostThenLeave: a message
    // handled on a later pass, whose handler asks it.
    // StepsLeave: a message whose every step asks to leave; Bypass: a road that forgets the
    // gate and asks the application itself.
    enum class Way { Deliver, Post, Steps, Leave, PostThenLeave, StepsLeave, Bypass };
    bool webViewShouldStartLoadWithRequestNavigationType(WebView& web, const URLRequest& request,
                                                         WebViewNavigationType) override {
        const std::string& text = request.url().absoluteString();
        if (text.rfind("note:", 0) != 0) return true;
        std::string note = text.substr(5);
        auto gate = web.messageGate();
        auto account = PageAccount::current();
        switch (way) {
            case Way::Deliver:
                gate->deliver(text, [this, note] { heard(note); });
                break;
            case Way::Post:
                gate->post(text, [this, note] { heard(note); });
                break;
            case Way::Leave:
                gate->leaveApp(text, [text] { Application::sharedApplication()->openURL(text); });
                break;
            case Way::PostThenLeave:
                gate->post(text, [gate, text] {
                    gate->leaveApp(text, [text] { Application::sharedApplication()->openURL(text); });
                });
                break;
            case Way::StepsLeave:
                gate->deliver(text, [gate, text] {
                    gate->continueInSteps(200, [gate, text](std::size_t i) {
                        std::string link = text + "-" + std::to_string(i);
                        gate->leaveApp(link, [link] { Application::sharedApplication()->openURL(link); });
                    });
                });
                break;
            case Way::Bypass:
                Application::sharedApplication()->openURL(text);
                break;
            case Way::Steps:
                gate->deliver(text, [this, gate, note] {
                    gate->continueInSteps(std::size_t(std::stoul(note)), [this](std::size_t i) { heard(std::to_string(i)); });
                });
                break;
        }
        return false;
    }
    void heard(const std::string& note) {
        // Native work of its own, in thread CPU time.
        for (double start = testsupport::threadProcessorSeconds(); testsupport::threadProcessorSeconds() - start < cost;) {
        }
        notes.push_back(note);
        accounts.push_back(PageAccount::current());
        if (auto view = web.lock(); view && reply) view->stringByEvaluatingJavaScriptFromString(reply(note));
    }
    std::weak_ptr<WebView> web;

    Way way = Way::Deliver;
    double cost = 0;  // seconds of thread CPU time each message's handling takes
    // Evaluated in the page for every message handled, as a bridge answers.
    std::function<std::string(const std::string& note)> reply;
    std::vector<std::string> notes;
    std::vector<std::shared_ptr<PageAccount>> accounts;
};

class PageMessageGateTest : public ScriptedPageTest {
protected:
    void SetUp() override {
        ScriptedPageTest::SetUp();
        web->setDelegate(taker);
        taker->web = web;
    }
    // A page whose script sends `count` notes at once ("n0", "n1", ...).
    void sendNotes(int count) { eval("for (var i = 0; i < " + std::to_string(count) + "; i++) location = 'note:n' + i;"); }
    // Turns the loop until nothing of the page's waits.
    void drain() {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return web->messageGate()->waitingMessages() == 0; }, 20));
    }

    std::shared_ptr<NoteTaker> taker = std::make_shared<NoteTaker>();
};

TEST_F(PageMessageGateTest, MessagesAreHandledInOrderOnThePagesAccountWhoeverBringsThem) {
    show("<a id=tap href='note:tapped'>tap</a>");
    sendNotes(3);
    ASSERT_EQ(taker->notes, (std::vector<std::string>{"n0", "n1", "n2"}));
    // A reader's tap brings no account of its own: the message is still the page's work.
    ASSERT_EQ(PageAccount::current(), nullptr);
    web->clickLink("note:tapped");
    ASSERT_EQ(taker->notes.size(), 4u);
    EXPECT_EQ(taker->notes.back(), "tapped");
    for (const auto& account : taker->accounts) {
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(account, taker->accounts.front());
    }

    // Posted ones wait for the loop and keep their order behind earlier ones.
    taker->way = NoteTaker::Way::Post;
    sendNotes(2);
    EXPECT_EQ(taker->notes.size(), 4u);
    taker->way = NoteTaker::Way::Deliver;
    eval("location = 'note:after'");
    EXPECT_EQ(taker->notes.size(), 4u) << "an earlier message still waits";
    drain();
    EXPECT_EQ(taker->notes, (std::vector<std::string>{"n0", "n1", "n2", "tapped", "n0", "n1", "after"}));
}

TEST_F(PageMessageGateTest, SizeCountAndQueueAreBounded) {
    struct Case {
        const char* name;
        NoteTaker::Way way;
        std::string script;
        int stretches;  // the script runs so many times before the loop turns
        std::size_t handled;
        const char* refusal;
    } cases[] = {
        {"a message too long", NoteTaker::Way::Deliver,
         "location = 'note:' + 'x'.repeat(" + std::to_string(PageMessageGate::kMessageBytes) + ")", 1, 0,
         "too long"},
        {"too many in one stretch", NoteTaker::Way::Deliver, "for (var i = 0; i < 1000; i++) location = 'note:n' + i;", 1,
         PageMessageGate::kMessagesPerStretch, "too many at once"},
        {"too many waiting", NoteTaker::Way::Post, "for (var i = 0; i < 40; i++) location = 'note:n' + i;", 3,
         PageMessageGate::kQueuedMessages, "too many wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show("<p>page</p>");  // a page of its own, with its own allowance of log lines
        taker->notes.clear();
        logged.clear();
        taker->way = c.way;
        for (int i = 0; i < c.stretches; ++i) eval(c.script);
        drain();
        EXPECT_EQ(taker->notes.size(), c.handled);
        EXPECT_GE(linesContaining(logged.lines(), c.refusal), 1u) << ::testing::PrintToString(logged.lines());
        // The next stretch of the page's work passes again.
        taker->notes.clear();
        eval("location = 'note:again'");
        drain();
        EXPECT_EQ(taker->notes, std::vector<std::string>{"again"});
    }
}

TEST_F(PageMessageGateTest, ManyStepsRunInSlicesBetweenPassesOfTheLoop) {
    show("<p>page</p>");
    taker->way = NoteTaker::Way::Steps;
    eval("location = 'note:" + std::to_string(PageMessageGate::kStepsPerMessage * 10) + "'");
    std::size_t now = taker->notes.size();
    EXPECT_GE(now, 1u);
    EXPECT_LE(now, PageMessageGate::kStepsPerSlice);
    // Each pass of the loop runs one slice; the loop turns between them.
    int passes = 0;
    while (web->messageGate()->waitingMessages() > 0 && passes < 10000) {
        RunLoop::main().runUntil([] { return false; }, 0);
        ++passes;
    }
    EXPECT_GE(passes, int(PageMessageGate::kStepsPerMessage / PageMessageGate::kStepsPerSlice) - 1);
    ASSERT_EQ(taker->notes.size(), PageMessageGate::kStepsPerMessage) << "the steps past the bound are not run";
    EXPECT_EQ(taker->notes.back(), std::to_string(PageMessageGate::kStepsPerMessage - 1));
    EXPECT_TRUE(logged.contains("Steps past the first"));
}

TEST_F(PageMessageGateTest, MessagesSentAtOnceAreHandledASliceAtATime) {
    // Each message costs a third of a slice: a page sending 20 in one script gets a slice of
    // them handled now, and the rest a slice at a time on later passes, in the order sent.
    show("<p>page</p>");
    taker->cost = PageMessageGate::kSliceSeconds / 3;
    sendNotes(20);
    EXPECT_GE(taker->notes.size(), 1u);
    EXPECT_LE(taker->notes.size(), 4u);
    int passes = 0;
    while (web->messageGate()->waitingMessages() > 0 && passes < 100) {
        std::size_t before = taker->notes.size();
        RunLoop::main().runUntil([] { return false; }, 0);
        EXPECT_LE(taker->notes.size() - before, 4u);
        ++passes;
    }
    EXPECT_GE(passes, 4);
    std::vector<std::string> sent;
    for (int i = 0; i < 20; ++i) sent.push_back("n" + std::to_string(i));
    EXPECT_EQ(taker->notes, sent);
}

TEST_F(PageMessageGateTest, AStoppedOrReplacedPagesWaitingMessagesAreNotRun) {
    struct Case {
        const char* name;
        std::function<void(WebView&)> end;
    } cases[] = {
        {"another page shown",
         [](WebView& web) {
             web.loadHTMLStringBaseURL("<p>next</p>", std::nullopt);
             web.finishLoad();
         }},
        {"the page stopped", [](WebView& web) { web.stringByEvaluatingJavaScriptFromString("for (;;) {}"); }},
        {"the view gone", [this](WebView&) { web.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No refill: however slowly a busy machine runs the spin, it spends the account.
        testing::PageScriptLimits tight({.cpuSeconds = 0.1, .accountSeconds = 0.05, .accountSecondsPerSecond = 0});
        web = std::make_shared<WebView>(Rect(0, 0, 320, 460));
        web->setDelegate(taker);
        show("<p>page</p>");
        auto gate = web->messageGate();
        taker->notes.clear();
        taker->way = NoteTaker::Way::Steps;
        eval("location = 'note:1000'");
        std::size_t ran = taker->notes.size();
        ASSERT_LT(ran, 1000u);
        c.end(*web);
        RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(taker->notes.size(), ran);
        EXPECT_FALSE(gate->isOpen());
        EXPECT_EQ(gate->waitingMessages(), 0u);
        // A closed gate passes nothing.
        EXPECT_FALSE(gate->deliver("note:late", [this] { taker->heard("late"); }));
        EXPECT_EQ(taker->notes.size(), ran);
    }
}

TEST_F(PageMessageGateTest, TheRepliesToAPagesMessagesAreKeptAsARecentWindow) {
    // A page that sends a message every 10 ms, each answered by a script in the page: the
    // view keeps the last few of them, whatever their number or size.
    taker->reply = [](const std::string& note) {
        return note == "big" ? "var big = '" + std::string(2 << 20, 'x') + "';" : "var last = '" + note + "';";
    };
    show("<script>var n = 0; setInterval(function () { location = 'note:n' + n++; }, 10);</script>");
    for (int second = 0; second < 60; ++second) clock.advance(1);
    EXPECT_GE(taker->notes.size(), 5000u);
    const auto& kept = web->evaluatedScripts();
    EXPECT_EQ(kept.size(), WebView::kScriptsKept);
    EXPECT_EQ(kept.back(), "var last = '" + taker->notes.back() + "';");
    std::size_t bytes = 0;
    for (const auto& script : kept) bytes += script.size();
    EXPECT_LE(bytes, WebView::kScriptBytesKept);
    // One larger than the window is kept alone, until the next.
    eval("location = 'note:big'");
    EXPECT_EQ(kept.size(), 1u);
    clock.advance(0.01);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.back(), "var last = '" + taker->notes.back() + "';");
}

// A link out of the application that the page's work asks for leaves only in the reader's
// tap: one the tap brings at once or in a message handled later, one a script asks inside a
// tap; never one of the page's own, and never one past a message's size.
TEST_F(PageMessageGateTest, ALinkOutOfTheAppLeavesOnlyInTheReadersTap) {
    auto app = Application::sharedApplication();
    testing::LogCapture log;
    show("<a href='note:tapped'>tap</a><a href='note:later'>later</a>");
    taker->way = NoteTaker::Way::Leave;
    eval("location = 'note:script'");
    EXPECT_EQ(app->openedURLCount(), 0u);
    EXPECT_TRUE(log.contains("it would leave the app without the reader's tap: note:script"));
    web->clickLink("note:tapped");
    EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"note:tapped"});

    taker->way = NoteTaker::Way::PostThenLeave;
    eval("location = 'note:posted'");
    web->clickLink("note:later");
    drain();
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"note:tapped", "note:later"}));

    // A page's script never runs in the reader's tap, whoever runs it.
    taker->way = NoteTaker::Way::Leave;
    {
        ReaderTap tap;
        eval("location = 'note:followed'; location = 'note:' + 'x'.repeat(70000)");
    }
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"note:tapped", "note:later"}));
    EXPECT_TRUE(log.contains("too long"));
}

// One tap lets one link out, however many the message it delivered asks.
TEST_F(PageMessageGateTest, OneTapOpensOnceWhateverItsMessageAsks) {
    auto app = Application::sharedApplication();
    app->setCanOpenScheme("note", true);  // a link that opens takes the tap
    show("<a href='note:batch'>tap</a>");
    taker->way = NoteTaker::Way::StepsLeave;
    web->clickLink("note:batch");
    drain();
    EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"note:batch-0"});
    web->clickLink("note:batch");
    drain();
    EXPECT_EQ(app->openedURLCount(), 2u);
}

// A road that hands a page's link to the application without its gate still leaves only on the
// reader's tap, once: the application asks for the tap itself.
TEST_F(PageMessageGateTest, ARoadWithoutTheGateOpensNothingWithoutATap) {
    auto app = Application::sharedApplication();
    show("<a href='note:tapped'>tap</a>"
         "<script>setInterval(function () { location = 'note:timer'; }, 100);</script>");
    taker->way = NoteTaker::Way::Bypass;
    for (int i = 0; i < 10; ++i) {
        clock.advance(0.1);
        drain();
    }
    eval("location = 'note:script'");
    {
        ReaderTap tap;
        eval("location = 'note:script-in-a-tap'");
    }
    EXPECT_EQ(app->openedURLCount(), 0u);
    web->clickLink("note:tapped");
    EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"note:tapped"});
    for (int i = 0; i < 10; ++i) {
        clock.advance(0.1);
        drain();
    }
    EXPECT_EQ(app->openedURLCount(), 1u);
}

}  // namespace
}  // namespace platform
