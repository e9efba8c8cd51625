// The page's scripts in a web view: real pages with real scripts, on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/net/url_connection.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/describe.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

using WebViewScriptTest = ScriptedPageTest;

// The expected order shows that the page's scripts run top to bottom, each external script before
// the tag after it. A reply of 404, the rest of a script after it throws, and a script of a type
// that is not JavaScript each add nothing.
TEST_F(WebViewScriptTest, InlineAndExternalScriptsRunInOrderBeforeTheFinish) {
    LoopbackHTTPServer server;
    // Its result, "second:function", proves that the second script sees the first one's function
    // declaration, so every script of the page shares one global object.
    server.route("/js/second.js", HTTPServerResponse::text(200, "order.push('second:' + typeof first);", "text/javascript"));
    server.route("/js/broken.js", HTTPServerResponse::text(200, "order.push('broken'); null.x;", "text/javascript"));
    // The 404 body pushes text that must never appear: a failed reply is logged as not loaded
    // instead of being run.
    server.route("/js/missing.js", HTTPServerResponse::text(404, "order.push('not found page');", "text/html"));
    std::string orderAtFinish;
    // Reading the order inside onFinish checks that all the scripts had run by the time the
    // delegate hears the finish.
    recorder->onFinish = [&](WebView& view) {
        orderAtFinish = view.stringByEvaluatingJavaScriptFromString("order.join()");
    };
    web->loadHTMLStringBaseURL(R"(<html><head>
        <script>var order = []; function first() {} order.push('first');</script>
        <script src="js/second.js"></script>
        <script src="js/missing.js"></script>
        <script src="js/broken.js"></script>
        <script type="text/x-template">order.push('data, not code')</script>
        </head><body><p>text</p><script>order.push('last:' + document.getElementsByTagName('p').length)</script>
        </body></html>)",
                               url(server.url("/page.html")));
    settle();
    // Trace: 'first'; 'second:function'; missing.js skipped; 'broken' pushed before null.x throws;
    // the template skipped; 'last:1', since one <p> precedes that script.
    EXPECT_EQ(orderAtFinish, "first,second:function,broken,last:1");
    EXPECT_EQ(recorder->events.back(), "finish");
    // The error line names the script's full address, resolved against the page's base, and then
    // the error's kind.
    EXPECT_TRUE(logged.contains("JavaScript error in " + server.url("/js/broken.js") + ": TypeError"));
    // The not-loaded line names the src as the tag wrote it, still relative.
    EXPECT_TRUE(logged.contains("Script not loaded: js/missing.js"));
}

// A page shown from an http address cannot pull a file: URL in as a script, but a page loaded from
// a file may use a relative script beside it.
TEST_F(WebViewScriptTest, APageOfTheNetworkReadsNoFileThroughAScript) {
    std::string path = home.root() + "/secret.js";
    std::ofstream(path) << "var secret = 'read';";
    show("<script src='" + URL::fileURLWithPath(path).absoluteString() + "'></script>");
    // typeof avoids a ReferenceError on an undeclared name, so "undefined" means the file's script
    // never ran.
    EXPECT_EQ(eval("typeof secret"), "undefined");
    EXPECT_TRUE(logged.contains("Script not loaded"));

    // A page that is itself a file may use the files beside it.
    std::string page = home.root() + "/page.html";
    std::ofstream(page) << "<script src='secret.js'></script>";
    // Loaded through a file URL, the page's relative src='secret.js' resolves to the file written
    // above.
    web->loadRequest(URLRequest(URL::fileURLWithPath(page)));
    settle();
    EXPECT_EQ(eval("secret"), "read");
}

// eval gives a script's last value as text. Numbers, booleans and strings read as JavaScript
// prints them, while objects, arrays, functions, undefined, null and every error read as empty
// text.
TEST_F(WebViewScriptTest, EvaluationGivesThePlatformsText) {
    show(R"(<title>Morning news</title><div id="pin">  1234 </div><p id="lead">First <b>bold</b> &amp; more</p>
        <script>
          function pin() { return document.getElementById('pin').innerHTML.trim(); }
          function count() { return 3 * 7; }
          function ready() { return true; }
        </script>)");
    struct Case {
        const char* script;
        const char* answer;
    } cases[] = {
        {"pin()", "1234"},
        {"count()", "21"},
        {"0.1 + 0.2", "0.30000000000000004"},
        {"1 / 0", "Infinity"},
        {"ready()", "true"},
        {"!ready()", "false"},
        {"document.title", "Morning news"},
        {"  document.title ; ", "Morning news"},
        {"document.getElementById(\"lead\").innerHTML;", "First <b>bold</b> &amp; more"},
        {"'\\ud83d\\ude00 caf\\u00e9'", "\xf0\x9f\x98\x80 caf\xc3\xa9"},  // a pair of surrogates is one character
        {"'\\ud83d'", "\xef\xbf\xbd"},
        {"undefined", ""},
        {"null", ""},
        {"({a: 1})", ""},
        {"[1, 2]", ""},
        {"pin", ""},
        {"noSuchFunction()", ""},
        {"throw 'thrown'", ""},
        {"this is not JavaScript", ""},
        {"document.getElementById('nothing').innerHTML", ""},
        {"var later = 5", ""},
        {"later", "5"},  // declarations stay in the page
    };
    // The streamed script names the failing case.
    for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.answer) << c.script;
    // Every call counts as one evaluated script, including those that threw or did not parse, so
    // the count equals the number of cases.
    EXPECT_EQ(web->evaluatedScripts().size(), std::size(cases));
    // noSuchFunction() gives this ReferenceError, and errors in evaluated code are attributed to
    // "evaluated script".
    EXPECT_TRUE(logged.contains("JavaScript error in evaluated script: ReferenceError"));
}

TEST_F(WebViewScriptTest, LocationAndWindowOpenAskTheDelegateAsOtherNavigations) {
    show("<title>Ad</title><script>function report(what) { window.location = 'bridge://' + what; }</script>");
    recorder->events.clear();
    // Only bridge: addresses are refused, so the page's reports are cancelled while ordinary
    // navigations go on.
    recorder->decide = [](const URLRequest& r, WebViewNavigationType) { return r.url().scheme() != "bridge"; };

    // The value after the assignment comes back, so asking the delegate neither waits for a load
    // nor ends the script.
    EXPECT_EQ(eval("report('ready'); 'still here'"), "still here");
    EXPECT_EQ(eval("location.href"), "http://example.com/page.html");
    // After a refused assignment through document.location, location still reads the page's own
    // address.
    EXPECT_EQ(eval("document.location.href = 'bridge://second'; String(location)"), "http://example.com/page.html");
    // Events were cleared after show, so only the two asks appear, both with navigation type 5.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask 5 bridge://ready", "ask 5 bridge://second"}));
    EXPECT_FALSE(web->isLoading());  // refused: the page stays
    EXPECT_EQ(eval("document.title"), "Ad");

    // Whatever window.open returns reads as empty text.
    EXPECT_EQ(eval("window.open('next.html')"), "");
    // The relative name resolves against the page's address, and the request keeps that page as
    // its main document.
    EXPECT_EQ(recorder->events.back(), "ask 5 http://example.com/next.html");
    EXPECT_EQ(recorder->requests.back().mainDocumentURL()->absoluteString(), "http://example.com/page.html");
    EXPECT_TRUE(web->isLoading());  // allowed: it loads in this view
}

TEST_F(WebViewScriptTest, ChangesByScriptShowInTheScreenDumpAndTheirLinksWork) {
    show(R"(<title>Old</title><body><div id="ad">Loading</div>
        <div id="play" style="display: none; color: red">Play</div>
        <script>
          document.getElementById('ad').innerHTML = 'Win <a href="prize.html">a prize</a>';
          document.title = 'New & improved';
        </script></body>)");
    // The view goes into a key, visible window so that describe(window) reaches its title and
    // text.
    auto window = std::make_shared<Window>();
    window->addSubview(web);
    window->makeKeyAndVisible();
    // The title set by the script shows with its & unescaped, and the script's markup shows as its
    // text alone.
    EXPECT_NE(describe(window).find("title=\"New & improved\" text=\"Win a prize\""), std::string::npos)
        << describe(window);

    eval("var play = document.getElementById('play'); play.style.display = 'block'");
    // Setting style.display rewrites the style attribute: each declaration ends in a semicolon,
    // and the untouched color stays.
    EXPECT_EQ(eval("play.getAttribute('style')"), "display: block; color: red;");
    EXPECT_EQ(eval("play.style.color"), "red");
    // The page's text now includes the shown div, one block per line.
    EXPECT_EQ(web->page().text(), "Win a prize\nPlay");
    // The hidden attribute hides it again despite display: block, and textContent stores text, so
    // innerHTML escapes the angle brackets.
    eval("play.setAttribute('hidden', ''); play.textContent = '<b>not markup</b>'");
    EXPECT_EQ(eval("play.innerHTML"), "&lt;b&gt;not markup&lt;/b&gt;");
    EXPECT_EQ(web->page().text(), "Win a prize");

    web->setHoldsLoads(true);
    // The link the script added is the page's only link, and clicking it asks with type 0, unlike
    // the 5 of script navigations.
    EXPECT_EQ(web->page().links().size(), 1u);
    EXPECT_TRUE(web->clickLink(web->page().links()[0].href));
    EXPECT_EQ(recorder->events.back(), "ask 0 http://example.com/prize.html");
}

TEST_F(WebViewScriptTest, ElementsAreTheSameObjectUntilTheyLeaveThePage) {
    show("<body><div id='box'><p id='inner'>one</p><p>two</p></div></body>");
    EXPECT_EQ(eval("document.getElementById('box') === document.getElementsByTagName('div')[0]"), "true");
    // Tag names match regardless of case: 'P' finds both paragraphs.
    EXPECT_EQ(eval("document.body.getElementsByTagName('P').length"), "2");
    // "7Pinner" is the mark set through one lookup and read through another, then tagName in
    // capitals, then the id.
    EXPECT_EQ(eval("var inner = document.getElementById('inner'); inner.mark = 7; "
                   "document.getElementById('inner').mark + inner.tagName + inner.id"),
              "7Pinner");
    // Replaced: the old element reads as empty, the new one is another object.
    EXPECT_EQ(eval("document.getElementById('box').innerHTML = '<p id=\"inner\">new</p>'; inner.innerHTML"), "");
    // The same id now finds the new element, which is a different object.
    EXPECT_EQ(eval("document.getElementById('inner') === inner"), "false");
    EXPECT_EQ(eval("document.getElementById('inner').innerText"), "new");
    // The replaced element ignores setAttribute, and its getAttribute reads as empty.
    EXPECT_EQ(eval("inner.setAttribute('x', 'y'); inner.getAttribute('x')"), "");
    // A missing attribute on a live element is null, not an empty string.
    EXPECT_EQ(eval("document.getElementById('inner').getAttribute('missing') === null"), "true");
}

TEST_F(WebViewScriptTest, TheWindowHasWhatPagesRead) {
    // Making the megabyte message below is no part of what is asked, and on a busy machine a
    // sanitized build can spend a script's budget on it.
    testing::PageScriptLimits roomy({.cpuSeconds = 10});
    show("<script>console.log('loaded', 1 + 1, {});</script>");
    // The arguments are joined by spaces, 1 + 1 is evaluated, and the object prints as [object
    // Object].
    EXPECT_TRUE(logged.contains("JavaScript console: loaded 2 [object Object]"));
    // The page chooses the text: a megabyte message logs its first bytes and its length.
    logged.clear();
    // 1 << 20 is 1048576 x's, plus a space and 'end', which makes 1048580 bytes.
    eval("console.log('x'.repeat(1 << 20), 'end')");
    // One line under 1024 bytes: the message is cut to its first bytes, with its length added.
    ASSERT_EQ(logged.lines().size(), 1u);
    EXPECT_LT(logged.lines()[0].size(), 1024u);
    EXPECT_TRUE(logged.contains("JavaScript console: xxx"));
    EXPECT_TRUE(logged.contains("(1048580 bytes)"));
    EXPECT_EQ(eval("window === self && window.document === document && typeof window.alert"), "function");
    EXPECT_EQ(eval("screen.width + 'x' + screen.height"), "320x480");
    // Scripts see the same user agent that URL connections use by default.
    EXPECT_EQ(eval("navigator.userAgent"), URLConnection::defaultUserAgent());

    eval("alert('Thanks for watching')");
    EXPECT_EQ(web->alerts(), (std::vector<std::string>{"Thanks for watching"}));
    ASSERT_EQ(AlertView::visibleAlertViews().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlertViews()[0]->message(), "Thanks for watching");
    AlertView::visibleAlertViews()[0]->clickButtonAtIndex(0);
}

// What the view does for a command counts against the script's budget (250 ms): a command
// whose handling takes 300 ms of the thread's CPU time is carried out, and the script that sent
// it ends right there with the budget's error, which its own catch cannot keep.
TEST_F(WebViewScriptTest, ACommandWhoseHandlingSpendsTheBudgetEndsTheScriptAfterIt) {
    // `after` records which statements ran after the command.
    show("<title>Still here</title><script>var after = [];</script>");
    int commands = 0;
    // The command is carried out inside the delegate's decision: it spins 0.3 s of this thread's
    // CPU time, then refuses.
    recorder->decide = [&](const URLRequest& request, WebViewNavigationType) {
        if (request.url().scheme() != "app") return true;
        ++commands;
        timespec start{}, now{};
        // Thread CPU time is used because the manual clock does not move while the callback spins.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        do clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        while (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9 < 0.3);
        return false;
    };
    logged.clear();
    // If the script went on, 'same statement' or 'caught' would be pushed; the budget's error
    // passes by the catch.
    eval("try { location.href = 'app:slow'; after.push('same statement'); } catch (e) { after.push('caught'); } "
         "after.push('next statement');");
    // Exactly one command: the navigation was asked before the script was cut.
    EXPECT_EQ(commands, 1);
    EXPECT_TRUE(logged.contains("JavaScript error in evaluated script: RangeError: execution timeout"))
        << ::testing::PrintToString(logged.lines());
    // Length 0 means neither branch nor the next statement ran, and the unchanged title shows that
    // the page survived.
    EXPECT_EQ(eval("after.length + '|' + document.title"), "0|Still here");
}

TEST_F(WebViewScriptTest, ScrollingMovesTheViewsOffsetAndAttributesCanBeRemoved) {
    show(R"(<body orientation="portrait"><p id="play" style="display: none" title="Play">Play</p>
        <script>window.scrollTo(0, 120);</script></body>)");
    // The script in the body already scrolled during the load.
    EXPECT_EQ(web->scrollView()->contentOffset(), Point(0, 120));
    eval("window.scrollBy(0, 200)");
    EXPECT_EQ(web->scrollView()->contentOffset(), Point(0, 320));
    // 320 - 1000 would be -680, which is held at 0, while x goes from 0 to 15.
    eval("scrollBy(15, -1000)");
    EXPECT_EQ(web->scrollView()->contentOffset(), Point(15, 0));  // not above the top
    // The non-numeric x leaves 15 in place, and y is set to 40.
    eval("scrollTo('left', 40)");
    EXPECT_EQ(web->scrollView()->contentOffset(), Point(15, 40));

    EXPECT_EQ(eval("document.body.removeAttribute('orientation'); String(document.body.getAttribute('orientation'))"),
              "null");
    EXPECT_EQ(eval("var p = document.getElementById('play'); p.style.display + '|' + p.title"), "none|undefined");
    // 'STYLE' removes the style attribute regardless of case, and removing a missing name is no
    // error.
    EXPECT_EQ(eval("p.removeAttribute('STYLE'); p.removeAttribute('missing'); p.getAttribute('style') + '|' + p.style.display"),
              "null|undefined");
    EXPECT_EQ(eval("p.getAttribute('title')"), "Play");
    EXPECT_FALSE(logged.contains("JavaScript error"));
}

TEST_F(WebViewScriptTest, TimersFireOnTheClockAndDieWithTheirDocument) {
    show(R"JS(<script>
        var ticks = 0, fired = [];
        setTimeout(function (a, b) { fired.push(a + b); }, 1000, 'on', 'ce');
        setTimeout("fired.push('text')", 1500);
        var cancelled = setTimeout(function () { fired.push('cancelled'); }, 500);
        clearTimeout(cancelled);
        var every = setInterval(function () { if (++ticks == 3) clearInterval(every); }, 200);
        setInterval(function () { window.beats = (window.beats || 0) + 1; }, 1000);
        </script>)JS");
    // At 0.9 s the 200 ms interval has ticked at 0.2, 0.4 and 0.6 s and cleared itself, and no
    // timeout has fired yet.
    clock.advance(0.9);
    EXPECT_EQ(eval("ticks + ':' + fired.join()"), "3:");
    clock.advance(1.0);
    // At 1.9 s the 1000 ms timeout has joined its extra arguments into "once", the string timed at
    // 1.5 s has run as code, and the 1000 ms interval has ticked once.
    EXPECT_EQ(eval("ticks + ':' + fired.join() + ':' + beats"), "3:once,text:1");

    // The next document starts clean; the old one's timers are gone with it.
    show("<p>next</p>");
    // The new document's global has none of the old variables.
    EXPECT_EQ(eval("typeof fired + typeof beats"), "undefinedundefined");
    // Ten seconds would give the old interval many beats if it had survived.
    clock.advance(10);
    EXPECT_EQ(eval("typeof beats"), "undefined");
    EXPECT_FALSE(logged.contains("JavaScript error"));
}

TEST_F(WebViewScriptTest, ANewLoadStartsWithACleanGlobalObject) {
    show("<script>var mine = 1;</script>");
    // These additions to window and to a built-in prototype are made outside the page's own
    // scripts.
    EXPECT_EQ(eval("window.extra = 2; Array.prototype.polluted = true; mine + extra"), "3");
    web->reload();
    settle();
    // The page's own scripts ran again; what was added to the old document is gone.
    EXPECT_EQ(eval("typeof mine + typeof extra + typeof [].polluted"), "numberundefinedundefined");
    show("<p>other</p>");
    EXPECT_EQ(eval("typeof mine"), "undefined");
    // Going back runs the first page's script again.
    web->goBack();
    settle();
    EXPECT_EQ(eval("typeof mine"), "number");
}

TEST_F(WebViewScriptTest, TheUnloadHandlerRunsWhileItsPageIsStillShownAndLoadsNothing) {
    show(R"(<script>window.onunload = function () {
              window.location = 'app:bye?title=' + document.title; window.location = 'http://example.com/next.html';
            };</script><title>first</title>)");
    recorder->events.clear();
    // decide is replaced only after this load starts, yet it hears both requests, so the unload
    // handler ran afterwards, during settle().
    web->loadHTMLStringBaseURL("<title>second</title>", url("http://example.com/second.html"));
    std::vector<std::string> asked;  // what the handler asked, with the page shown then
    recorder->decide = [&](const URLRequest& request, WebViewNavigationType) {
        // documentURL at the moment of asking shows which page was shown then.
        asked.push_back(request.url().absoluteString() + " from " + web->documentURL()->absoluteString());
        return request.url().scheme() != "app";
    };
    settle();
    // Both were asked while the old page was shown; the allowed one loaded nothing.
    EXPECT_EQ(asked, (std::vector<std::string>{"app:bye?title=first from http://example.com/page.html",
                                               "http://example.com/next.html from http://example.com/page.html"}));
    EXPECT_EQ(eval("document.title"), "second");
    EXPECT_EQ(recorder->events.back(), "finish");
    // Exactly one finish: the allowed navigation from the handler began no load of its own.
    EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "finish"), 1);
}

TEST_F(WebViewScriptTest, RunawayScriptsEndWithinTheBudgetAndThePageStaysUsable) {
    // Each entry's budget on its own: the page's account, which these would spend, is
    // WebViewPageAccountTest's.
    testing::PageScriptLimits roomy({.accountSeconds = 1e6});
    show("<title>Still here</title><p>Body</p><script>var n = 0;</script>");
    struct Case {
        const char* name;
        const char* script;
        // Alternatives, because which limit is reached first depends on the machine.
        std::vector<std::string> logged;  // any of these
    } cases[] = {
        {"endless loop", "for (;;) { n++; }", {"RangeError: execution timeout"}},
        {"a loop that catches", "for (;;) { try { for (;;) {} } catch (e) { n++; } }", {"RangeError: execution timeout"}},
        // Time or memory, whichever the machine reaches first (PageScriptBudgetTest has the
        // heap's cap on its own).
        {"a huge string", "var s = 'x'; for (;;) s += s;", {"RangeError: execution timeout", "Error: alloc failed"}},
        {"endless objects", "var a = []; for (;;) a.push({n: a.length});",
         {"RangeError: execution timeout", "Error: alloc failed"}},
        {"deep recursion", "function down(i) { return down(i + 1) + 1; } down(0)", {"RangeError"}},
        {"native recursion", "function deep() { [1].forEach(deep); } deep()", {"RangeError"}},
        // Time, the page's size or the script's heap: whichever the machine reaches first.
        {"a page that grows", "for (;;) document.body.innerHTML += new Array(100000).join('<p>x</p>')",
         {"RangeError: execution timeout", "RangeError: page too large", "Error: alloc failed"}},
    };
    for (const auto& c : cases) {
        logged.clear();
        // A cut script reads as empty text, like any other error.
        EXPECT_EQ(eval(c.script), "") << c.name;
        // The log was cleared for this case, so a match belongs to it alone.
        EXPECT_TRUE(std::any_of(c.logged.begin(), c.logged.end(), [&](const std::string& text) { return logged.contains(text); }))
            << c.name << ": " << ::testing::PrintToString(logged.lines());
        EXPECT_EQ(eval("document.title"), "Still here") << c.name;
    }
    // A runaway timer is stopped the same way; the next one runs.
    eval("setTimeout(function () { for (;;) {} }, 10); setTimeout(function () { window.after = 1; }, 20)");
    // One second covers both timers.
    clock.advance(1);
    EXPECT_EQ(eval("after"), "1");
}

}  // namespace
}  // namespace platform
