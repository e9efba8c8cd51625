// What reading a page costs the main thread: the longest the thread goes without serving
// anything else (in its CPU time) while the in-app browser reads a 60 MB page of one
// attribute value, one unterminated comment and one table (from files, as it reads a page
// fetched from the network; the table once more with an account its read spends, which stops
// it), a source listing of 8 and 60 MB served from a loopback server with a charset its
// bytes must be converted from (a legacy label, UTF-8 with one stray byte, x-user-defined:
// the body's receipt, the conversion and the read), and the main thread's CPU time for the
// load of a 13 KB story
// page as the entry view shows it (median of many loads). While a large page loads, the main
// loop runs a task of the application's own, posted again each time it runs: the longest
// stretch is the most CPU time the thread spent between two of its runs (the main CPU column
// counts the task's runs too, so it is the load's wall time more or less).
//
//   build/release/bench/ui/web_view_page_read_bench [--story]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_account.h"
#include "platform/net/url_request.h"
#include "platform/ui/web_view.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/stretch_probe.h"

namespace {

using platform::RunLoop;
using platform::WorkAccount;

constexpr std::size_t kLargeBytes = std::size_t(60) << 20;

std::string largeAttribute() {
    std::string html = "<title>T</title><p title=\"";
    html.append(kLargeBytes, 'a');
    return html + "\">x</p><p id=after>after</p>";
}

std::string largeComment() {
    std::string html = "<title>T</title><p>x</p><!-- ";
    html.append(kLargeBytes, 'c');
    return html;
}

std::string largeTable() {
    std::string html = "<title>T</title><table>";
    // Cells of a few hundred bytes: rows of short cells would be more tags than a tree
    // of the page's size may hold, which is refused before it is read.
    const std::string row = "<tr><td>" + std::string(300, 'c') + "</td><td>" + std::string(300, 'd') + "</td></tr>";
    while (html.size() < kLargeBytes) html += row;
    return html + "</table><p id=after>after</p>";
}

// A story page as a site serves it: a header, paragraphs, an image with a long alt text, a
// footer; about 13 KB.
std::string storyPage() {
    std::string html = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Council approves the new budget</title>"
                       "<link rel=stylesheet href=/site.css></head><body><header><nav><a href=/>Home</a> "
                       "<a href=/news>News</a></nav></header><article><h1>Council approves the new budget</h1>";
    for (int p = 0; p < 75; ++p)
        html += "<p>Paragraph " + std::to_string(p) +
                " of the story: the council met on Tuesday evening and voted on the plan, which "
                "sets out what the town spends on roads, schools and parks next year.</p>";
    html += "<img src=/photo.jpg alt=\"The council chamber during the vote, with members of the public "
            "watching from the gallery; it&#39;s the first full meeting since the spring\">";
    html += "</article><footer><p>&copy; The Town Paper</p></footer></body></html>";
    return html;
}

// A source listing of at least `bytes` as a site serves one, in single bytes: lines of
// code with a character beyond ASCII (an e with an acute accent, 0xE9) in each comment.
std::string latin1Listing(std::size_t bytes) {
    std::string html = "<title>T</title><pre>";
    for (int line = 0; html.size() < bytes; ++line) {
        html += "    int value" + std::to_string(line) + " = lookup(&amp;table, " + std::to_string(line * 7) +
                ");  // caf\xE9 &lt;" + std::to_string(line) + "&gt;\n";
        if (line % 1000 == 999) html += "</pre><pre>";  // no text node past the parser's bound
    }
    return html + "</pre><p id=after>after</p>";
}

// The same in UTF-8, with one byte that is not UTF-8 in its middle.
std::string utf8ListingWithAStrayByte(std::size_t bytes) {
    std::string html;
    for (char c : latin1Listing(bytes)) {
        if (c == '\xE9') html += "\xC3\xA9";
        else html += c;
    }
    html[html.size() / 2] = '\xFF';
    return html;
}

struct Stretches {
    double longest = 0;
    double whole = 0;
};

// Loads the page from a file, as the browser loads one from the network (fetched off the
// main thread, handed over whole), while the probe runs.
Stretches readWhileProbing(platform::WebView& web, const std::string& html) {
    std::string path = (std::filesystem::temp_directory_path() / ("web_view_page_read_bench_" + std::to_string(getpid()) + ".html")).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << html;
    double start = WorkAccount::threadCPUSeconds();
    web.loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(path)));
    auto probe = testsupport::StretchProbe::start();
    RunLoop::main().runUntil([&] { return !web.isLoading(); }, 600);
    double whole = WorkAccount::threadCPUSeconds() - start;
    probe->stop();
    RunLoop::main().runUntil([] { return false; }, 0.05);
    std::filesystem::remove(path);
    return {probe->longest(), whole};
}

}  // namespace

// Loads the page from a loopback server that names `charset` in its reply, while the probe runs.
Stretches servedWhileProbing(platform::WebView& web, testsupport::LoopbackHTTPServer& server, const std::string& path,
                             const std::string& html, const std::string& charset) {
    auto response = testsupport::HTTPServerResponse::text(200, "", "text/html; charset=" + charset);
    response.sharedBody = std::make_shared<const std::string>(html);
    server.route(path, response);
    double start = WorkAccount::threadCPUSeconds();
    web.loadRequest(platform::URLRequest(*platform::URL::URLWithString(server.url(path))));
    auto probe = testsupport::StretchProbe::start();
    RunLoop::main().runUntil([&] { return !web.isLoading(); }, 600);
    double whole = WorkAccount::threadCPUSeconds() - start;
    probe->stop();
    RunLoop::main().runUntil([] { return false; }, 0.05);
    return {probe->longest(), whole};
}

// "--story": the story page's figure alone.
int main(int argc, char** argv) {
    RunLoop::main();
    bool storyOnly = argc > 1 && std::string(argv[1]) == "--story";
    std::printf("%-34s %14s %14s\n", "page", "longest (s)", "main CPU (s)");
    const struct {
        const char* name;
        std::string (*make)();
        double accountSeconds;  // the browser's, or one the read spends
    } large[] = {{"60 MB attribute value", largeAttribute, 16}, {"60 MB unterminated comment", largeComment, 16},
                 {"60 MB table", largeTable, 16}, {"60 MB table, its account spent", largeTable, 0.3}};
    for (const auto& page : large) {
        if (storyOnly) break;
        std::string html = page.make();
        auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 460));
        web->setPageSizeLimit(std::size_t(64) << 20);
        web->setPageAccountSeconds(page.accountSeconds);
        Stretches read = readWhileProbing(*web, html);
        // The next load tears the large page down.
        Stretches next = readWhileProbing(*web, "<title>next</title>");
        std::printf("%-34s %14.3f %14.3f\n", page.name, read.longest, read.whole);
        std::printf("%-34s %14.3f %14.3f\n", "  the next page, its teardown", next.longest, next.whole);
    }
    testsupport::LoopbackHTTPServer server;
    const struct {
        const char* name;
        std::size_t bytes;
        std::string (*make)(std::size_t);
        const char* charset;
    } served[] = {{"8 MB served as iso-8859-1", std::size_t(8) << 20, latin1Listing, "iso-8859-1"},
                  {"60 MB served as iso-8859-1", kLargeBytes, latin1Listing, "iso-8859-1"},
                  {"60 MB utf-8, a stray byte", kLargeBytes, utf8ListingWithAStrayByte, "utf-8"},
                  {"60 MB served as x-user-defined", kLargeBytes, latin1Listing, "x-user-defined"}};
    int pages = 0;
    for (const auto& page : served) {
        if (storyOnly) break;
        std::string html = page.make(page.bytes);
        auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 460));
        web->setPageSizeLimit(std::size_t(64) << 20);
        web->setPageAccountSeconds(16);
        Stretches read = servedWhileProbing(*web, server, "/" + std::to_string(++pages) + ".html", html, page.charset);
        std::printf("%-34s %14.3f %14.3f\n", page.name, read.longest, read.whole);
    }
    // The story page as the entry view shows it (a string of HTML), without the probe: the
    // main thread's own CPU time for the load.
    std::string story = storyPage();
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 460));
    std::vector<double> loads;
    for (int i = 0; i < 301; ++i) {
        double start = WorkAccount::threadCPUSeconds();
        web->loadHTMLStringBaseURL(story, platform::URL::URLWithString("http://127.0.0.1/story.html"));
        RunLoop::main().runUntil([&] { return !web->isLoading(); }, 60);
        loads.push_back(WorkAccount::threadCPUSeconds() - start);
    }
    std::sort(loads.begin(), loads.end());
    std::printf("story page of %zu bytes: main-thread CPU per load, median %.1f us, 90th %.1f us\n", story.size(),
                loads[loads.size() / 2] * 1e6, loads[loads.size() * 9 / 10] * 1e6);
    return 0;
}
