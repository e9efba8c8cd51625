/*
 * Tests the mail sheet: its static canSendMail flag, what its view shows of the subject,
 * recipients, body and attachments, and how each finished result reaches its delegate. Presenter
 * is the delegate; it records each result and error as text and dismisses the sheet. Stage builds
 * a visible window that holds that screen and a fresh sheet whose delegate is the screen. Tests
 * present the sheet and inspect the window through describe(). They then finish the sheet directly
 * or through its bar buttons, and check what Presenter recorded and that the sheet has left the
 * screen.
 */
#include "platform/ui/mail_compose_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/describe.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

// A screen that presents the sheet and, as on the phone, dismisses it when it finishes.
class Presenter : public ViewController, public MailComposeViewControllerDelegate {
public:
    // Records the error as "domain code", or "none" when there is none, then dismisses. Afterwards
    // the screen has no modal sheet and can present the sheet again.
    void mailComposeControllerDidFinishWithResultError(MailComposeViewController& sheet, MailComposeResult result,
                                                       const Error* error) override {
        results.push_back(result);
        errors.push_back(error ? error->domain + " " + std::to_string(error->code) : "none");
        dismissModalViewControllerAnimated(true);
    }
    std::vector<MailComposeResult> results;
    std::vector<std::string> errors;
};

// A window showing a presenting screen, and a sheet it will present.
struct Stage {
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Presenter> screen = std::make_shared<Presenter>();
    std::shared_ptr<MailComposeViewController> sheet = std::make_shared<MailComposeViewController>();
    Stage() {
        window->addSubview(screen->view());
        window->makeKeyAndVisible();
        // The screen is both the one that presents the sheet and the sheet's delegate.
        sheet->setMailComposeDelegate(screen);
    }
};

using MailComposerTest = UITest;

TEST_F(MailComposerTest, CanSendMailIsSettableAndARelaunchRestoresIt) {
    // canSendMail starts true in a fresh launch. The false set next lasts only until
    // testing::relaunch().
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    MailComposeViewController::setCanSendMail(false);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    testing::relaunch();
    EXPECT_TRUE(MailComposeViewController::canSendMail());
}

TEST_F(MailComposerTest, TheSheetShowsWhatItHoldsAndTellsItsDelegateTheResult) {
    Stage stage;
    auto& [window, screen, sheet] = stage;
    sheet->setSubject("Story");
    sheet->setToRecipients({"ann@example.com"});
    sheet->setCcRecipients({"bob@example.com", "cy@example.com"});
    sheet->setBccRecipients({"dee@example.com"});
    sheet->setMessageBodyIsHTML("I thought <a href=\"http://example.com/\">this</a>", true);
    // Three bytes of data. The description shows the file name, MIME type and byte count.
    sheet->addAttachmentDataMimeTypeFileName(Data(3, 0x41), "image/png", "photo.png");
    screen->presentModalViewControllerAnimated(sheet, true);
    EXPECT_EQ(screen->modalViewController(), sheet);
    // Looks for the sheet's view in the window's description. Quotes in the HTML body come out
    // escaped, and a failure prints the whole tree.
    EXPECT_NE(describe(window).find(
                  "MailComposeView (0, 20, 320, 460) to=[\"ann@example.com\"] cc=[\"bob@example.com\", \"cy@example.com\"] "
                  "bcc=[\"dee@example.com\"] subject=\"Story\" html=\"I thought <a href=\\\"http://example.com/\\\">this</a>\" "
                  "attachments=[\"photo.png (image/png, 3 bytes)\"]"),
              std::string::npos)
        << describe(window);
    ASSERT_EQ(sheet->attachments().size(), 1u);
    EXPECT_EQ(sheet->attachments()[0].data, Data(3, 0x41));

    // Finishing tells the delegate, which dismisses the sheet: the screen then has no modal
    // controller and the window no MailComposeView, while the sheet keeps its result.
    sheet->finishWithResult(MailComposeResult::Sent);
    EXPECT_EQ(screen->modalViewController(), nullptr);
    EXPECT_EQ(describe(window).find("MailComposeView"), std::string::npos);
    EXPECT_EQ(sheet->result(), MailComposeResult::Sent);

    // Every result reaches the delegate; only a failure carries an error.
    for (auto r : {MailComposeResult::Cancelled, MailComposeResult::Saved, MailComposeResult::Failed}) {
        // The sheet is presented again on each pass because the delegate dismissed it on the
        // previous result.
        screen->presentModalViewControllerAnimated(sheet, false);
        sheet->finishWithResult(r);
    }
    // This failure arrives while the sheet is not presented and still reaches the delegate. The
    // expectations show the bare Failed above arriving with an error of code 1 in the domain, and
    // this one arriving as given, with code 0.
    sheet->finishWithResult(MailComposeResult::Failed, Error(kMailComposeErrorDomain, kMailComposeErrorCodeSaveFailed));
    EXPECT_EQ(screen->results, (std::vector<MailComposeResult>{MailComposeResult::Sent, MailComposeResult::Cancelled,
                                                               MailComposeResult::Saved, MailComposeResult::Failed,
                                                               MailComposeResult::Failed}));
    EXPECT_EQ(screen->errors, (std::vector<std::string>{"none", "none", "none", "MFMailComposeErrorDomain 1",
                                                        "MFMailComposeErrorDomain 0"}));
}

TEST_F(MailComposerTest, TheSheetsOwnBarCancelsOrSendsIt) {
    struct Case {
        bool left;
        MailComposeResult result;
    };
    // Each case builds its own Stage, so results holds only that case's single result.
    for (auto [left, result] : {Case{true, MailComposeResult::Cancelled}, Case{false, MailComposeResult::Sent}}) {
        Stage stage;
        auto& [window, screen, sheet] = stage;
        screen->presentModalViewControllerAnimated(sheet, false);
        // The subject is set after presenting, and the bar's title follows it.
        sheet->setSubject("Story");
        EXPECT_NE(describe(window).find("NavigationBar (0, 0, 320, 44) title=\"Story\" left=\"Cancel\" right=\"Send\""),
                  std::string::npos)
            << describe(window);
        std::shared_ptr<NavigationBar> bar;
        // The bar is found by type among the sheet view's direct subviews; if several matched, the
        // last would be used.
        for (const auto& sub : sheet->view()->subviews())
            if (auto found = std::dynamic_pointer_cast<NavigationBar>(sub)) bar = found;
        ASSERT_TRUE(bar && bar->topItem());
        (left ? bar->topItem()->leftBarButtonItem() : bar->topItem()->rightBarButtonItem())->sendAction();
        EXPECT_EQ(screen->results, std::vector<MailComposeResult>{result});
        EXPECT_EQ(screen->modalViewController(), nullptr);
    }
}

TEST_F(MailComposerTest, APlainBodyIsShownAsSuch) {
    // The sheet has no window and no delegate.
    auto sheet = std::make_shared<MailComposeViewController>();
    sheet->setMessageBodyIsHTML("plain", false);
    EXPECT_FALSE(sheet->isMessageBodyHTML());
    // A body that is not HTML is shown as body= rather than html=, after the empty subject.
    EXPECT_NE(describeView(sheet->view()).find("subject=\"\" body=\"plain\""), std::string::npos);
    sheet->finishWithResult(MailComposeResult::Cancelled);  // no delegate: nothing to tell
}

}  // namespace
}  // namespace platform
