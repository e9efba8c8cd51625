/*
 * Implements the mail sheet. Each setter stores its field and calls refresh, which retitles the
 * bar's item and marks the view for redisplay once it is loaded. loadView builds a white view with
 * a navigation bar whose Cancel and Send buttons go through finishWithResult, the same path a
 * driver calls directly. finishWithResult keeps the result and tells the delegate, so only
 * failures carry an error. The can-send flag is process-wide, and MailComposeView reads the
 * controller's private fields as a friend to describe the message.
 */
#include "platform/ui/mail_compose_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen.h"

namespace platform {

namespace {

// Process-wide state behind canSendMail; it starts true, so a fresh process can send until a test
// or the host turns it off.
struct MailAccounts {
    bool canSendMail = true;
};

// canSendMail and setCanSendMail both reach the flag through this accessor rather than a member,
// which makes it one answer for every sheet, not a per-sheet setting.
std::shared_ptr<MailAccounts> accounts() {
    return Singletons::instance<MailAccounts>([] { return std::make_shared<MailAccounts>(); });
}

// Each item goes through quoted, joined by ", " inside brackets; an empty vector gives "[]".
std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quoted(items[i]);
    return out + "]";
}

}  // namespace

MailComposeViewController::MailComposeViewController() = default;

bool MailComposeViewController::canSendMail() { return accounts()->canSendMail; }

void MailComposeViewController::setCanSendMail(bool canSend) { accounts()->canSendMail = canSend; }

void MailComposeViewController::setMessageBodyIsHTML(std::string body, bool isHTML) {
    body_ = std::move(body);
    bodyIsHTML_ = isHTML;
    refresh();
}

void MailComposeViewController::addAttachmentDataMimeTypeFileName(Data data, std::string mimeType, std::string fileName) {
    attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
    refresh();
}

void MailComposeViewController::finishWithResult(MailComposeResult result, std::optional<Error> error) {
    // Holds the controller for the whole call, so a delegate that dismisses and drops the sheet
    // cannot destroy it mid-call.
    auto keep = selfController();
    result_ = result;
    // A failure given no error gets the send-failed code of the mail-compose domain; the next line
    // drops any error passed with a non-failure result.
    if (result == MailComposeResult::Failed && !error)
        error = Error(kMailComposeErrorDomain, kMailComposeErrorCodeSendFailed);
    if (result != MailComposeResult::Failed) error.reset();
    // The delegate gets a pointer into the local optional, valid only during the call; with no
    // delegate the result is still kept in result_.
    if (auto d = mailComposeDelegate()) d->mailComposeControllerDidFinishWithResultError(*this, result, error ? &*error : nullptr);
}

void MailComposeViewController::loadView() {
    auto v = std::make_shared<MailComposeView>(Screen::applicationFrame());
    v->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    v->setBackgroundColor(Color::whiteColor());
    // The sheet's own bar, as the reader sees it: Cancel and Send finish the sheet.
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, v->bounds().size.width, 44));
    bar->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    // The title falls back to "New Message" while the subject is empty; refresh applies the same
    // rule later.
    auto item = std::make_shared<NavigationItem>(subject_.empty() ? "New Message" : subject_);
    // Captured weakly, so the bar buttons, which the view owns, do not keep their controller
    // alive.
    std::weak_ptr<MailComposeViewController> weakSelf =
        platform::pointerCast<MailComposeViewController>(selfController());
    // Makes one action per result: Cancel finishes as Cancelled, Send as Sent; a tap after the
    // controller is gone does nothing.
    auto finishing = [weakSelf](MailComposeResult result) {
        return [weakSelf, result](BarButtonItem&) {
            if (auto sheet = weakSelf.lock()) sheet->finishWithResult(result);
        };
    };
    auto cancel = std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel);
    cancel->setAction(finishing(MailComposeResult::Cancelled));
    auto send = std::make_shared<BarButtonItem>("Send", BarButtonItemStyle::Done);
    send->setAction(finishing(MailComposeResult::Sent));
    item->setLeftBarButtonItem(cancel);
    item->setRightBarButtonItem(send);
    bar->pushNavigationItemAnimated(item, false);
    // Kept weakly, so refresh can retitle the bar when the subject changes after the view is
    // loaded.
    titleItem_ = item;
    v->addSubview(bar);
    setView(v);
}

void MailComposeViewController::refresh() {
    // Before loadView runs, titleItem_ is empty and no view is loaded, so setters then only store
    // their values.
    if (auto item = titleItem_.lock()) item->setTitle(subject_.empty() ? "New Message" : subject_);
    if (isViewLoaded()) view()->setNeedsDisplay();
}

void MailComposeView::describeAttributes(std::vector<std::string>& out) const {
    auto sheet = std::dynamic_pointer_cast<MailComposeViewController>(viewController());
    // A view not owned by a mail sheet describes nothing.
    if (!sheet) return;
    if (!sheet->to_.empty()) out.push_back("to=" + list(sheet->to_));
    if (!sheet->cc_.empty()) out.push_back("cc=" + list(sheet->cc_));
    if (!sheet->bcc_.empty()) out.push_back("bcc=" + list(sheet->bcc_));
    out.push_back("subject=" + quoted(sheet->subject_));
    // The subject and body are always listed, even when empty, while each recipient list appears
    // only when it has entries.
    out.push_back(std::string(sheet->bodyIsHTML_ ? "html=" : "body=") + quoted(sheet->body_));
    if (!sheet->attachments_.empty()) {
        std::vector<std::string> names;
        // Each attachment shows its file name, MIME type and byte count, e.g. a 1024-byte PNG
        // named a.png reads a.png (image/png, 1024 bytes).
        for (auto& a : sheet->attachments_) names.push_back(format("%@ (%@, %d bytes)", a.fileName, a.mimeType, a.data.size()));
        out.push_back("attachments=" + list(names));
    }
}

}  // namespace platform
