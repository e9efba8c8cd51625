// FBLoginDialog: the dialog in which the reader logs in. The service's login page ends in
// "fbconnect://success?...auth_token=T..."; the dialog trades the token for a session
// (facebook.auth.getSession, or the session's proxy), begins and keeps the session, tells
// every session delegate, and closes. Closed before a session was made, it tells the
// session's delegates sessionDidNotLogin.
//
// FBPermissionDialog asks for one extended permission; for "offline_access" its success
// loads the login page in the same dialog 0.01 s later, so a session carrying the
// permission is made.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/timer.h"
#include "src/share/facebook/fb_dialog.h"
#include "src/share/facebook/fb_request.h"

class FBLoginDialog : public FBDialog, public FBRequestDelegate {
public:
    static std::shared_ptr<FBLoginDialog> create(std::shared_ptr<FBSession> session);
    explicit FBLoginDialog(std::shared_ptr<FBSession> session);

    void load() override;
    void loadLoginPage();
    void connectToGetSession(const std::string& token);
    void dialogDidSucceed(const platform::URL& url) override;
    void dialogWillDisappear() override;
    // The token of a success address: behind "auth_token=" up to the next "&"; nullopt without one.
    static std::optional<std::string> authTokenFromURL(const platform::URL& url);

    void requestDidLoad(FBRequest& request, const platform::Value& result) override;
    void requestDidFailWithError(FBRequest& request, const platform::Error& error) override;

    const std::shared_ptr<FBRequest>& getSessionRequest() const { return getSessionRequest_; }
    std::string kindName() const override { return "FBLoginDialog"; }

private:
    std::shared_ptr<FBRequest> getSessionRequest_;
};

class FBPermissionDialog : public FBLoginDialog {
public:
    static std::shared_ptr<FBPermissionDialog> create(std::shared_ptr<FBSession> session);
    explicit FBPermissionDialog(std::shared_ptr<FBSession> session) : FBLoginDialog(std::move(session)) {}
    ~FBPermissionDialog() override;

    const std::string& permission() const { return permission_; }
    void setPermission(std::string permission) { permission_ = std::move(permission); }

    void load() override;
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void dialogDidSucceed(const platform::URL& url) override;
    void redirectToLogin();
    std::string kindName() const override { return "FBPermissionDialog"; }

private:
    std::string permission_;
    bool gotSuccess_ = false;  // the login page now follows: its success is the login's
    std::shared_ptr<platform::Timer> redirectTimer_;
};
