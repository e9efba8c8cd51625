#include "src/share/facebook/fb_login_dialog.h"

#include <cmath>

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/button.h"
#include "src/share/facebook/facebook_settings.h"
#include "src/share/facebook/fb_session.h"

namespace {

// The setting is joined to the path as it is, with no separator added or removed.
std::string dialogPage(const char* path) { return platform::Settings::value(kFacebookDialogBaseURLSetting) + path; }

}  // namespace

// --- login ---------------------------------------------------------------------------------------------

std::shared_ptr<FBLoginDialog> FBLoginDialog::create(std::shared_ptr<FBSession> session) {
    return wire(std::make_shared<FBLoginDialog>(std::move(session)));
}

FBLoginDialog::FBLoginDialog(std::shared_ptr<FBSession> session) : FBDialog(std::move(session)) {}

void FBLoginDialog::load() { loadLoginPage(); }

void FBLoginDialog::loadLoginPage() {
    loadURLMethodGetPost(dialogPage("/login.php"), "GET",
                         {{"fbconnect", "1"},
                          {"connect_display", "touch"},
                          {"api_key", session()->apiKey()},
                          {"next", "fbconnect://success"}},
                         {});
}

// For example, the query "a=1&auth_token=XYZ&b=2" gives "XYZ": the start moves past the 11
// characters of "auth_token=" and the end stops at the next '&'. A token at the end runs to the
// end of the query. No query or no key gives nullopt, "auth_token=" alone gives an empty string,
// and the value is returned without unescaping.
std::optional<std::string> FBLoginDialog::authTokenFromURL(const platform::URL& url) {
    std::string query = url.query().value_or("");
    auto start = query.find("auth_token=");
    if (start == std::string::npos) return std::nullopt;
    start += std::string("auth_token=").size();
    auto end = query.find('&', start);
    return query.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void FBLoginDialog::dialogDidSucceed(const platform::URL& url) {
    // An address with no token does nothing, and the dialog stays open.
    if (auto token = authTokenFromURL(url)) connectToGetSession(*token);
}

void FBLoginDialog::connectToGetSession(const std::string& token) {
    // The request is kept so that dialogWillDisappear can cancel it and the two callbacks can drop
    // it.
    getSessionRequest_ = FBRequest::requestWithSessionDelegate(session(), platform::pointerCast<FBLoginDialog>(self()));
    platform::Value params = platform::Value::dictionary({{"auth_token", token}});
    // With no secret configured, this asks the server to make one, which then comes back in
    // "secret".
    if (!session()->apiSecret()) params.set("generate_session_secret", "1");
    if (session()->getSessionProxy())
        getSessionRequest_->postParams(*session()->getSessionProxy(), params);
    else
        getSessionRequest_->callParams("facebook.auth.getSession", params);
}

void FBLoginDialog::requestDidLoad(FBRequest&, const platform::Value& result) {
    // Holds the dialog alive through the dismissal below, which can give up the window's hold on
    // it.
    auto keep = self();
    auto uid = static_cast<std::uint64_t>(result["uid"].longLongValue());
    std::string sessionKey = result["session_key"].stringValue();
    std::optional<std::string> sessionSecret;
    if (result["secret"].isString()) sessionSecret = result["secret"].asString();
    // Read at full precision: a single-precision reading is off by about a minute today.
    double expires = result["expires"].doubleValue();
    std::optional<platform::Date> expiration;
    // An expires value of 0 is taken to mean the session has no expiration date.
    if (expires != 0) expiration = platform::Date{expires};
    // The request is cleared before the session is begun, so dialogWillDisappear, which dismissal
    // triggers, finds nothing to cancel.
    getSessionRequest_.reset();
    session()->beginSessionKeySessionSecretExpires(uid, sessionKey, sessionSecret, expiration);
    session()->resume();
    dismissWithSuccessAnimated(true, true);
}

void FBLoginDialog::requestDidFailWithError(FBRequest&, const platform::Error& error) {
    auto keep = self();
    getSessionRequest_.reset();
    dismissWithErrorAnimated(error, true);
}

void FBLoginDialog::dialogWillDisappear() {
    webView()->stringByEvaluatingJavaScriptFromString("email.blur();");
    if (getSessionRequest_) {
        // The delegate is cleared before cancelling, so no callback from the cancelled request can
        // reach this dialog.
        getSessionRequest_->setDelegate({});
        getSessionRequest_->cancel();
        getSessionRequest_.reset();
    }
    // A login that was left unfinished is reported to the session as cancelled.
    if (!session()->isConnected()) session()->cancelLogin();
}

// --- permission ----------------------------------------------------------------------------------------

std::shared_ptr<FBPermissionDialog> FBPermissionDialog::create(std::shared_ptr<FBSession> session) {
    return wire(std::make_shared<FBPermissionDialog>(std::move(session)));
}

FBPermissionDialog::~FBPermissionDialog() {
    // Stops a pending redirect from firing after the dialog is gone.
    if (redirectTimer_) redirectTimer_->invalidate();
}

void FBPermissionDialog::load() {
    loadURLMethodGetPost(dialogPage("/connect/prompt_permission.php"), "GET",
                         {{"display", "touch"},
                          {"api_key", session()->apiKey()},
                          {"session_key", session()->sessionKey()},
                          {"ext_perm", permission_},
                          {"next", "fbconnect:success"},
                          {"cancel", "fbconnect:cancel"}},
                         {});
}

bool FBPermissionDialog::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                                         const platform::URLRequest& request,
                                                                         platform::WebViewNavigationType navigationType) {
    const platform::URL& url = request.url();
    // This is taken only once, only for "offline_access", only for the exact address
    // "fbconnect:success", and only from a page on an allowed host. Every other address goes to
    // the usual handling.
    if (!gotSuccess_ && permission_ == "offline_access" && url.absoluteString() == "fbconnect:success" &&
        pageMayEndTheDialog()) {
        gotSuccess_ = true;
        std::weak_ptr<FBPermissionDialog> weak = platform::pointerCast<FBPermissionDialog>(self());
        // The login page is loaded from a one-shot timer 0.01 seconds later, outside this
        // navigation callback; returning false turns the success address away.
        redirectTimer_ = platform::Timer::scheduled(0.01, false, [weak](platform::Timer&) {
            if (auto me = weak.lock()) me->redirectToLogin();
        });
        return false;
    }
    return FBLoginDialog::webViewShouldStartLoadWithRequestNavigationType(webView, request, navigationType);
}

void FBPermissionDialog::redirectToLogin() {
    redirectTimer_.reset();
    loadLoginPage();
}

void FBPermissionDialog::dialogDidSucceed(const platform::URL& url) {
    // After the redirect, success comes from the login page and goes down the auth_token path. Any
    // other permission is dismissed as a success straight away.
    if (gotSuccess_) return FBLoginDialog::dialogDidSucceed(url);
    dismissWithSuccessAnimated(true, true);
}
