// FBDialog: a pop-up web dialog over the key window that shows one of the service's touch
// pages: a title bar with the service's icon, a title and a close button, and the page
// below it. The page ends the dialog by navigating to an "fbconnect:" address
// ("fbconnect:cancel", or a success address that the kind of dialog reads); a link the
// reader taps opens outside the application (unless the delegate keeps it).
//
// Only a page from the dialog host (the setting "facebook_dialog_base_url") or the login
// host ("facebook_login_host") may end the dialog: an "fbconnect:" address asked for by a
// page from anywhere else is refused and changes nothing.
//
//   auto dialog = FBStreamDialog::create(session);     // a kind of dialog
//   dialog->setDelegate(screen);
//   dialog->show();                                    // the window keeps it until dismissed
//
// The delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/ui/button.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view.h"

namespace platform {
class ActivityIndicatorView;
class ImageView;
class Label;
}  // namespace platform

class FBDialog;
class FBSession;

// Every method is optional.
class FBDialogDelegate {
public:
    virtual ~FBDialogDelegate() = default;
    virtual void dialogDidSucceed(FBDialog& dialog) {}
    virtual void dialogDidCancel(FBDialog& dialog) {}
    virtual void dialogDidFailWithError(FBDialog& dialog, const platform::Error& error) {}
    // Whether a tapped link leaves the application (yes when not answered).
    virtual bool dialogShouldOpenURLInExternalBrowser(FBDialog& dialog, const platform::URL& url) { return true; }
};

// Parameters in the order they are sent; the first absent value ends the list.
using FBDialogParameters = std::vector<std::pair<std::string, std::optional<std::string>>>;

class FBDialog : public platform::View, public platform::WebViewDelegate {
public:
    // initWithSession: (wires the close button and the page; use the kinds' create()).
    static std::shared_ptr<FBDialog> create(std::shared_ptr<FBSession> session);
    explicit FBDialog(std::shared_ptr<FBSession> session);
    ~FBDialog() override;

    std::shared_ptr<FBDialogDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<FBDialogDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<FBSession>& session() const { return session_; }
    std::string title() const;
    void setTitle(std::string title);
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<platform::ImageView>& iconView() const { return iconView_; }
    const std::optional<platform::URL>& loadingURL() const { return loadingURL_; }
    bool isShowingKeyboard() const { return showingKeyboard_; }

    void show();
    void loadURLMethodGetPost(const std::string& url, const std::optional<std::string>& method,
                              const FBDialogParameters& get, const FBDialogParameters& post);
    void dismissWithSuccessAnimated(bool success, bool animated);
    void dismissWithErrorAnimated(const platform::Error& error, bool animated);
    void cancel();
    virtual void dialogDidSucceed(const platform::URL& url);

    // Hooks of the kinds of dialog.
    virtual void load() {}
    virtual void dialogWillAppear() {}
    virtual void dialogWillDisappear() {}

    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    void deviceOrientationDidChange();
    void keyboardWillShow();
    void keyboardWillHide();

    // The page's address with its query ("k=v" pairs, values escaped), and its form body.
    static std::string generateURLParams(const std::string& base, const FBDialogParameters& params);
    static std::optional<platform::Data> generatePostBody(const FBDialogParameters& params);
    // Whether the page now shown comes from the dialog host or the login host.
    bool pageMayEndTheDialog() const;

    void drawRect(const platform::Rect& rect) override;
    std::string kindName() const override { return "FBDialog"; }

protected:
    // Makes the dialog the page's delegate and the close button's target.
    template <class Dialog>
    static std::shared_ptr<Dialog> wire(std::shared_ptr<Dialog> dialog) {
        dialog->webView()->setDelegate(dialog);
        std::weak_ptr<Dialog> weak = dialog;
        dialog->closeButton()->addTargetActionForControlEvents(
            dialog, [weak](platform::Control&, const platform::Event*) {
                if (auto me = weak.lock()) me->cancel();
            },
            platform::ControlEvent::TouchUpInside);
        return dialog;
    }
    std::shared_ptr<FBDialog> self();
    void dismiss(bool animated);
    void sizeToFitOrientation(bool transform);
    platform::AffineTransform transformForOrientation() const;

private:
    void postDismissCleanup();
    void addObservers();
    void removeObservers();
    void updateWebOrientation();
    bool shouldRotateToOrientation(platform::InterfaceOrientation orientation) const;

    std::weak_ptr<FBDialogDelegate> delegate_;
    std::shared_ptr<FBSession> session_;
    std::optional<platform::URL> loadingURL_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    std::shared_ptr<platform::ImageView> iconView_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Button> closeButton_;
    platform::InterfaceOrientation orientation_ = platform::InterfaceOrientation::Portrait;
    bool showingKeyboard_ = false;
    bool observing_ = false;
};
