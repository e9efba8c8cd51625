// Scripts that build a page's tree node by node in a web view: real pages running real
// scripts; what they build is what the view shows, and it stays within the page's cap.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/ui/script_limits.h"
#include "tests/platform/ui/web_view_fixture.h"

namespace platform {
namespace {

using WebViewTreeEditTest = ScriptedPageTest;

TEST_F(WebViewTreeEditTest, NodesAScriptMakesAndMovesAreWhatTheViewShows) {
    show("<body><ul id='list'><li>b</li></ul><p id='words'></p></body>");
    eval(R"(
        var list = document.getElementById('list');
        var a = document.createElement('LI');
        a.appendChild(document.createTextNode('a'));
        list.insertBefore(a, list.getElementsByTagName('li')[0]);
        var c = document.createElement('li');
        c.setAttribute('class', 'last');
        c.textContent = 'c';
        list.appendChild(c);
        var card = document.createElement('div');
        card.innerHTML = '<b>bold</b> <a href="next.html">Next</a>';
        document.body.appendChild(card);
        var words = document.getElementById('words'), one = document.createTextNode('one '), two = document.createTextNode('two');
        words.appendChild(one);
        words.appendChild(two);
        one.textContent = 'first ';  // side by side, the two stay two
    )");
    EXPECT_EQ(web->page().text(), "a\nb\nc\nfirst two\nbold Next");
    ASSERT_EQ(web->page().links().size(), 1u);
    EXPECT_EQ(web->page().links()[0].href, "next.html");
    EXPECT_EQ(eval("c.tagName + ' ' + c.getAttribute('class') + ' ' + (list.getElementsByTagName('li')[2] === c)"),
              "LI last true");

    // A node taken out is still the script's, and goes back where it is put.
    EXPECT_EQ(eval("var taken = list.removeChild(a); (taken === a) + ' ' + a.textContent"), "true a");
    EXPECT_EQ(web->page().text(), "b\nc\nfirst two\nbold Next");
    eval("list.appendChild(taken); list.insertBefore(c, c); words.insertBefore(two, one);");
    EXPECT_EQ(web->page().text(), "b\nc\na\ntwofirst\nbold Next");
    EXPECT_FALSE(logged.contains("JavaScript error")) << ::testing::PrintToString(logged.lines());
}

TEST_F(WebViewTreeEditTest, AChangeThatCannotBeIsRefusedAndTheTreeStays) {
    show("<body><div id='outer'><p id='inner'>text</p></div><p id='other'>other</p></body>");
    eval("var outer = document.getElementById('outer'), inner = document.getElementById('inner'),"
         "    other = document.getElementById('other'), loose = document.createTextNode('loose');");
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"inner.appendChild(outer)", "HierarchyRequestError"},
        {"outer.appendChild(outer)", "HierarchyRequestError"},
        {"outer.removeChild(other)", "NotFoundError"},
        {"outer.removeChild(loose)", "NotFoundError"},
        {"outer.insertBefore(loose, other)", "NotFoundError"},
        {"outer.appendChild('<b>markup</b>')", "TypeError"},
        {"outer.appendChild(null)", "TypeError"},
        {"outer.insertBefore(loose, {})", "TypeError"},
        {"document.createElement('a b')", "InvalidCharacterError"},
        {"document.createElement('p><script')", "InvalidCharacterError"},
        {"document.createElement('')", "InvalidCharacterError"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(std::string("try { ") + c.script + "; 'no error' } catch (e) { e.name }"), c.error) << c.script;
        EXPECT_EQ(web->page().text(), "text\nother") << c.script;
    }
}

TEST_F(WebViewTreeEditTest, NodesOutsideTheTreeCountAgainstItsCap) {
    // The tree may grow by the heap's size: 4 MB here, room for four text nodes of a million
    // characters but not for a fifth. The scripts' time is not what this is about, so a busy
    // sanitized build gets all it needs.
    testing::PageScriptLimits small({.cpuSeconds = 60, .heapBytes = std::size_t(4) << 20, .accountSeconds = 1e6});
    show("<body><p id='box'></p></body>");
    EXPECT_EQ(eval("var million = 'x'.repeat(1000000), kept = [], box = document.getElementById('box');"
                   "try { for (;;) kept.push(document.createTextNode(million)); } catch (e) { e.message + ' after ' + kept.length }"),
              "page too large after 4") << ::testing::PrintToString(logged.lines());
    // Moving nodes in and out of the tree adds nothing; freeing one makes room again.
    EXPECT_EQ(eval("for (var i = 0; i < 1000; i++) { box.appendChild(kept[0]); box.removeChild(kept[0]); }"
                   "box.appendChild(kept[0]); box.appendChild(kept[1]); 'moved'"),
              "moved");
    EXPECT_EQ(eval("try { document.createElement('p').textContent = million; 'room' } catch (e) { e.message }"),
              "page too large");
    EXPECT_EQ(eval("box.innerHTML = ''; kept.push(document.createTextNode(million)); kept[0].textContent.length"), "0");
}

TEST_F(WebViewTreeEditTest, EveryStringAScriptKeepsInTheTreeCountsAndAReplacedOneIsTakenOff) {
    // 1 MB of room beyond the page; each loop writes 5 MB of strings if it is let.
    testing::PageScriptLimits small({.cpuSeconds = 60, .heapBytes = std::size_t(1) << 20, .accountSeconds = 1e6});
    show("<body><p id='box'></p></body>");
    eval("var box = document.getElementById('box'), kilobyte = 'x'.repeat(1000), element;");
    const struct {
        const char* name;
        const char* write;  // the i-th write
        bool grows;         // else each write replaces the one before
    } cases[] = {
        {"new attribute names", "box.setAttribute(i + kilobyte, '')", true},
        {"short new names, 500 to an element",
         "if (i % 500 == 0) element = document.createElement('b'); element.setAttribute('n' + i % 500, '')", true},
        {"a style rewritten", "box.style.background = kilobyte + i", false},
        {"a style replaced whole", "box.setAttribute('style', 'color: red; background: ' + kilobyte + i)", false},
        {"an attribute rewritten", "box.setAttribute('data-frame', kilobyte + i)", false},
        {"an attribute set and removed", "box.setAttribute(i + kilobyte, kilobyte); box.removeAttribute(i + kilobyte)", false},
        {"a text rewritten", "box.textContent = kilobyte + i", false},
    };
    for (const auto& c : cases) {
        std::string answer = eval(std::string("var i = 0; try { for (; i < 5000; i++) { ") + c.write +
                                  "; } 'kept' } catch (e) { e.message }");
        EXPECT_EQ(answer, c.grows ? "page too large" : "kept") << c.name;
        show("<body><p id='box'></p></body>");  // a fresh page, with its room whole again
        eval("var box = document.getElementById('box'), kilobyte = 'x'.repeat(1000), element;");
    }
    EXPECT_FALSE(logged.contains("JavaScript error")) << ::testing::PrintToString(logged.lines());
}

}  // namespace
}  // namespace platform
