// The message tabs: the e-mail screen against a real SMTP server, the form-post screen
// against the loopback HTTP server, and what the reader sees around a send.
#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/device/location_manager.h"
#include "platform/foundation/strings.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/describe.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/toolbar.h"
#include "src/app/screens/message/email_view_controller.h"
#include "src/app/screens/message/send_message_view_controller.h"
#include "src/app/screens/message/smtp_sender_view_controller.h"
#include "src/app/services/location.h"
#include "src/share/smtp/base64_additions.h"
#include "tests/src/app/screens/screen_test.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/smtp_peer.h"

namespace screen_test {
namespace {

// Builds one module of the configuration: type "message", with the settings dictionary nested
// under its own "fields" key. For the e-mail method, `url` is the recipient address. For the post
// method, it is the address the form goes to.
Value messageModule(const char* name, Value settings, const std::string& url) {
    return Value::dictionary({{"fields", Value::dictionary({{"name", name},
                                                            {"type", "message"},
                                                            {"url", url},
                                                            {"settings", Value::dictionary({{"fields", settings}})}})}});
}

// Points the mail method at the local SMTP peer on `port`. The failing-send test swaps the
// password for "wrong" and expects the peer to refuse the login, so the default is the one the
// peer takes.
Value emailSettings(int port, const char* password = "s3cret") {
    return Value::dictionary({{"method", "email"},
                              {"server", "127.0.0.1"},
                              {"port", port},
                              {"username", "newsdesk"},
                              {"password", password}});
}

// Every message test runs with a fixed device location, so the location lines that the screens
// append to each message can be compared as fixed text.
class MessageScreens : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The host value is "lat,lng". The screens print each part with six decimals, so 52.5163
        // reaches the message as "lat: 52.516300" in mail and "lat=52.516300" in a post.
        platform::Settings::setHostValue(platform::kLocationSetting.name, "52.516300,13.377700");
    }
    void TearDown() override {
        // Removed before the base tear-down so that no later test starts with a known location;
        // AnUnknownLocationSendsZeros also removes it itself, before launching.
        platform::Settings::removeHostValue(platform::kLocationSetting.name);
        ScreenTest::TearDown();
    }

    void launchWith(platform::Array modules) {
        Value plist = configuration(std::move(modules));
        // The application's pk and display name are what expectedText and the post bodies expect
        // as "Application ID: 1001" and "Application Name:Varnex Daily".
        plist.set("application", Value::dictionary({{"pk", 1001}, {"display_name", "Varnex Daily"}}));
        LaunchServices services;
        // The location service has to run for the screens to read the pinned location at send
        // time.
        services.startLocationService = [] { Location::sharedInstance()->start(); };
        launch(plist, services);
    }
    template <class Screen>
    std::shared_ptr<Screen> screenAt(std::size_t tab) {
        // Selecting the tab and settling lets the tab's navigation controller show its screen. The
        // cast yields null when the top screen is of another type, which each test then stops on
        // with ASSERT_TRUE.
        tabs()->setSelectedIndex(tab);
        settle();
        return std::dynamic_pointer_cast<Screen>(navigationAt(tab)->topViewController());
    }
    // The Submit button of the screen's bar, pressed as the reader would.
    static void pressSubmit(MessageViewController& screen) {
        // The right bar item carries a two-item toolbar, and Submit is its second item. A failed
        // ASSERT here leaves only this helper, so the caller goes on.
        auto toolbar = std::dynamic_pointer_cast<platform::Toolbar>(screen.navigationItem()->rightBarButtonItem()->customView());
        ASSERT_TRUE(toolbar);
        ASSERT_EQ(toolbar->items().size(), 2u);
        EXPECT_EQ(toolbar->items()[1]->title(), "Submit");
        toolbar->items()[1]->sendAction();
    }
    // The reader picks a photo in the library and crops it to `edited`.
    static void pickPhoto(MessageViewController& screen, const std::shared_ptr<platform::Image>& edited) {
        // The left bar button opens the picker as a modal of the screen's navigation controller.
        // The picker is handed an uncropped copy built from the same CGImage and the cropped
        // `edited` image, and it must close itself once the picture is chosen.
        screen.navigationItem()->leftBarButtonItem()->sendAction();
        auto picker = screen.imagePicker();
        ASSERT_EQ(screen.navigationController()->modalViewController(), picker);
        EXPECT_TRUE(picker->allowsEditing());
        EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::PhotoLibrary);
        picker->pickImage(platform::Image::imageWithCGImage(edited->CGImage()), edited);
        EXPECT_EQ(screen.navigationController()->modalViewController(), nullptr);
    }
    // Types `text`, presses Submit and waits for the result's alert.
    std::shared_ptr<platform::AlertView> submitText(MessageViewController& screen, const std::string& text) {
        screen.textView()->typeText(text);
        pressSubmit(screen);
        // Returns null when no alert shows within the wait, so callers can ASSERT on the result.
        if (!waitForAlert()) return nullptr;
        return platform::AlertView::visibleAlertViews().back();
    }
    bool waitForAlert() {
        // Spins the main run loop until any alert is visible, giving up after the limit of 20 that
        // is passed to runUntil.
        return platform::RunLoop::main().runUntil([] { return !platform::AlertView::visibleAlertViews().empty(); }, 20);
    }
    static std::shared_ptr<platform::Image> photo() {
        // A 24 by 16 gradient: x*10 peaks at 230 and y*15 at 225, so each channel fits in a byte.
        auto bitmap = platform::Bitmap::create(24, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) bitmap->setPixel(x, y, {std::uint8_t(x * 10), std::uint8_t(y * 15), 90, 255});
        return platform::Image::imageWithCGImage(bitmap);
    }
    std::string expectedText(const std::string& typed) {
        // The typed text plus the device lines that the e-mail screen appends. The compass reads
        // -1.000000 while a location is known; with no location the post test sees 0.000000
        // instead.
        return typed + "\nDevice ID:" + platform::Device::currentDevice()->uniqueIdentifier() +
               "\nApplication Name:Varnex Daily\nApplication ID: 1001\nlat: 52.516300 \nlng: 13.377700 \ncompass:-1.000000";
    }
};

// The SMTP peer hands back CRLF line ends; converting them to LF lets the expectations be written
// with "\n".
std::string withLF(const std::string& text) { return platform::replaceOccurrences(text, "\r\n", "\n"); }

// Both sends go through the same screen and the same peer, so the peer's message count grows;
// waitForMessage is asked for the first message, then the second.
TEST_F(MessageScreens, TheEmailScreenSendsTextAndPhotoThroughTheRelay) {
    testsupport::SMTPPeer peer;
    ASSERT_GT(peer.port(), 0) << peer.startError();
    launchWith({feedModule("News"), messageModule("Contact", emailSettings(peer.port()), "tips@example.com")});
    auto screen = screenAt<EmailViewController>(1);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->textView()->isFirstResponder());
    // The location image shows because the fixture made the location known.
    EXPECT_FALSE(screen->locationImageView()->isHidden());

    for (bool withPhoto : {false, true}) {
        SCOPED_TRACE(withPhoto);
        auto picture = photo();
        if (withPhoto) pickPhoto(*screen, picture);
        EXPECT_EQ(screen->paperClipImageView()->isHidden(), !withPhoto);
        // The photo case carries a line holding a single ".", which would end an SMTP DATA section
        // unless the sender escapes it. The body comparison below needs the line back intact. The
        // other case checks that non-ASCII text goes through as 8-bit UTF-8.
        std::string typed = withPhoto ? "See the picture.\n.\nBye" : "A tip, grüße";
        screen->textView()->typeText(typed);
        pressSubmit(*screen);
        ASSERT_TRUE(screen->sendingMessageView());
        EXPECT_FALSE(screen->sendingMessageView()->isHidden());
        platform::Point centre = screen->view()->center();
        // A 150 by 150 overlay whose bottom edge sits on the view's centre: a centre of (160, 240)
        // gives (85, 90, 150, 150).
        EXPECT_EQ(screen->sendingMessageView()->frame(), platform::Rect(centre.x - 75, centre.y - 150, 150, 150));
        ASSERT_TRUE(waitForAlert());

        auto alert = platform::AlertView::visibleAlertViews().back();
        EXPECT_EQ(alert->title(), "send message");
        EXPECT_EQ(alert->message(), "message was successfully sent");
        // Text is cleared only on success; AFailedSendKeepsTheTextAndSaysWhy checks the opposite
        // case.
        EXPECT_EQ(screen->textView()->text(), "") << "the text goes after a success";
        EXPECT_TRUE(screen->textView()->isFirstResponder()) << "and the keyboard stays";
        EXPECT_TRUE(screen->sendingMessageView()->isHidden());
        alert->clickButtonWithTitle("OK");

        auto mail = peer.waitForMessage(withPhoto ? 2 : 1);
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->recipients, std::vector<std::string>{"tips@example.com"});
        EXPECT_EQ(mail->login, "newsdesk");
        std::string data = withLF(mail->data);
        // The header block ends with a blank line before the first separator. Skipping the two
        // newlines makes `body` start at that separator, so the headers are left out of the
        // comparison.
        std::string body = data.substr(data.find("\n\n--SKPSMTPMessage--Separator--Delimiter\n") + 2);
        std::string expected = "--SKPSMTPMessage--Separator--Delimiter\n"
                               "Content-Type: text/plain; charset=UTF-8\n"
                               "Content-Transfer-Encoding: 8bit\n\n" +
                               expectedText(typed) +
                               "\n--SKPSMTPMessage--Separator--Delimiter\n";
        if (withPhoto) {
            // The expected attachment re-encodes the same picture at quality 1.0 and wraps it in
            // base64. This holds only if the encoding gives the same bytes each time.
            auto jpeg = platform::ImageJPEGRepresentation(*picture, 1.0);
            ASSERT_TRUE(jpeg);
            expected += "Content-Disposition: attachment;\n\tfilename=\"selected_picture.jpg\"\n"
                        "Content-Type: image/jpeg;\n\tx-unix-mode=0644;\n\tname=\"selected_picture.jpg\"\n"
                        "Content-Transfer-Encoding: base64\n\n" +
                        withLF(encodeWrappedBase64ForData(*jpeg)) + "\n--SKPSMTPMessage--Separator--Delimiter\n";
        }
        // The closing separator is followed by one more line end.
        EXPECT_EQ(body, expected + "\n");
        EXPECT_EQ(mail->textCharset, "utf-8");
        // `text` is the plain part as the peer decodes it, in the charset it reports.
        EXPECT_EQ(withLF(mail->text), expectedText(typed)) << "as a mail reader shows it";
        EXPECT_NE(data.find("\nSubject:Corvalo Message\n"), std::string::npos);
        EXPECT_NE(data.find("\nFrom:newsdesk\n"), std::string::npos);
    }
    // A successful send clears the text but leaves the picked photo attached.
    EXPECT_TRUE(screen->selectedImage()) << "the photo stays selected";
}

TEST_F(MessageScreens, ThePhotoIsEncodedInTheBackgroundAndTheSendWaitsForIt) {
    testsupport::SMTPPeer peer;
    ASSERT_GT(peer.port(), 0) << peer.startError();
    launchWith({messageModule("Contact", emailSettings(peer.port()), "tips@example.com")});
    auto screen = screenAt<EmailViewController>(0);
    ASSERT_TRUE(screen);
    pickPhoto(*screen, photo());
    screen->textView()->typeText("Typed before Submit");
    auto& encoding = MessageViewController::photoEncodingQueue();
    // Holding the shared encoding queue keeps the send stuck between Submit and the photo being
    // ready, so the test can act inside that window.
    encoding.setSuspended(true);
    // The queue is shared by every screen. This guard resumes it even when an ASSERT ends the test
    // early, so later tests are not left waiting on a stopped queue.
    struct ResumeOnExit {
        platform::OperationQueue& queue;
        ~ResumeOnExit() { queue.setSuspended(false); }
    } resume{encoding};
    pressSubmit(*screen);
    // The mail must carry the text read when Submit was pressed, so a change made while encoding
    // must not reach it.
    screen->textView()->setText("Typed after Submit");
    settle();
    EXPECT_TRUE(screen->isSending());
    EXPECT_FALSE(screen->sendingMessageView()->isHidden());
    EXPECT_FALSE(screen->message()) << "nothing is sent before the photo is ready";
    // Exactly one encoding job is queued, and a second Submit while sending must not add another.
    EXPECT_EQ(encoding.operationCount(), 1u);
    pressSubmit(*screen);
    EXPECT_EQ(encoding.operationCount(), 1u) << "a second Submit meanwhile does nothing";
    encoding.setSuspended(false);
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(platform::AlertView::visibleAlertViews().back()->title(), "send message");
    auto mail = peer.waitForMessage(1);
    ASSERT_TRUE(mail);
    // `data` is raw here, hence the CRLF.
    EXPECT_NE(mail->data.find("Typed before Submit\r\n"), std::string::npos) << "the text of the moment Submit was pressed";
    EXPECT_NE(mail->data.find("Content-Transfer-Encoding: base64"), std::string::npos);
    EXPECT_EQ(peer.messageCount(), 1);
}

TEST_F(MessageScreens, AFailedSendKeepsTheTextAndSaysWhy) {
    testsupport::SMTPPeer peer;
    ASSERT_GT(peer.port(), 0) << peer.startError();
    // Only the password differs from the working settings, so the peer refuses the login.
    launchWith({messageModule("Contact", emailSettings(peer.port(), "wrong"), "tips@example.com")});
    auto screen = screenAt<EmailViewController>(0);
    ASSERT_TRUE(screen);
    auto alert = submitText(*screen, "Keep me");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "send message error");
    // The alert shows the server's refusal as its message.
    EXPECT_EQ(alert->message(), "Invalid username or password.");
    EXPECT_EQ(screen->textView()->text(), "Keep me");
    EXPECT_TRUE(screen->sendingMessageView()->isHidden());
    // message() is checked to be empty once the failed send is over.
    EXPECT_FALSE(screen->message()) << "the screen let the message go";
    EXPECT_EQ(peer.messageCount(), 0);
}

TEST_F(MessageScreens, IncompleteMailSettingsFailInsteadOfSending) {
    // Port 1 is never reached: dropping the username makes the screen fail before connecting.
    Value settings = emailSettings(1);
    settings.remove("username");
    launchWith({messageModule("Contact", settings, "tips@example.com")});
    auto screen = screenAt<EmailViewController>(0);
    ASSERT_TRUE(screen);
    pressSubmit(*screen);
    // Checked straight after Submit with no wait, so the error alert has to appear synchronously.
    ASSERT_FALSE(platform::AlertView::visibleAlertViews().empty());
    EXPECT_EQ(platform::AlertView::visibleAlertViews().back()->title(), "send message error");
    EXPECT_FALSE(screen->isSending());
}

TEST(SMTPSenderScreen, TurnsToPortraitOnly) {
    SMTPSenderViewController screen;
    EXPECT_TRUE(screen.shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
    for (auto other : {platform::InterfaceOrientation::PortraitUpsideDown, platform::InterfaceOrientation::LandscapeLeft,
                       platform::InterfaceOrientation::LandscapeRight})
        EXPECT_FALSE(screen.shouldAutorotateToInterfaceOrientation(other));
}

// Adds a loopback HTTP server that lives as a member for the whole test. Both post routes answer
// 200 "thanks" unless a test routes them again.
class FormPostScreens : public MessageScreens {
protected:
    void SetUp() override {
        MessageScreens::SetUp();
        server.route("/tips", testsupport::HTTPServerResponse::text(200, "thanks"));
        server.route("/letters", testsupport::HTTPServerResponse::text(200, "thanks"));
    }
    static Value postSettings() { return Value::dictionary({{"method", "post"}}); }
    static std::string field(const std::string& name, const std::string& value) {
        // One multipart part as its header and value with CRLF ends, for checking the order of the
        // fields in a photo post.
        return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    testsupport::LoopbackHTTPServer server;
};

TEST_F(FormPostScreens, SubmitPostsTheFormToTheModulesOwnAddressEvenAfterTheTabsMoved) {
    launchWith({messageModule("Tips", postSettings(), server.url("/tips")),
                messageModule("Letters", postSettings(), server.url("/letters"))});
    // The reader moves "Letters" first: the selected tab's index no longer matches the modules.
    auto order = tabs()->viewControllers();
    // After the swap, tab 1 holds "Tips", although "Tips" is the first module; the screen must
    // still post to /tips.
    std::swap(order[0], order[1]);
    ASSERT_TRUE(tabs()->customizeViewControllers(order));
    auto tips = screenAt<SendMessageViewController>(1);
    ASSERT_TRUE(tips);
    EXPECT_EQ(tips->url(), server.url("/tips"));

    for (bool withPhoto : {false, true}) {
        SCOPED_TRACE(withPhoto);
        if (withPhoto) pickPhoto(*tips, photo());
        tips->textView()->typeText("Pothole on Main St.");
        pressSubmit(*tips);
        ASSERT_TRUE(waitForAlert());
        EXPECT_EQ(platform::AlertView::visibleAlertViews().back()->title(), "send message");
        platform::AlertView::visibleAlertViews().back()->clickButtonAtIndex(0);
        // Requests add up across both passes, so the second pass waits for the second request.
        ASSERT_TRUE(server.waitForRequests(withPhoto ? 2 : 1));
        auto request = server.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/tips");
        const std::string& body = request.body;
        std::string deviceID = platform::Device::currentDevice()->uniqueIdentifier();
        if (!withPhoto) {
            // Text fields only: the form goes URL-encoded, in the order the screen sets them.
            EXPECT_EQ(body, "device_id=" + deviceID +
                                "&application_name=Varnex%20Daily&application_id=1001&lat=52.516300&lng=13.377700"
                                "&compass=-1.000000&message=Pothole%20on%20Main%20St.");
            continue;
        }
        std::string fields[] = {field("device_id", deviceID),
                                field("application_name", "Varnex Daily"), field("application_id", "1001"),
                                field("lat", "52.516300"), field("lng", "13.377700"), field("compass", "-1.000000"),
                                field("message", "Pothole on Main St.")};
        // `at` moves to each field's match, so each search starts at the previous field and the
        // fields must come in this order. A missing field leaves `at` where it was, so the later
        // fields are still checked.
        std::size_t at = 0;
        for (const auto& f : fields) {
            std::size_t found = body.find(f, at);
            EXPECT_NE(found, std::string::npos) << f;
            at = found == std::string::npos ? at : found;
        }
        // The photo part must follow the text fields.
        EXPECT_NE(body.find("name=\"photo\"; filename=\"selected_picture.jpg\"\r\nContent-Type: image/jpeg\r\n", at),
                  std::string::npos);
    }
}

TEST_F(FormPostScreens, AnUnknownLocationSendsZeros) {
    // Removed before launch, so no location is known when the screen sends.
    platform::Settings::removeHostValue(platform::kLocationSetting.name);
    launchWith({messageModule("Tips", postSettings(), server.url("/tips"))});
    auto screen = screenAt<SendMessageViewController>(0);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(Location::sharedInstance()->lastKnownLocation());
    pressSubmit(*screen);
    ASSERT_TRUE(waitForAlert());
    ASSERT_TRUE(server.waitForRequests(1));
    // With no location, the latitude, longitude and compass all go as zeros, where a known
    // location gives -1.000000 for the compass.
    EXPECT_NE(server.requests().back().body.find("&lat=0.000000&lng=0.000000&compass=0.000000&"), std::string::npos)
        << server.requests().back().body;
}

TEST_F(FormPostScreens, ASubmitWhileSendingDoesNothing) {
    server.route("/tips", [](const testsupport::HTTPServerRequest&) {
        auto response = testsupport::HTTPServerResponse::text(200, "thanks");
        // The route's answer is held until releaseStalls, keeping the first post in flight.
        response.stallAfter = 0;
        return response;
    });
    launchWith({messageModule("Tips", postSettings(), server.url("/tips"))});
    auto screen = screenAt<SendMessageViewController>(0);
    ASSERT_TRUE(screen);
    screen->textView()->typeText("Once");
    pressSubmit(*screen);
    auto overlay = screen->sendingMessageView();
    // Waits until the first post has reached the server, so the second Submit lands while it is
    // still sending.
    ASSERT_TRUE(server.waitForRequests(1));
    pressSubmit(*screen);
    EXPECT_EQ(screen->sendingMessageView(), overlay) << "no second overlay";
    settle();
    // A settle after the second Submit still shows one request, so that press posted nothing.
    EXPECT_EQ(server.requestCount(), 1u);
    server.releaseStalls();
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(platform::AlertView::visibleAlertViews().back()->title(), "send message");
    EXPECT_TRUE(overlay->isHidden());
}

TEST_F(FormPostScreens, APostTheServerRefusesFailsWithItsStatusAndKeepsTheText) {
    // Each status re-routes /tips and launches again. 200 comes last and shows the same path
    // succeeding; the failing statuses must appear in the alert's text.
    for (int status : {404, 500, 200}) {
        SCOPED_TRACE(status);
        server.route("/tips", testsupport::HTTPServerResponse::text(status, "answer"));
        launchWith({messageModule("Tips", postSettings(), server.url("/tips"))});
        auto screen = screenAt<SendMessageViewController>(0);
        ASSERT_TRUE(screen);
        auto alert = submitText(*screen, "Keep me");
        ASSERT_TRUE(alert);
        EXPECT_TRUE(screen->sendingMessageView()->isHidden());
        if (status == 200) {
            EXPECT_EQ(alert->title(), "send message");
            EXPECT_EQ(alert->message(), "message was successfully sent");
            EXPECT_EQ(screen->textView()->text(), "");
        } else {
            EXPECT_EQ(alert->title(), "send message error");
            EXPECT_NE(alert->message().find(std::to_string(status)), std::string::npos) << alert->message();
            EXPECT_EQ(screen->textView()->text(), "Keep me");
        }
        // The alert is dismissed because submitText waits for any visible alert, and a leftover
        // one would end the next pass's wait at once.
        alert->clickButtonAtIndex(0);
    }
}

TEST_F(FormPostScreens, AFailedPostKeepsTheTextAndSaysWhy) {
    int closedPort;
    {
        // The server is gone when the block ends, so the post goes to a port that had a listener a
        // moment ago and has none now.
        testsupport::LoopbackTCPServer gone([](testsupport::ServerConnection&) {});
        closedPort = gone.port();
    }
    launchWith({messageModule("Tips", postSettings(), "http://127.0.0.1:" + std::to_string(closedPort) + "/tips")});
    auto screen = screenAt<SendMessageViewController>(0);
    ASSERT_TRUE(screen);
    auto alert = submitText(*screen, "Keep me");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "send message error");
    // The connection error supplies the text, so only a non-empty message is required.
    EXPECT_FALSE(alert->message().empty());
    EXPECT_EQ(screen->textView()->text(), "Keep me");
    EXPECT_TRUE(screen->sendingMessageView()->isHidden());
}

}  // namespace
}  // namespace screen_test
