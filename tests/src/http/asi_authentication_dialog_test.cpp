// The login sheet: one at a time, answering every waiting request for the same server and
// realm, the next request's sheet after the first has gone, and what the sheet shows.
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/window.h"
#include "src/http/asi_authentication_dialog.h"
#include "tests/src/http/asi_auth_test_support.h"
#include "tests/support/net/loopback_proxy.h"

using asitest::basicProtected;
using asitest::RecordingDelegate;
using testsupport::LoopbackHTTPServer;

namespace {

// The fixture makes a key, visible window before any sheet is shown. The routes /a and /a2 share a
// user and the "Feeds" realm, so one answer serves both; /b wants another user under "Drafts".
class ASIAuthenticationDialogTest : public asitest::ASITest {
protected:
    ASIAuthenticationDialogTest() {
        window = std::make_shared<platform::Window>();
        window->makeKeyAndVisible();
        server.route("/a", basicProtected("reader", "secret", "Feeds"));
        server.route("/a2", basicProtected("reader", "secret", "Feeds"));
        server.route("/b", basicProtected("writer", "other", "Drafts"));
    }

    struct Started {
        std::shared_ptr<ASIHTTPRequest> request;
        std::shared_ptr<RecordingDelegate> delegate;
    };
    // Each request gets its own recording delegate and has shouldPresentAuthenticationDialog
    // turned on, so a 401 from a protected route brings up the shared sheet.
    Started start(const std::string& path) {
        Started s{ASIHTTPRequest::requestWithURL(asitest::url(server.url(path))), std::make_shared<RecordingDelegate>()};
        s.request->setDelegate(s.delegate);
        s.request->setShouldPresentAuthenticationDialog(true);
        s.request->startAsynchronous();
        return s;
    }
    // Runs the main run loop until the condition holds or the limit of 30 passes, and returns
    // false on timeout, so an ASSERT fails instead of hanging.
    bool waitFor(const std::function<bool()>& condition) {
        return platform::RunLoop::main().runUntil(condition, 30);
    }
    // The single shared sheet, or null when no sheet is showing; the tests use the null to tell
    // that a sheet has gone.
    static std::shared_ptr<ASIAuthenticationDialog> dialog() { return ASIAuthenticationDialog::sharedDialog(); }
    // Fills both fields and presses the right bar button, the way a user would log in.
    static void answer(const std::string& user, const std::string& password) {
        dialog()->usernameField()->typeText(user);
        dialog()->passwordField()->typeText(password);
        dialog()->navigationBar()->topItem()->rightBarButtonItem()->sendAction();  // "Login"
    }

    std::shared_ptr<platform::Window> window;
    LoopbackHTTPServer server;
};

TEST_F(ASIAuthenticationDialogTest, OneSheetAnswersEveryRequestForTheSameServerAndRealm) {
    auto first = start("/a");
    ASSERT_TRUE(waitFor([] { return dialog() != nullptr; }));
    auto second = start("/a2");
    // While the first sheet is up, the second request for the same server and realm is queued
    // rather than given a sheet of its own, so the list holds exactly one request.
    ASSERT_TRUE(waitFor([] { return ASIAuthenticationDialog::requestsNeedingAuthentication().size() == 1; }));
    EXPECT_EQ(dialog()->request(), first.request);
    // The title shows the server's host, and the user field takes first responder so typing can
    // start at once.
    EXPECT_EQ(dialog()->navigationBar()->topItem()->title(), "127.0.0.1");
    EXPECT_EQ(dialog()->navigationBar()->topItem()->rightBarButtonItem()->title(), "Login");
    EXPECT_TRUE(dialog()->usernameField()->isFirstResponder());

    // Login closes the sheet at once and empties the waiting list, because the queued request for
    // the same server and realm takes the same credentials.
    answer("reader", "secret");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(ASIAuthenticationDialog::requestsNeedingAuthentication().empty());
    // Both requests retry with the entered credentials, and the server's "welcome" shows that each
    // one passed the Basic check.
    ASSERT_TRUE(waitFor([&] { return first.delegate->done() && second.delegate->done(); }));
    EXPECT_TRUE(first.delegate->finished()) << first.delegate->error.description();
    EXPECT_TRUE(second.delegate->finished()) << second.delegate->error.description();
    EXPECT_EQ(first.request->responseString(), "welcome");
    EXPECT_EQ(second.request->responseString(), "welcome");
}

TEST_F(ASIAuthenticationDialogTest, ARequestForAnotherRealmWaitsForItsOwnSheet) {
    auto feeds = start("/a");
    ASSERT_TRUE(waitFor([] { return dialog() != nullptr; }));
    auto drafts = start("/b");
    ASSERT_TRUE(waitFor([] { return ASIAuthenticationDialog::requestsNeedingAuthentication().size() == 1; }));

    // The waiting /b request is for another realm, so the Feeds credentials do not go to it;
    // instead its own sheet replaces the first as soon as that one closes.
    answer("reader", "secret");
    // The first sheet has gone; the waiting request has its own now.
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->request(), drafts.request);
    EXPECT_TRUE(ASIAuthenticationDialog::requestsNeedingAuthentication().empty());
    ASSERT_TRUE(waitFor([&] { return feeds.delegate->done(); }));
    EXPECT_TRUE(feeds.delegate->finished());
    // The Drafts request stays pending until its own sheet is answered.
    EXPECT_FALSE(drafts.delegate->done());

    // Section 0's header shows the realm of the request that owns the sheet, here "Drafts".
    EXPECT_EQ(dialog()->tableViewTitleForHeaderInSection(*dialog()->tableView(), 0), "Drafts");
    answer("writer", "other");
    ASSERT_TRUE(waitFor([&] { return drafts.delegate->done(); }));
    EXPECT_TRUE(drafts.delegate->finished()) << drafts.delegate->error.description();
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(ASIAuthenticationDialogTest, CancelFailsEveryMatchingRequest) {
    auto first = start("/a");
    ASSERT_TRUE(waitFor([] { return dialog() != nullptr; }));
    auto second = start("/a2");
    ASSERT_TRUE(waitFor([] { return ASIAuthenticationDialog::requestsNeedingAuthentication().size() == 1; }));
    // Cancel, the left bar button, fails both the shown request and the queued one that matched
    // it.
    dialog()->navigationBar()->topItem()->leftBarButtonItem()->sendAction();  // Cancel
    ASSERT_TRUE(waitFor([&] { return first.delegate->done() && second.delegate->done(); }));
    EXPECT_EQ(first.delegate->error.code, asi_error::kAuthentication);
    EXPECT_EQ(second.delegate->error.code, asi_error::kAuthentication);
    EXPECT_EQ(dialog(), nullptr);
}

// What the sheet shows, for requests that are not running (their answers go nowhere).
TEST_F(ASIAuthenticationDialogTest, FieldsAndTheFooterFollowTheScheme) {
    // The scheme decides the layout: NTLM adds a second section for the domain, and the footer
    // sits under the last section. Basic over plain http warns that the password is sent in the
    // clear, while https, Digest and NTLM say it is sent securely.
    struct Case {
        const char* url;
        const char* scheme;
        long sections;
        const char* footer;
    };
    // These requests are never started, so nothing connects to the address; it only supplies the
    // http or https scheme that the footer depends on.
    for (Case c : {Case{"http://127.0.0.1:9/x", "Basic", 1, "Password will be sent in the clear."},
                   Case{"https://127.0.0.1:9/x", "Basic", 1, "Password will be sent securely."},
                   Case{"http://127.0.0.1:9/x", "Digest", 1, "Password will be sent securely."},
                   Case{"http://127.0.0.1:9/x", "NTLM", 2, "Password will be sent securely."}}) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(c.url));
        request->setAuthenticationScheme(c.scheme);
        request->setAuthenticationRealm(std::string("Intranet"));
        // Presenting directly, with no network involved, shows the sheet for this request so that
        // its layout can be checked.
        ASIAuthenticationDialog::presentAuthenticationDialogForRequest(request);
        auto d = dialog();
        ASSERT_NE(d, nullptr);
        auto& table = *d->tableView();
        EXPECT_EQ(table.numberOfSections(), c.sections) << c.scheme;
        EXPECT_EQ(d->tableViewTitleForHeaderInSection(table, 0), "Intranet");
        // The footer is read from the last section: for NTLM, with 2 sections, that is section 1;
        // for the others it is section 0.
        EXPECT_EQ(d->tableViewTitleForFooterInSection(table, c.sections - 1), c.footer) << c.url << c.scheme;
        EXPECT_EQ(d->usernameField()->placeholder(), "User");
        EXPECT_EQ(d->passwordField()->placeholder(), "Password");
        EXPECT_TRUE(d->passwordField()->isSecureTextEntry());
        EXPECT_EQ(d->domainField() != nullptr, c.sections == 2);

        // Old values are set first, to show that login overwrites the username and password even
        // with empty fields, but changes the domain only when a domain field exists.
        request->setUsername("old");
        request->setDomain("OLD");
        if (auto domain = d->domainField()) domain->typeText("CORP");
        d->loginWithCredentialsFromDialog();  // empty fields give empty credentials
        EXPECT_EQ(request->username(), "");
        EXPECT_EQ(request->password(), "");
        // Only NTLM's sheet had a domain field to type "CORP" into; for the other schemes the
        // earlier "OLD" stays.
        EXPECT_EQ(request->domain(), c.sections == 2 ? "CORP" : "OLD");
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(ASIAuthenticationDialogTest, ThePromptFollowsTheDeviceAndTheTableMakesRoomForTheKeyboard) {
    platform::setDeviceOrientation(platform::DeviceOrientation::Portrait);
    auto request = ASIHTTPRequest::requestWithURL(asitest::url("http://127.0.0.1:9/x"));
    ASIAuthenticationDialog::presentAuthenticationDialogForRequest(request);
    auto d = dialog();
    auto item = d->navigationBar()->topItem();
    EXPECT_EQ(item->prompt(), "Login to this secure server.");
    // Showing the sheet makes the user field first responder, and both the content inset and the
    // scroll indicator inset take the same bottom value to leave room for the keyboard.
    EXPECT_EQ(d->tableView()->contentInset().bottom, 216);  // the keyboard came up for the user field
    EXPECT_EQ(d->tableView()->scrollIndicatorInsets().bottom, 216);

    // The prompt follows orientation changes while the sheet is up: it is cleared in landscape and
    // comes back in portrait.
    platform::setDeviceOrientation(platform::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(item->prompt(), "");
    platform::setDeviceOrientation(platform::DeviceOrientation::Portrait);
    EXPECT_EQ(item->prompt(), "Login to this secure server.");
    // Dismissing clears the shared sheet, so later tests start with none.
    d->dismiss();
    EXPECT_EQ(dialog(), nullptr);
}

// This request never sets shouldPresentAuthenticationDialog, yet the proxy's 407 still brings up a
// sheet, of the proxy type.
TEST_F(ASIAuthenticationDialogTest, AProxySheetSetsTheProxyCredentials) {
    testsupport::LoopbackProxy proxy(testsupport::LoopbackProxy::Options{.requireCredentials = std::make_pair("proxy", "pass")});
    server.route("/open", testsupport::HTTPServerResponse::text(200, "through"));
    auto r = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/open")));
    auto delegate = std::make_shared<RecordingDelegate>();
    r->setDelegate(delegate);
    r->setProxyHost("127.0.0.1");
    r->setProxyPort(proxy.port());
    r->startAsynchronous();
    ASSERT_TRUE(waitFor([] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->type(), ASIAuthenticationDialog::kProxyType);
    // The title shows the proxy's host; it equals the server's only because both listen on
    // loopback.
    EXPECT_EQ(dialog()->navigationBar()->topItem()->title(), "127.0.0.1");  // the proxy host
    EXPECT_EQ(dialog()->navigationBar()->topItem()->prompt(), "Login to this secure proxy server.");
    answer("proxy", "pass");
    ASSERT_TRUE(waitFor([&] { return delegate->done(); }));
    EXPECT_TRUE(delegate->finished()) << delegate->error.description();
    // The sheet's credentials go into the proxy fields and leave the origin username empty.
    EXPECT_EQ(r->proxyUsername(), "proxy");
    EXPECT_EQ(r->username(), "");
}

}  // namespace
