/*
 * Drives a WebView through its delegate, its run loop and its script hosts, and checks what the
 * fixture's recording delegate hears. That is the ask before each navigation with its type number,
 * then the start and the finish or fail that follow on later run-loop passes, and afterward what
 * the page, the request and the history hold. Loads are either fetched for real from loopback
 * servers and files, or held with setHoldsLoads so that finishLoad and failLoad decide their
 * outcome in the test's own order. The recorder's decide callback can refuse any navigation, and
 * its events and requests lists are what most tests compare against. One test measures heap blocks
 * through sanitizer hooks to show that an over-long link is refused without being copied.
 */
#include "platform/ui/web_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/stream_errors.h"
#include "platform/ui/describe.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocation hooks (its header is not installed with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                          void (*onFree)(const volatile void*));
#endif

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// The largest block taken from the heap while `work` ran, or nullopt where the build has no
// hook to see allocations (only the sanitized build has one).
std::optional<std::size_t> largestAllocationDuring(const std::function<void()>& work) {
#if defined(__SANITIZE_ADDRESS__)
    // These are function-local statics, so the hooks are installed at most once per process and
    // the state outlives each call; the lambdas below reach them without captures, which a plain
    // function pointer requires.
    static std::atomic<bool> watching{false};
    static std::atomic<std::size_t> largest{0};
    static const int installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, std::size_t size) {
            // Every allocation in the process passes through here, but a size counts only while
            // watching is set, and only the largest size seen is kept.
            if (watching.load(std::memory_order_relaxed) && size > largest.load(std::memory_order_relaxed))
                largest.store(size, std::memory_order_relaxed);
        },
        [](const volatile void*) {});
    // The sanitizer returns zero when it could not add the hooks, and then no size can be
    // measured.
    if (!installed) return std::nullopt;
    // The static keeps the value from any earlier measurement, so it is reset on each call.
    largest = 0;
    watching = true;
    work();
    watching = false;
    return largest.load();
#else
    // Without hooks the work still runs, so its EXPECTs still count; only the size is missing.
    work();
    return std::nullopt;
#endif
}

// The ask happens inside loadHTMLStringBaseURL itself and the view reports loading at once, but
// start and finish appear only after settle runs the main loop.
TEST_F(WebViewTest, AnHTMLStringAsksFirstThenStartsAndFinishesOnLaterPasses) {
    web->loadHTMLStringBaseURL("<title>Story</title><p>Body</p>", url("http://example.com/feeds/"));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask 5 http://example.com/feeds/"}));
    EXPECT_TRUE(web->isLoading());
    settle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask 5 http://example.com/feeds/", "start", "finish"}));
    EXPECT_EQ(web->documentHTML(), "<title>Story</title><p>Body</p>");
    EXPECT_EQ(web->documentURL()->absoluteString(), "http://example.com/feeds/");
    // The title is read by evaluating script against the loaded string, so the text was parsed and
    // not only stored.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Story");
    EXPECT_EQ(web->request()->url().absoluteString(), "http://example.com/feeds/");
}

TEST_F(WebViewTest, ARefusedLoadChangesNothing) {
    // Every navigation is refused; with no base URL, the ask names about:blank.
    recorder->decide = [](auto&, auto) { return false; };
    web->loadHTMLStringBaseURL("<title>Never</title>", std::nullopt);
    EXPECT_FALSE(web->isLoading());
    // Even after a zero-time run of the main loop, only the ask has been recorded.
    RunLoop::main().runUntil([] { return false; }, 0);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask 5 about:blank"}));
    EXPECT_EQ(web->documentHTML(), "");
    // A refused load replaces neither the document nor the request.
    EXPECT_FALSE(web->request());
}

TEST_F(WebViewTest, ScriptsAreRecordedAndAnsweredByTheHostsThenThePage) {
    web->loadHTMLStringBaseURL("<title>T</title><div id='pin'>42</div>", std::nullopt);
    settle();
    std::vector<std::string> hostSaw;
    // The view's own host sees every script first and answers only pageYOffset; returning nullopt
    // passes a script on to the next answerer.
    web->setScriptHost([&](WebView&, const std::string& s) -> std::optional<std::string> {
        hostSaw.push_back(s);
        if (s == "window.pageYOffset") return "120";
        return std::nullopt;
    });
    // The default host is consulted only when the view's host gives nullopt, so its answer for
    // pageYOffset is never used.
    WebView::setDefaultScriptHost([](WebView&, const std::string& s) -> std::optional<std::string> {
        if (s == "document.body.offsetHeight") return "900";
        if (s == "window.pageYOffset") return "never asked";
        return std::nullopt;
    });
    // Neither host knows this script, so the page itself answers it from the loaded div.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.getElementById('pin').innerHTML"), "42");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.pageYOffset"), "120");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.body.offsetHeight"), "900");
    // No host answers this one and the page's value is empty, so the result is an empty string.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.scrollTo(0,40)"), "");
    // Every script is recorded in call order, whichever of the three answered it.
    EXPECT_EQ(web->evaluatedScripts(),
              (std::vector<std::string>{"document.getElementById('pin').innerHTML", "window.pageYOffset",
                                        "document.body.offsetHeight", "window.scrollTo(0,40)"}));
    EXPECT_EQ(hostSaw, (std::vector<std::string>{"document.getElementById('pin').innerHTML", "window.pageYOffset",
                                                 "document.body.offsetHeight", "window.scrollTo(0,40)"}));
}

TEST_F(WebViewTest, ClickedLinksResolveAgainstThePageAndAskAsLinkClicked) {
    // With held loads, each load ends only when finishLoad is called, so the steps below need no
    // run of the loop.
    web->setHoldsLoads(true);
    web->loadHTMLStringBaseURL("<a href='b.html'>b</a>", url("http://example.com/news/a.html"));
    web->finishLoad();
    recorder->events.clear();

    // Only play: links are refused; every other link may go.
    recorder->decide = [](const URLRequest& r, WebViewNavigationType) { return r.url().scheme() != "play"; };
    // A refused link returns false and leaves no load pending; like every clicked link, it asks
    // with type 0.
    EXPECT_FALSE(web->clickLink("play://movie"));
    EXPECT_FALSE(web->isLoading());
    // The surrounding spaces are trimmed, and b.html then resolves against the directory of
    // a.html.
    EXPECT_TRUE(web->clickLink(" b.html "));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask 0 play://movie", "ask 0 http://example.com/news/b.html"}));
    // The request carries the page being shown as its main document URL.
    EXPECT_EQ(recorder->requests.back().mainDocumentURL()->absoluteString(), "http://example.com/news/a.html");

    // A base element in the page wins over the address; text that needs escaping is escaped.
    web->finishLoad("<base href='http://other.example/x/'>");
    EXPECT_TRUE(web->clickLink("y z.html"));
    EXPECT_EQ(recorder->events.back(), "ask 0 http://other.example/x/y%20z.html");
    // Relative links of a page without an address lead nowhere.
    web->loadHTMLStringBaseURL("<p>", std::nullopt);
    web->finishLoad();
    // With no address and no base, a relative link gives false, while an absolute link such as
    // mailto: still navigates.
    EXPECT_FALSE(web->clickLink("b.html"));
    EXPECT_TRUE(web->clickLink("mailto:someone@example.com"));
}

TEST_F(WebViewTest, HistoryGoesBackForwardAndReloadsWithTheirNavigationTypes) {
    web->setHoldsLoads(true);
    // Three held loads build the history 1, 2, 3, ending on 3.
    for (const char* page : {"http://example.com/1", "http://example.com/2", "http://example.com/3"}) {
        web->loadRequest(URLRequest(url(page)));
        web->finishLoad(format("<title>%s</title>", page));
    }
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());
    recorder->events.clear();

    web->goBack();
    web->finishLoad();
    web->goBack();
    web->finishLoad();
    EXPECT_FALSE(web->canGoBack());
    EXPECT_TRUE(web->canGoForward());
    web->goForward();
    web->finishLoad();
    web->reload();
    web->finishLoad();
    // Back and forward each ask with type 2 and the reload asks with type 3, and each ask is
    // followed by its own start and finish.
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"ask 2 http://example.com/2", "start", "finish", "ask 2 http://example.com/1",
                                        "start", "finish", "ask 2 http://example.com/2", "start", "finish",
                                        "ask 3 http://example.com/2", "start", "finish"}));
    // The reload stays on 2 and keeps 3 ahead of it.
    EXPECT_EQ(web->request()->url().absoluteString(), "http://example.com/2");
    EXPECT_TRUE(web->canGoForward());

    // A new page drops the pages ahead.
    web->loadRequest(URLRequest(url("http://example.com/4")));
    web->finishLoad();
    // Loading 4 while on 2 removed 3, so going back from 4 lands on 2.
    EXPECT_FALSE(web->canGoForward());
    web->goBack();
    web->finishLoad();
    EXPECT_EQ(web->request()->url().absoluteString(), "http://example.com/2");

    // A refused step back stays where it is.
    recorder->decide = [](auto&, auto) { return false; };
    // The refused step starts no load and leaves the history position where it was.
    web->goBack();
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->request()->url().absoluteString(), "http://example.com/2");
}

// An HTML string cannot be fetched again, so the history keeps its whole text: past a
// budget for all of them, the ones farthest from the page shown leave the history, and
// back and forward walk through the rest and every page from an address.
TEST_F(WebViewTest, HTMLStringsInTheHistoryAreKeptWithinABudget) {
    web->setHoldsLoads(true);
    // Each story is a quarter of kHistoryStringBytes plus its markup, so four stories together
    // pass the budget while three fit.
    const std::size_t stringBytes = WebView::kHistoryStringBytes / 4;
    auto story = [&](int n) { return format("<title>story %d</title><p>", n) + std::string(stringBytes, 'x') + "</p>"; };
    // The history ends as page 0, story 0, and so on through page 9, story 9, with story 9 shown.
    for (int n = 0; n < 10; ++n) {
        web->loadRequest(URLRequest(url(format("http://example.com/%d", n))));
        web->finishLoad(format("<title>page %d</title>", n));
        web->loadHTMLStringBaseURL(story(n), url("http://example.com/"));
        web->finishLoad();
    }
    // Back from the last story: the pages from addresses all stay, and the stories nearest
    // the page shown (three beside the one shown fit: the fourth goes on the first step).
    std::vector<std::string> titles;
    // The first step back puts story 9 into the history beside 8, 7 and 6; four stories pass the
    // budget, so story 6, the farthest, is dropped.
    while (web->canGoBack()) {
        web->goBack();
        // A story entry is given no text, so finishLoad uses the string the history kept; an
        // address page is given its own address as its title, and that is what titles records.
        web->finishLoad(web->request()->url().absoluteString() == "http://example.com/" ? std::nullopt
                        : std::optional<std::string>("<title>" + web->request()->url().absoluteString() + "</title>"));
        titles.push_back(web->page().title());
    }
    std::vector<std::string> expected;
    // The expected walk is page 9, story 8, page 8, story 7, page 7, then pages 6 down to 0 with
    // no story between them.
    for (int n = 9; n >= 0; --n) {
        expected.push_back(format("http://example.com/%d", n));
        if (n > 7) expected.push_back(format("story %d", n - 1));
    }
    EXPECT_EQ(titles, expected);
    // Forward again: the nearest stories are back where they were.
    web->goForward();
    web->finishLoad("<title>again</title>");
    // The first step forward from page 0 reaches page 1 directly, because story 0 is gone.
    EXPECT_EQ(web->request()->url().absoluteString(), "http://example.com/1");
    while (web->canGoForward()) {
        web->goForward();
        web->finishLoad(web->request()->url().absoluteString() == "http://example.com/" ? std::nullopt
                        : std::optional<std::string>("<title>a page</title>"));
    }
    // Story 9, the page shown when the walk began, is still kept at the far end.
    EXPECT_EQ(web->page().title(), "story 9");
}

TEST_F(WebViewTest, EveryReportedStartHasExactlyOneEnd) {
    web->setHoldsLoads(true);
    // Superseded before its start was due: it vanishes without a word.
    web->loadRequest(URLRequest(url("http://example.com/a")));
    web->loadRequest(URLRequest(url("http://example.com/b")));
    // The three events are the two asks and b's start; a was replaced before it started, so it
    // reports nothing.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder->events.size() == 3; }, 5));
    // Started, then stopped or superseded: cancelled.
    web->stopLoading();
    web->loadRequest(URLRequest(url("http://example.com/c")));
    // That makes six events: the stop's fail, then c's ask and c's start.
    RunLoop::main().runUntil([&] { return recorder->events.size() == 6; }, 5);
    // d's ask ends c with a -999 fail before d starts.
    web->loadRequest(URLRequest(url("http://example.com/d")));
    // d has not started yet, so failing it first reports its start and then the timed-out error as
    // -1001, which keeps one end for each start.
    web->failLoad(Error(kURLErrorDomain, url_error::kTimedOut));
    // With nothing loading, both drivers return false and report nothing.
    EXPECT_FALSE(web->finishLoad());
    EXPECT_FALSE(web->failLoad(Error(kURLErrorDomain, url_error::kTimedOut)));
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"ask 5 http://example.com/a", "ask 5 http://example.com/b", "start",
                                        "fail NSURLErrorDomain -999", "ask 5 http://example.com/c", "start",
                                        "ask 5 http://example.com/d", "fail NSURLErrorDomain -999", "start",
                                        "fail NSURLErrorDomain -1001"}));
    // No load ever finished, so the document stays empty.
    EXPECT_EQ(web->documentHTML(), "");
}

TEST_F(WebViewTest, HeldLoadsWaitForTheDrivers) {
    testing::ManualClock clock;
    // This is set before the view is made, so the new view holds its loads without a call to
    // setHoldsLoads.
    WebView::setHoldsLoadsByDefault(true);
    auto held = std::make_shared<WebView>(Rect(0, 0, 320, 416));
    held->setDelegate(recorder);
    held->loadRequest(URLRequest(url("http://127.0.0.1:1/never-fetched")));
    RunLoop::main().runFor(60);
    // Even after the loop runs, the load stays started and unfinished, because a held view waits
    // for finishLoad.
    EXPECT_TRUE(held->isLoading());
    EXPECT_EQ(recorder->events.back(), "start");
    // The given text becomes the page, at the requested address.
    EXPECT_TRUE(held->finishLoad("<title>Given</title>"));
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(held->page().title(), "Given");
    EXPECT_EQ(held->documentURL()->absoluteString(), "http://127.0.0.1:1/never-fetched");
}

TEST_F(WebViewTest, RequestsAreFetchedFromTheServer) {
    LoopbackHTTPServer server;
    server.route("/story", HTTPServerResponse::text(200, "<title>Served</title><p>From the server</p>", "text/html"));
    server.route("/latin", HTTPServerResponse::text(200, "<title>caf\xe9</title>", "text/html; charset=iso-8859-1"));
    server.route("/moved", HTTPServerResponse::redirect(302, "/story"));
    server.route("/missing", HTTPServerResponse::text(404, "<title>Not here</title>", "text/html"));

    web->loadRequest(URLRequest(url(server.url("/moved"))));
    settle();
    // The redirect's target is asked about after the start, and the document and the request both
    // take the final address.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask 5 " + server.url("/moved"), "start",
                                                          "ask 5 " + server.url("/story"), "finish"}));
    EXPECT_EQ(web->page().title(), "Served");
    EXPECT_EQ(web->documentURL()->absoluteString(), server.url("/story"));
    EXPECT_EQ(web->request()->url().absoluteString(), server.url("/story"));

    web->loadRequest(URLRequest(url(server.url("/latin"))));
    settle();
    // The server's ISO-8859-1 body is stored re-encoded as UTF-8.
    EXPECT_EQ(web->documentHTML(), "<title>caf\xc3\xa9</title>");

    web->loadRequest(URLRequest(url(server.url("/missing"))));
    settle();
    EXPECT_EQ(recorder->events.back(), "finish");  // an error page is still a page
    EXPECT_EQ(web->page().title(), "Not here");
    // The 404 page joins the history like any other page.
    EXPECT_TRUE(web->canGoBack());
}

TEST_F(WebViewTest, ItsOwnWebRequestsNameTheBrowserUnlessTheyNameOne) {
    // Held loads are never sent, so only the requests the delegate was given are checked.
    web->setHoldsLoads(true);
    web->loadRequest(URLRequest(url("http://127.0.0.1:9/a")));
    URLRequest named(url("http://127.0.0.1:9/b"));
    named.setValueForHTTPHeaderField("Reader/2", "User-Agent");
    web->loadRequest(named);
    web->loadRequest(URLRequest(url("about:blank")));
    ASSERT_EQ(recorder->requests.size(), 3u);
    // A web request without a User-Agent gets the view's default, one that names its own agent
    // keeps it, and about:blank gets none.
    EXPECT_EQ(recorder->requests[0].valueForHTTPHeaderField("User-Agent"), "VarnexTests/1.0");
    EXPECT_EQ(recorder->requests[1].valueForHTTPHeaderField("User-Agent"), "Reader/2");
    EXPECT_EQ(recorder->requests[2].valueForHTTPHeaderField("User-Agent"), std::nullopt);
}

TEST_F(WebViewTest, ARefusedRedirectInterruptsTheLoad) {
    LoopbackHTTPServer server;
    server.route("/login", HTTPServerResponse::redirect(302, "/callback?code=7"));
    // The first request is allowed and the redirect's target is refused, so the server never sees
    // /callback.
    recorder->decide = [](const URLRequest& r, WebViewNavigationType) { return r.url().path() != "/callback"; };
    web->loadRequest(URLRequest(url(server.url("/login"))));
    settle();
    // The refusal ends the started load with a fail, not a finish, and leaves no current request.
    EXPECT_EQ(recorder->events.back(), "fail WebKitErrorDomain 102");
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(web->request());
}

TEST_F(WebViewTest, FilesAreReadAndUnknownSchemesAndDeadServersFail) {
    std::string path = home.root() + "/page.html";
    // The temporary stream is flushed and closed at the end of this statement, before the load
    // reads the file.
    std::ofstream(path) << "<title>On disk</title>";
    web->loadRequest(URLRequest(URL::fileURLWithPath(path)));
    settle();
    EXPECT_EQ(web->page().title(), "On disk");

    // A scheme with no loader fails with -1002.
    web->loadRequest(URLRequest(url("ftp://example.com/file")));
    settle();
    EXPECT_EQ(recorder->events.back(), "fail NSURLErrorDomain -1002");

    int port;
    {
        // The server is destroyed at the end of this block, so a connection to its port then
        // fails.
        LoopbackHTTPServer gone;
        port = gone.port();
    }
    web->loadRequest(URLRequest(url(format("http://127.0.0.1:%d/", port))));
    settle();
    // Only the error domain is checked here, not the code.
    EXPECT_EQ(recorder->events.back().rfind("fail NSURLErrorDomain", 0), 0u) << recorder->events.back();
    EXPECT_EQ(web->page().title(), "On disk");  // a failed load leaves the page shown

    // about:blank loads and finishes with an empty document.
    web->loadRequest(URLRequest(url("about:blank")));
    settle();
    EXPECT_EQ(web->documentHTML(), "");
}

TEST_F(WebViewTest, FormsAreSubmittedAsTheServerExpects) {
    LoopbackHTTPServer server;
    // Every path gets the same small page, so only the requests themselves matter.
    server.setFallback([](const testsupport::HTTPServerRequest& r) { return HTTPServerResponse::text(200, "<p>ok</p>", "text/html"); });
    web->loadHTMLStringBaseURL(R"(
        <form id="search" action="/find?old=1#top"><input name="q" value="first"><input name="n" value="10"></form>
        <form id="pin" action="/authorize" method="post"><input type="hidden" name="token" value="a&b">
          <input type="submit" name="cancel" value="Deny"></form>)",
                               url(server.url("/start")));
    settle();

    // A GET replaces the action's query and fragment with the fields: q takes the given value, n
    // keeps its own and lang is added, giving /find?q=two+words&n=10&lang=%C3%A9.
    ASSERT_TRUE(web->submitForm("search", {{"q", "two words"}, {"lang", "\xc3\xa9"}}));
    settle();
    EXPECT_FALSE(web->submitForm("pin"));  // the answer page has no form
    // This goes back to the string page, which still has the pin form.
    web->goBack();
    settle();
    ASSERT_TRUE(web->submitForm("pin", {{"cancel", "Deny"}}));
    // The delegate sees the body before the load goes out.
    EXPECT_EQ(stringFromData(recorder->requests.back().httpBody()), "token=a%26b&cancel=Deny");
    settle();
    auto requests = server.requests();
    // Only the two submissions reach the server, because the start page came from a string.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/find?q=two+words&n=10&lang=%C3%A9");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "token=a%26b&cancel=Deny");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    // Three events from the end is the submission's ask with type 1, followed by its start and
    // finish.
    EXPECT_EQ(recorder->events[recorder->events.size() - 3], "ask 1 " + server.url("/authorize"));

    // Reloading a posted page resubmits it.
    web->reload();
    settle();
    EXPECT_EQ(recorder->events[recorder->events.size() - 3], "ask 4 " + server.url("/authorize"));
    EXPECT_FALSE(web->submitForm("absent"));
}

// An address past the bound of a page's message leads nowhere, and is not read: whichever
// road brings it, the delegate never hears of it and one line says why; one at the bound
// goes on as any link. A tap on a 16 MB link used to be parsed and copied whole first.
TEST_F(ScriptedPageTest, AnAddressPastTheMessageBoundIsRefusedUnread) {
    // Scripts of 64 KB, a dozen pages on a clock that does not move: accounts far above what
    // they take, so no page is stopped however slow the build (the bound here is on bytes).
    testing::PageScriptLimits limits{{.cpuSeconds = 60, .accountSeconds = 600, .accountSecondsPerSecond = 0.25}};
    // A link of exactly this many bytes is still asked about; one byte more is refused before the
    // delegate hears of it.
    const std::size_t bound = PageMessageGate::kMessageBytes;
    // The page stays: what the roads ask is refused, once asked.
    recorder->decide = [](const URLRequest& r, WebViewNavigationType) { return r.url().scheme() != "tel"; };
    const struct {
        const char* name;
        std::function<void(const std::string&)> take;
    } roads[] = {
        {"a tap", [&](const std::string& link) { web->clickLink(link); }},
        {"a script's location", [&](const std::string& link) { eval("location.href = '" + link + "'"); }},
        {"window.open", [&](const std::string& link) { eval("window.open('" + link + "')"); }},
        {"a form's action",
         [&](const std::string& link) {
             show("<form action='" + link + "'><input name='q' value='1'></form>");
             // This submits the first form on the page just shown.
             web->submitFormAt(0);
         }},
    };
    for (const auto& road : roads) {
        for (std::size_t bytes : {bound, bound + 1}) {
            SCOPED_TRACE(format("%s, %zu bytes", road.name, bytes));
            show("<p>page</p>");
            recorder->events.clear();
            logged.clear();
            // The tel: prefix is four bytes, so the link is exactly `bytes` long: either the bound
            // or the bound plus one.
            road.take("tel:" + std::string(bytes - 4, '5'));
            const bool asked = std::any_of(recorder->events.begin(), recorder->events.end(), [](const std::string& e) {
                return e.rfind("ask ", 0) == 0 && e.find(" tel:") != std::string::npos;
            });
            // The ask happens only at the bound, and the log line appears only past it.
            EXPECT_EQ(asked, bytes <= bound);
            EXPECT_EQ(logged.contains("Address not followed, too long"), bytes > bound);
            // The generous script limits mean that any refusal comes from the address check and
            // not from the script being stopped.
            EXPECT_FALSE(logged.contains("JavaScript stopped"));
        }
    }
    // Counted where the build can see allocations: the refusal copies nothing of the link.
    const std::string huge = "tel:" + std::string(std::size_t(16) << 20, '5');
    if (auto largest = largestAllocationDuring([&] { EXPECT_FALSE(web->clickLink(huge)); })) {
        // A copy of the link would need a single block of 16 MiB, yet every block stays below the
        // bound.
        EXPECT_LT(*largest, bound);
    }
}

TEST_F(WebViewTest, TheScreenDumpShowsTheAddressTitleAndText) {
    // The script's source is not part of the page text.
    web->loadHTMLStringBaseURL("<title>Story</title><h1>Head</h1><p>Line \"one\"</p><script>x()</script>",
                               url("http://example.com/"));
    settle();
    auto profile = std::make_shared<ImageView>(Rect(10, 53, 48, 48));
    // The image view is added to the web view's scroll view.
    web->scrollView()->addSubview(profile);
    auto window = std::make_shared<Window>();
    window->addSubview(web);
    window->makeKeyAndVisible();
    std::string dump = describe(window);
    // The web view line sits two spaces under the window, with its text lines joined by \n and its
    // quotes escaped; the image view appears directly beneath the web view.
    EXPECT_NE(dump.find("  WebView (0, 0, 320, 460) url=\"http://example.com/\" title=\"Story\" text=\"Head\\nLine \\\"one\\\"\"\n"
                        "    ImageView (10, 53, 48, 48)"),
              std::string::npos)
        << dump;
    // The scroll view itself is never listed.
    EXPECT_EQ(dump.find("ScrollView"), std::string::npos);
}

}  // namespace
}  // namespace platform
