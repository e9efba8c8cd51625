// AlertView: a titled message with buttons, over the whole screen until a button is
// clicked. The cancel button, when given, has index 0; the other buttons follow in order.
// The delegate (held weakly) hears the click and the dismissal.
//
//   auto alert = std::make_shared<platform::AlertView>("Remote Notification", message, nullptr, "ok",
//                                                      std::vector<std::string>{});
//   alert->show();
//   ...
//   alert->clickButtonAtIndex(0);                       // the driver, in a test or the host
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/modal_panel.h"

namespace platform {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alertView, long buttonIndex) {}
    virtual void alertViewCancel(AlertView& alertView) {}
    virtual void willPresentAlertView(AlertView& alertView) {}
    virtual void didPresentAlertView(AlertView& alertView) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView& alertView, long buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alertView, long buttonIndex) {}
};

class AlertView : public ModalPanel {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);

    const std::string& message() const { return message_; }
    void setMessage(std::string m) { message_ = std::move(m); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }

    void show();

    // The alerts showing now, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlertViews();

    std::string kindName() const override { return "AlertView"; }
    std::string panelDescription() const override;

private:
    void notifyWillPresent() override;
    void notifyDidPresent() override;
    void notifyClicked(long index) override;
    void notifyWillDismiss(long index) override;
    void notifyDidDismiss(long index) override;

    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
};

}  // namespace platform
