// The events of a page's life in a web view: real pages whose scripts wait for their load,
// add and remove listeners, and say goodbye when the next page comes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "tests/platform/ui/web_view_fixture.h"

namespace platform {
namespace {

using WebViewLoadEventsTest = ScriptedPageTest;

// The finish callback reads `heard` at the moment the load finishes, so the expectation below is
// what every script and handler had recorded before that event, not afterwards.
TEST_F(WebViewLoadEventsTest, TheLoadReachesEveryHandlerInOrderBeforeTheFinish) {
    std::string heardAtFinish;
    // Evaluated inside the finish callback itself; a later evaluation would also see anything the
    // page did after the finish.
    recorder->onFinish = [&](WebView& view) { heardAtFinish = view.stringByEvaluatingJavaScriptFromString("heard.join()"); };
    show(R"(<html><head><script>
        var heard = [];
        window.onload = function (e) { heard.push('onload ' + e.type + ' ' + (this === window) + ' ' + (e.target === document)); };
        window.addEventListener('load', function (e) { heard.push('window load ' + (this === window)); });
        document.addEventListener('DOMContentLoaded', function (e) { heard.push('document ready ' + (this === document)); });
        addEventListener('DOMContentLoaded', function (e) { heard.push('window ready ' + e.type); });
        function twice() { heard.push('added twice'); }
        addEventListener('load', twice);
        addEventListener('load', twice);
        function removed() { heard.push('removed'); }
        document.addEventListener('DOMContentLoaded', removed);
        document.removeEventListener('DOMContentLoaded', removed);
        addEventListener('load', function () { throw new Error('a broken listener'); });
        addEventListener('load', function once() {
            heard.push('after the broken one');
            removeEventListener('load', once);
            removeEventListener('load', removedByAnother);
            addEventListener('load', function () { heard.push('added during the load'); });
        });
        function removedByAnother() { heard.push('removed by another'); }
        addEventListener('load', removedByAnother);
        document.addEventListener('load', function () { heard.push('the load at the document'); });
        addEventListener('load', 'not a function');
        </script></head>
        <body><p id="late">Loading</p><script>heard.push('last script');</script></body></html>)");
    // The inline body script runs during parsing, so it comes first. The document's ready listener
    // runs before the window's. `onload` comes before the first `addEventListener` load listener.
    // `twice` appears once. The thrown error does not stop the listeners after it. Neither the
    // listener removed by `once` nor the one added during the load runs. The document's own `load`
    // listener, the one removed before the load and the string listener never appear.
    EXPECT_EQ(heardAtFinish,
              "last script,document ready true,window ready DOMContentLoaded,onload load true true,window load true,"
              "added twice,after the broken one");
    // The thrown error goes to the log with the page's address rather than stopping the load; the
    // log lines are printed on failure.
    EXPECT_TRUE(logged.contains("JavaScript error in load handler of http://example.com/page.html: Error: a broken listener"))
        << ::testing::PrintToString(logged.lines());
    // A listener that throws still lets the load end in a finish, not a failure.
    EXPECT_EQ(recorder->events.back(), "finish");
}

// Each case checks the body's onload attribute against script-assigned handlers and against markup
// that does not parse as script.
TEST_F(WebViewLoadEventsTest, TheBodysOnloadAttributeIsTheWindowsHandler) {
    struct Case {
        const char* name;
        std::string html;
        const char* text;  // what the page shows once loaded
        bool logsAnError;
    } cases[] = {
        {"the attribute alone",
         "<script>function ready(e) { document.getElementById('p').textContent = 'ready ' + e.type; }</script>"
         "<body onload=\"ready(event)\"><p id=p>Loading</p></body>",
         "ready load", false},
        {"a later script's handler replaces it",
         "<body onload=\"document.getElementById('p').textContent = 'attribute'\"><p id=p>Loading</p>"
         "<script>window.onload = function () { document.getElementById('p').textContent = 'script'; };</script></body>",
         "script", false},
        {"an attribute that is no script", "<body onload=\"var = 1\"><p id=p>Loading</p></body>", "Loading", true},
    };
    // `show` loads each case as a fresh page, so no handler or text carries over from the case
    // before.
    for (const auto& c : cases) {
        // Cleared per case, so an error logged by one case cannot satisfy the check of a later
        // one.
        logged.clear();
        show(c.html);
        // In the second case the later `window.onload` assignment replaces the attribute's
        // handler, so only "script" is shown. In the third the attribute does not compile, so the
        // text stays "Loading".
        EXPECT_EQ(web->page().text(), c.text) << c.name;
        // Only the third case's attribute logs a SyntaxError; the two valid attributes must log
        // none.
        EXPECT_EQ(logged.contains("JavaScript error in onload attribute of http://example.com/page.html: SyntaxError"),
                  c.logsAnError)
            << c.name << ": " << ::testing::PrintToString(logged.lines());
        // Even a broken attribute ends the load in a finish.
        EXPECT_EQ(recorder->events.back(), "finish") << c.name;
    }
}

// Unload handlers read `document.title` while they run, so a title of "first" in their navigations
// shows the old page was still shown.
TEST_F(WebViewLoadEventsTest, UnloadListenersRunWhileThePageIsStillShown) {
    // Both the attribute and the listener try to navigate; each request reaches the delegate
    // below, which records it.
    show(R"(<body onunload="location = 'app:attribute?title=' + document.title">
        <script>addEventListener('unload', function (e) { location = 'app:' + e.type + '?title=' + document.title; });</script>
        <title>first</title></body>)");
    std::vector<std::string> asked;
    // Records every asked address and refuses the `app:` scheme, so the unload navigations are
    // seen but never leave the page.
    recorder->decide = [&](const URLRequest& request, WebViewNavigationType) {
        asked.push_back(request.url().absoluteString());
        return request.url().scheme() != "app";
    };
    // Showing the second page fires the first page's unload handlers, the attribute's before the
    // listener's. The second page sets `onunload` and removes `bye` before any unload happens.
    show("<title>second</title><script>window.onunload = function () { location = 'app:replaced'; };"
         "function bye() { location = 'app:removed'; } addEventListener('unload', bye); removeEventListener('unload', bye);"
         "</script>");
    // The second page's own load is asked first, then the first page's two unload navigations, in
    // registration order.
    EXPECT_EQ(asked, (std::vector<std::string>{"http://example.com/page.html", "app:attribute?title=first",
                                               "app:unload?title=first"}));
    asked.clear();
    // Leaving the second page runs only its `onunload` property handler; the removed `bye` never
    // asks.
    web->loadHTMLStringBaseURL("<title>third</title>", url("http://example.com/third.html"));
    settle();
    EXPECT_EQ(asked, (std::vector<std::string>{"http://example.com/third.html", "app:replaced"}));
}

}  // namespace
}  // namespace platform
