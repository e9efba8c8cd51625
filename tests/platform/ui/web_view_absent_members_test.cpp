// Members of the tree that this page engine does not have (navigation, selectors, classes):
// a page that relies on one fails with an error that names it, and a page that tests for
// one first takes its other way as before. Real pages through the web view.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/log.h"
#include "tests/platform/ui/web_view_fixture.h"

namespace platform {
namespace {

using WebViewAbsentMembersTest = ScriptedPageTest;

TEST_F(WebViewAbsentMembersTest, TheErrorNamesTheMemberThatIsMissing) {
    const struct {
        const char* script;
        const char* error;  // what the engine says, before the note
        const char* missing;
    } cases[] = {
        {"var p = document.getElementById('a'); p.parentNode.removeChild(p);",
         "TypeError: cannot read property 'removeChild' of undefined", "parentNode"},
        {"var d = document.getElementById('a'); d.ownerDocument.createElement('span');",
         "TypeError: cannot read property 'createElement' of undefined", "ownerDocument"},
        {"var b = document.body; for (var i = 0; i < b.childNodes.length; i++) {}",
         "TypeError: cannot read property 'length' of undefined", "childNodes"},
        {"document.body.children[0].id = 'first';", "TypeError: cannot read property 0 of undefined", "children"},
        {"document.body.firstChild.textContent = 'x';", "TypeError: cannot write property 'textContent' of undefined",
         "firstChild"},
        {"document.querySelector('p').textContent = 'x';", "TypeError: undefined not callable", "querySelector"},
        {"document.getElementById('a').classList.add('new');", "TypeError: cannot read property 'add' of undefined",
         "classList"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        logged.clear();
        show(std::string("<body><p id=a>text</p><script>") + c.script + "</script></body>");
        const std::string line = std::string("JavaScript error in inline script of http://example.com/page.html: ") + c.error;
        const std::string note = std::string("(the page read ") + c.missing + ", which this page engine does not have)";
        ASSERT_EQ(logged.lines().size(), 1u) << ::testing::PrintToString(logged.lines());
        EXPECT_EQ(logged.lines()[0].rfind(line, 0), 0u) << logged.lines()[0];
        EXPECT_NE(logged.lines()[0].find(note), std::string::npos) << logged.lines()[0];
    }
}

TEST_F(WebViewAbsentMembersTest, APageThatTestsForThemTakesItsOtherWay) {
    show("<body><p id=a>text</p><script>"
         "var p = document.querySelector ? document.querySelector('#a') : document.getElementById('a');"
         "p.textContent = p.parentNode ? 'navigated' : 'found by id';"
         "p.className = 'lead';"
         "</script></body>");
    EXPECT_EQ(eval("document.getElementById('a').textContent"), "found by id");
    EXPECT_EQ(eval("document.getElementById('a').className"), "lead");  // a write keeps its value
    // A later error of another script says nothing of what an earlier one read.
    eval("undefinedFunction()");
    EXPECT_FALSE(logged.contains("which this page engine does not have")) << ::testing::PrintToString(logged.lines());
    EXPECT_TRUE(logged.contains("JavaScript error in evaluated script: ReferenceError"));
}

}  // namespace
}  // namespace platform
