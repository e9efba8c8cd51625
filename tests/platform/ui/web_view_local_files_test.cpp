// What a page may reach of the device's files: a page from the network opens none, a file
// page opens and runs scripts of its own folder only, links resolved. Real pages, real scripts, a loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/log.h"
#include "tests/platform/ui/web_view_fixture.h"
#include "tests/support/net/loopback_http_server.h"

namespace platform {
namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// The files sit under the home root: an ad folder with a sub folder, pages and scripts. Secret
// files sit beside that folder, and a link inside the folder leads back out to the home root.
class WebViewLocalFilesTest : public WebViewTest {
protected:
    void SetUp() override {
        WebViewTest::SetUp();
        // Creating the sub folder creates the ad folder along with it.
        std::filesystem::create_directories(adFolder + "/sub");
        write(adFolder + "/page.html", "<title>Ad</title><p>ad</p>");
        write(adFolder + "/next.html", "<title>Next in the ad</title>");
        write(home.root() + "/secret.html", "<title>Secret</title>");
        write(adFolder + "/own.js", "ran.push('own');");
        write(adFolder + "/sub/deeper.js", "ran.push('deeper');");
        write(home.root() + "/secret.js", "ran.push('secret');");
        // A path such as `ad/link/secret.html` looks as if it lies inside the folder but resolves
        // outside it. The tests expect it refused, so the folder check must resolve links before
        // comparing.
        std::filesystem::create_directory_symlink(home.root(), adFolder + "/link");  // a way out of the folder
    }
    // The temporary stream writes and closes at the end of the statement, so the file is complete
    // before the next step reads it.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string fileAddress(const std::string& path) { return URL::fileURLWithPath(path).absoluteString(); }

    // Built from `home.root()` when the fixture is constructed, before `SetUp` creates the folder.
    std::string adFolder = home.root() + "/ad";
    testing::LogCapture logged;
};

// Every origin is paired with every navigation and every target: 3 × 4 × 3 = 36 combinations, each
// starting from a freshly shown origin page.
TEST_F(WebViewLocalFilesTest, APageFromTheNetworkOpensNoFile) {
    struct Origin {
        const char* name;
        std::function<void(WebView&)> show;
        bool fromFile;
    } origins[] = {
        {"http page", [](WebView& w) { w.loadHTMLStringBaseURL("<p>ad</p>", url("http://example.com/ad.html")); }, false},
        {"string without base", [](WebView& w) { w.loadHTMLStringBaseURL("<p>ad</p>", std::nullopt); }, false},
        {"file page", [&](WebView& w) { w.loadRequest(URLRequest(url(fileAddress(adFolder + "/page.html")))); }, true},
    };
    struct Navigation {
        const char* name;
        std::function<void(const std::string&)> go;
    } navigations[] = {
        {"link", [this](const std::string& to) { web->clickLink(to); }},
        {"location", [this](const std::string& to) { eval("location.href = '" + to + "'"); }},
        {"window.open", [this](const std::string& to) { eval("window.open('" + to + "')"); }},
        {"form", [this](const std::string& to) {
             // Replacing the body leaves a single form whose action is the target, so the submit
             // below goes nowhere else.
             eval("document.body.innerHTML = \"<form id='f' action='" + to + "'></form>\"");
             web->submitForm("f", {});
         }},
    };
    // A file page opens the files of its own folder, and no other: links are followed first.
    const struct {
        std::string address;
        bool inPageFolder;
    } targets[] = {{fileAddress(adFolder + "/next.html"), true},
                   {fileAddress(home.root() + "/secret.html"), false},
                   {fileAddress(adFolder + "/link/secret.html"), false}};
    for (const auto& origin : origins) {
        for (const auto& navigation : navigations) {
            for (const auto& [target, inPageFolder] : targets) {
                // Only a file page reaching a target in its own folder opens it. For example, the
                // file page to `ad/next.html` opens, while the file page to `ad/link/secret.html`
                // does not.
                const bool opens = origin.fromFile && inPageFolder;
                std::string name = std::string(origin.name) + ", " + navigation.name + " to " + target;
                // The origin is shown again every time, because a navigation that succeeded would
                // otherwise leave the next combination starting on another page.
                origin.show(*web);
                settle();
                // Cleared after the origin's own load, so only the navigation's events can mention
                // the target.
                recorder->events.clear();
                logged.clear();
                navigation.go(target);
                settle();
                // A navigation that reached the delegate leaves an event naming the target. A
                // refused one must leave none.
                bool asked = std::any_of(recorder->events.begin(), recorder->events.end(), [&](const std::string& e) {
                    return e.find(target) != std::string::npos;
                });
                EXPECT_EQ(asked, opens) << name;
                // A file origin keeps a `file:` document, whether it moved to `next.html` or
                // stayed put. A network origin never ends on one.
                EXPECT_EQ(web->documentURL() && web->documentURL()->absoluteString().find("file:") == 0, origin.fromFile)
                    << name;
                // Pages from the network carry no title, so they show "". A file page that did not
                // move still shows "Ad".
                EXPECT_EQ(web->page().title(), opens ? "Next in the ad" : origin.fromFile ? "Ad" : "") << name;
                // A network page logs this refusal for every target, even one inside the ad
                // folder.
                EXPECT_EQ(logged.contains("Local page not loaded for a page from the network: " + target), !origin.fromFile)
                    << name;
                // A file page logs this refusal only for the secret outside its folder and for the
                // one reached through the link.
                EXPECT_EQ(logged.contains("Local page not loaded outside the folder of the file page: " + target),
                          origin.fromFile && !inPageFolder)
                    << name;
            }
        }
    }
}

// Checks that a network page redirected to a file does not show that file.
TEST_F(WebViewLocalFilesTest, AServerCannotRedirectAPageToAFile) {
    LoopbackHTTPServer server;
    std::string secret = fileAddress(home.root() + "/secret.html");
    // A 302 answer whose location is the secret file's address.
    server.route("/ad", HTTPServerResponse::redirect(302, secret));
    web->loadRequest(URLRequest(url(server.url("/ad"))));
    settle();
    // The first request is asked, the load starts and then fails; the file address the redirect
    // points to is never asked.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask 5 " + server.url("/ad"), "start",
                                                          "fail WebKitErrorDomain 102"}));
    EXPECT_TRUE(logged.contains("Local page not loaded for a page from the network: " + secret));
    // Nothing of the secret page is shown after the refused redirect.
    EXPECT_EQ(web->page().title(), "");
}

TEST_F(WebViewLocalFilesTest, AFilePageRunsScriptsOfItsOwnFolderOnly) {
    std::string secret = home.root() + "/secret.js";
    std::string dots = std::string(20, '.');
    // The page is rewritten before loading. `sub/../own.js` resolves back inside the folder and
    // runs. Every other source reaches outside the folder by an absolute address, `..` steps, a
    // `localhost` host, percent-encoded dots or the link.
    write(adFolder + "/page.html", "<script>var ran = [];</script>"
                                   "<script src='own.js'></script>"
                                   "<script src='sub/deeper.js'></script>"
                                   "<script src='sub/../own.js'></script>"
                                   "<script src='" + fileAddress(secret) + "'></script>"
                                   "<script src='../secret.js'></script>"
                                   "<script src='../../../../../../../../../../" + secret + "'></script>"
                                   "<script src='file://localhost" + adFolder + "/../secret.js'></script>"
                                   "<script src='sub/%2e%2e/%2e%2e/secret.js'></script>"
                                   "<script src='link/secret.js'></script>"
                                   "<script src='file:///etc/passwd'></script>");
    web->loadRequest(URLRequest(url(fileAddress(adFolder + "/page.html"))));
    settle();
    // Three scripts ran: own, deeper, and own again through `sub/..`. Each refused source ran
    // nothing.
    EXPECT_EQ(eval("ran.join()"), "own,deeper,own");
    // Refusals are logged with each source as the page wrote it, not as it resolves.
    EXPECT_TRUE(logged.contains("Script not loaded: ../secret.js"));
    EXPECT_TRUE(logged.contains("Script not loaded: file:///etc/passwd"));
    EXPECT_TRUE(logged.contains("Script not loaded: link/secret.js"));
    // Refused scripts raise no script error on the page; loading simply skips them.
    EXPECT_FALSE(logged.contains("JavaScript error"));
}

}  // namespace
}  // namespace platform
