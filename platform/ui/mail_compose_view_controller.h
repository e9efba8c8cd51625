// MailComposeViewController: the system's mail sheet. The application fills it (subject,
// body as HTML or plain text, to/cc/bcc recipients, attachments) and presents it modally;
// the reader then cancels, saves a draft, sends or fails, and the sheet tells its delegate,
// which dismisses it. Nothing is ever sent from here: a test or the host reads what the
// sheet holds and finishes it with the result it wants, through the driver or the sheet's
// own bar (Cancel: cancelled, Send: sent).
//
//   if (platform::MailComposeViewController::canSendMail()) {
//       auto sheet = std::make_shared<platform::MailComposeViewController>();
//       sheet->setMailComposeDelegate(screen);
//       sheet->setSubject(title);
//       sheet->setMessageBodyIsHTML(body, true);
//       screen->presentModalViewControllerAnimated(sheet, true);
//   }
//   ...
//   sheet->finishWithResult(platform::MailComposeResult::Sent);   // the driver
//
// Whether the device can send mail is a process-wide answer (yes unless a test or the host
// says otherwise; a relaunch restores it). The delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform {

class MailComposeViewController;
class NavigationItem;

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

inline constexpr const char* kMailComposeErrorDomain = "MFMailComposeErrorDomain";
inline constexpr long kMailComposeErrorCodeSaveFailed = 0;
inline constexpr long kMailComposeErrorCodeSendFailed = 1;

struct MailAttachment {
    Data data;
    std::string mimeType;
    std::string fileName;
};

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // `error` is set only for MailComposeResult::Failed.
    virtual void mailComposeControllerDidFinishWithResultError(MailComposeViewController& controller,
                                                               MailComposeResult result, const Error* error) {}
};

class MailComposeViewController : public ViewController {
public:
    MailComposeViewController();

    static bool canSendMail();
    static void setCanSendMail(bool canSend);

    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> d) { delegate_ = std::move(d); }

    void setSubject(std::string subject) { subject_ = std::move(subject); refresh(); }
    void setToRecipients(std::vector<std::string> r) { to_ = std::move(r); refresh(); }
    void setCcRecipients(std::vector<std::string> r) { cc_ = std::move(r); refresh(); }
    void setBccRecipients(std::vector<std::string> r) { bcc_ = std::move(r); refresh(); }
    void setMessageBodyIsHTML(std::string body, bool isHTML);
    void addAttachmentDataMimeTypeFileName(Data data, std::string mimeType, std::string fileName);

    const std::string& subject() const { return subject_; }
    const std::vector<std::string>& toRecipients() const { return to_; }
    const std::vector<std::string>& ccRecipients() const { return cc_; }
    const std::vector<std::string>& bccRecipients() const { return bcc_; }
    const std::string& messageBody() const { return body_; }
    bool isMessageBodyHTML() const { return bodyIsHTML_; }
    const std::vector<MailAttachment>& attachments() const { return attachments_; }

    // The driver: the reader's choice. The delegate hears the result (a failure with the
    // mail-compose error of sending, unless `error` says otherwise); the sheet stays up
    // until someone dismisses it, as on the phone. The last result is kept.
    void finishWithResult(MailComposeResult result, std::optional<Error> error = std::nullopt);
    const std::optional<MailComposeResult>& result() const { return result_; }

    void loadView() override;

private:
    void refresh();

    friend class MailComposeView;

    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    std::string subject_;
    std::vector<std::string> to_, cc_, bcc_;
    std::string body_;
    bool bodyIsHTML_ = false;
    std::vector<MailAttachment> attachments_;
    std::optional<MailComposeResult> result_;
    std::weak_ptr<NavigationItem> titleItem_;
};

// The sheet's view: what the reader sees of the message, for the screen dump.
class MailComposeView : public View {
public:
    using View::View;
    std::string kindName() const override { return "MailComposeView"; }
    void describeAttributes(std::vector<std::string>& out) const override;
};

}  // namespace platform
