// SA_OAuthTwitterController: the modal screen in which the reader authorises the
// application with Twitter. It shows the service's authorisation page for the engine's
// request token, reads the PIN that the page shows after the reader allows access (the
// element "oauth-pin", else "oauth_pin"), trades it for an access token and tells its
// delegate how it went; a Deny form or the Cancel button end it too.
//
//   if (auto pin = SA_OAuthTwitterController::controllerToEnterCredentialsWithTwitterEngineDelegate(engine, self))
//       presentModalViewControllerAnimated(pin, true);        // nullptr: already authorised
//
// A PIN is taken only when it is printable ASCII without '"', '&' or '=' (it travels in
// the token reply kept in the keychain and in the header's verifier clause); a page with
// anything else stays on screen. Authentication is reported only when the exchange gave
// an access token with key and secret; otherwise the delegate hears of a failure. A page
// that fails to load, or no request token to authorise (its fetch failed), is a failure
// too: the wait box goes and the screen ends as on a denial. The screen dismisses itself
// 1 s after the PIN, the denial or the failure, on the next pass after Cancel.
//
// The delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/device_orientation.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

class SA_OAuthTwitterEngine;
class SA_OAuthTwitterController;

namespace platform {
class ImageView;
class NavigationBar;
}  // namespace platform

// Every method is optional.
class SA_OAuthTwitterControllerDelegate {
public:
    virtual ~SA_OAuthTwitterControllerDelegate() = default;
    virtual void OAuthTwitterControllerAuthenticatedWithUsername(SA_OAuthTwitterController& controller,
                                                                 const std::string& username) {}
    virtual void OAuthTwitterControllerFailed(SA_OAuthTwitterController& controller) {}
    virtual void OAuthTwitterControllerCanceled(SA_OAuthTwitterController& controller) {}
};

class SA_OAuthTwitterController : public platform::ViewController, public platform::WebViewDelegate {
public:
    static bool credentialEntryRequiredWithTwitterEngine(const std::shared_ptr<SA_OAuthTwitterEngine>& engine);
    // Null when the engine is authorised already.
    static std::shared_ptr<SA_OAuthTwitterController> controllerToEnterCredentialsWithTwitterEngineDelegate(
        const std::shared_ptr<SA_OAuthTwitterEngine>& engine, std::weak_ptr<SA_OAuthTwitterControllerDelegate> delegate,
        platform::InterfaceOrientation orientation = platform::InterfaceOrientation::Portrait);
    // initWithEngine:andOrientation: (the page starts loading at once).
    static std::shared_ptr<SA_OAuthTwitterController> create(std::shared_ptr<SA_OAuthTwitterEngine> engine,
                                                             platform::InterfaceOrientation orientation);
    ~SA_OAuthTwitterController() override;

    const std::shared_ptr<SA_OAuthTwitterEngine>& engine() const { return engine_; }
    std::shared_ptr<SA_OAuthTwitterControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SA_OAuthTwitterControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    platform::InterfaceOrientation orientation() const { return orientation_; }
    const std::shared_ptr<platform::NavigationBar>& navigationBar() const { return navBar_; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::View>& blockerView() const { return blockerView_; }

    // Whether the page's PIN text may be used (printable ASCII without '"', '&', '=').
    static bool isAcceptablePin(std::string_view pin);

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    void gotPin(const std::string& pin);
    void denied();
    void cancel();
    // Runs the bundle's "jQueryInject" script ("jQueryInjectLandscape" in landscape) in the
    // page unless it is loading; no step of the flow calls it.
    void performInjection();

    SA_OAuthTwitterController(std::shared_ptr<SA_OAuthTwitterEngine> engine, platform::InterfaceOrientation orientation);

private:
    bool isLandscape() const;
    std::string locatePin();
    void fadeBlockerTo(double alpha);
    // Ends the screen as a failure (denied, no page, no request token).
    void failed();
    // Dismisses the screen after `delay` seconds on the main loop (0: the next pass).
    void dismissAfter(double delay);
    // The sign-in has its outcome (a PIN, a failure): the screen only waits to close, and
    // its Cancel, which could undo nothing, is shown disabled.
    void endSignIn();
    std::shared_ptr<SA_OAuthTwitterController> self();

    std::shared_ptr<SA_OAuthTwitterEngine> engine_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::NavigationBar> navBar_;
    std::shared_ptr<platform::ImageView> backgroundView_;
    std::weak_ptr<SA_OAuthTwitterControllerDelegate> delegate_;
    std::shared_ptr<platform::View> blockerView_;
    platform::InterfaceOrientation orientation_;
    bool loading_ = false;
    bool firstLoad_ = true;
    bool ended_ = false;
};
