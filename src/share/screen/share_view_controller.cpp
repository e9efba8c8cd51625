/*
 * Runs a modal screen that shares a link's title and URL on Twitter or Facebook, picked by the
 * service type. The factory builds the views and wires send and cancel through weakly held
 * handlers. viewDidLoad adds the views and runs the service's setup, and viewWillAppear then lays
 * out Facebook or focuses the text. For Twitter, the link may be shortened before the tweet is
 * composed, and login, logout and posting go through an OAuth engine made on demand. For Facebook,
 * a session drives the login button, a first-name query feeds a preview, and sending opens a
 * stream dialog with a JSON attachment.
 */
#include "src/share/screen/share_view_controller.h"

#include <cstdlib>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/strings.h"
#include "platform/net/http_cookie_storage.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_animation.h"
#include "src/formats/json_serializer.h"
#include "src/http/url_download.h"
#include "src/share/facebook/fb_login_button.h"
#include "src/share/facebook/fb_stream_dialog.h"
#include "src/share/screen/share_settings.h"
#include "src/share/screen/tweet_text.h"
#include "src/share/screen/twitter_authorization_cache.h"
#include "src/share/screen/url_shortening.h"

namespace {

// The tweet uses the link as given only when the URL is at most 20 UTF-16 units and the title at
// most 95; if either is longer, the link is shortened first.
constexpr std::size_t kShortLinkLimit = 20;
constexpr std::size_t kShortTitleLimit = 95;
constexpr const char* kLoginToTwitter = "Login to Twitter";
constexpr const char* kLogoutOfTwitter = "Logout of Twitter";

// Missing text gives 0. strtoll stops at the first non-digit and gives 0 for text that does not
// start with a number, so "42abc" is 42 and "abc" is 0.
std::int64_t longLongValue(const std::optional<std::string>& text) {
    return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

// Counts in UTF-16 units, like the count in textViewDidChange; a missing string counts as 0.
std::size_t length(const std::optional<std::string>& text) { return text ? platform::utf16Length(*text) : 0; }

}  // namespace

// --- construction -------------------------------------------------------------------------------------

std::shared_ptr<ShareViewController> ShareViewController::initWithServiceTypeTitleUrlApiKeyApiSecretTemplateId(
    int serviceType, std::optional<std::string> title, std::optional<std::string> url, std::optional<std::string> apiKey,
    std::optional<std::string> apiSecret, std::optional<std::string> templateId) {
    auto screen = std::make_shared<ShareViewController>(serviceType, std::move(title), std::move(url), std::move(apiKey),
                                                        std::move(apiSecret), std::move(templateId));
    std::weak_ptr<ShareViewController> weak = screen;
    // Turns a member function into a button handler that holds the screen only weakly, so a tap
    // after the screen is destroyed does nothing.
    auto action = [weak](void (ShareViewController::*step)()) {
        return [weak, step](platform::BarButtonItem&) {
            if (auto me = weak.lock()) ((*me).*step)();
        };
    };
    screen->sendButton_->setTargetAction(screen, action(&ShareViewController::send));
    screen->cancelButton_->setTargetAction(screen, action(&ShareViewController::cancel));
    // The screen is its own text view delegate, which is what makes textViewDidChange run.
    screen->messageView_->setDelegate(screen);
    return screen;
}

// Without a template id, facebookTemplateId_ becomes 0 through longLongValue.
std::shared_ptr<ShareViewController> ShareViewController::initWithServiceTypeTitleUrl(int serviceType,
                                                                                     std::optional<std::string> title,
                                                                                     std::optional<std::string> url) {
    return initWithServiceTypeTitleUrlApiKeyApiSecretTemplateId(serviceType, std::move(title), std::move(url),
                                                                std::nullopt, std::nullopt, std::nullopt);
}

ShareViewController::ShareViewController(int serviceType, std::optional<std::string> title,
                                         std::optional<std::string> url, std::optional<std::string> apiKey,
                                         std::optional<std::string> apiSecret, std::optional<std::string> templateId)
    : shareServiceType_(serviceType),
      linkTitle_(std::move(title)),
      linkUrl_(std::move(url)),
      apiKey_(std::move(apiKey)),
      apiSecret_(std::move(apiSecret)),
      facebookTemplateId_(longLongValue(templateId)) {
    using namespace platform;
    // The status bar state is saved for cancel to restore. When the bar is hidden, the toolbar
    // moves down by h = 20 and the text view is 190 tall instead of 170.
    hiddenStatusBar_ = Application::sharedApplication()->isStatusBarHidden();
    double h = hiddenStatusBar_ ? 20 : 0;

    titleBar_ = std::make_shared<NavigationBar>(Rect(0, 0, 320, 44));
    titleBar_->setBarStyle(BarStyle::Black);
    toolBar_ = std::make_shared<Toolbar>(Rect(0, h, 320, 44));
    toolBar_->setBarStyle(BarStyle::Black);

    sendButton_ = std::make_shared<BarButtonItem>("Send", BarButtonItemStyle::Bordered);
    cancelButton_ = std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel);
    spaceButton_ = std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
    // This is a placeholder; setupTwitter or setupFacebook replaces it with the service's own
    // login item.
    loginButton_ = std::make_shared<BarButtonItem>("", BarButtonItemStyle::Plain);

    messageView_ = std::make_shared<TextView>(Rect(0, 74, 320, hiddenStatusBar_ ? 190 : 170));
    messageView_->setBackgroundColor(Color::whiteColor());
    messageView_->setFont(Font::systemFontOfSize(16));

    messageTitleLabel_ = std::make_shared<Label>(Rect(0, 44, 320, 30));
    messageTitleLabel_->setBackgroundColor(Color::grayColor());
    messageTitleLabel_->setTextColor(Color::whiteColor());
    messageTitleLabel_->setFont(Font::systemFontOfSize(13));

    // The label sits in the text view's bottom-right corner. With the view at y 74 and 170 tall,
    // maxY is 244, so the label covers y 224 to 244 and x 280 to 320.
    characterCountLabel_ = std::make_shared<Label>(Rect(280, messageView_->frame().maxY() - 20, 40, 20));
    characterCountLabel_->setTextAlignment(TextAlignment::Center);
    characterCountLabel_->setBackgroundColor(Color::colorWithRedGreenBlueAlpha(0.8, 0.8, 0.8, 1.0));
    characterCountLabel_->setAlpha(0.8);

    // This label has no frame yet; requestDidLoad gives it one when the Facebook preview appears.
    staticUpdateLabel_ = std::make_shared<Label>();
    staticUpdateLabel_->setBackgroundColor(Color::blackColor());
    staticUpdateLabel_->setTextColor(Color::whiteColor());
    staticUpdateLabel_->setFont(Font::systemFontOfSize(13));
    staticUpdateLabel_->setNumberOfLines(2);

    // The login state is read once here. After that only logout and successful authentication
    // change it.
    isLoggedInToTwitter_ = TwitterAuthorizationCache::isLoggedIn();
}

ShareViewController::~ShareViewController() {
    // The engine may outlive the screen for a moment in a reply in flight; it must not call back.
    if (engine_) engine_->setDelegate({});
}

// Gives the controller's own shared pointer as this type, to hand out as delegate, alert delegate
// or button target.
std::shared_ptr<ShareViewController> ShareViewController::self() {
    return platform::pointerCast<ShareViewController>(selfController());
}

// --- lifecycle ----------------------------------------------------------------------------------------------

void ShareViewController::viewDidLoad() {
    setTitle("Share...");
    auto root = view();
    root->setBackgroundColor(platform::Color::blackColor());
    // The views are added in this order, so where they overlap the later ones lie above the
    // earlier ones.
    for (const std::shared_ptr<platform::View>& subview :
         std::initializer_list<std::shared_ptr<platform::View>>{titleBar_, toolBar_, messageView_, staticUpdateLabel_,
                                                                messageTitleLabel_})
        root->addSubview(subview);
    // Only these two service types get a setup. For any other value the screen shows no
    // service-specific views.
    if (shareServiceType_ == kTwitterService) setupTwitter();
    if (shareServiceType_ == kFacebookService) setupFacebook();

    // The alert appears only for a title or URL that was given but is empty; a missing one raises
    // nothing. Dismissing the alert leads to cancel through alertViewDidDismissWithButtonIndex.
    if ((linkUrl_ && linkUrl_->empty()) || (linkTitle_ && linkTitle_->empty())) {
        auto alert = std::make_shared<platform::AlertView>(
            "Invalid Data", "An error occured, either the article title or article URL is null.", self(), "Ok",
            std::vector<std::string>{});
        alert->show();
    }
}

void ShareViewController::viewWillAppear(bool) {
    // Facebook's layout depends on whether the session is connected by the time the view appears.
    if (shareServiceType_ == kFacebookService)
        setupFacebookLayout();
    else
        messageView_->becomeFirstResponder();
}

void ShareViewController::showSendButtonAnimated(bool show, bool animated) {
    // The toolbar order is login, flexible space, send (when shown), then cancel; the space pushes
    // the other buttons to the right edge.
    std::vector<std::shared_ptr<platform::BarButtonItem>> items{loginButton_, spaceButton_};
    if (show) items.push_back(sendButton_);
    items.push_back(cancelButton_);
    toolBar_->setItemsAnimated(std::move(items), animated);
}

void ShareViewController::cancel() {
    // Puts the status bar back as it was at construction before asking the presenting controller
    // to dismiss. Without a parent, nothing is dismissed.
    platform::Application::sharedApplication()->setStatusBarHidden(hiddenStatusBar_, false);
    if (auto presenter = parentViewController()) presenter->dismissModalViewControllerAnimated(true);
}

// Any button of either alert closes the screen.
void ShareViewController::alertViewDidDismissWithButtonIndex(platform::AlertView&, long) { cancel(); }

void ShareViewController::send() {
    // For any other service type, sending does nothing.
    if (shareServiceType_ == kTwitterService) postTweet();
    if (shareServiceType_ == kFacebookService) postFacebookFeed();
}

// --- Twitter: composing ---------------------------------------------------------------------------------

void ShareViewController::setupTwitter() {
    view()->addSubview(characterCountLabel_);
    // The title follows the cached login state, and a tap goes to twitterLoginTapped, which signs
    // in or out.
    loginButton_ = std::make_shared<platform::BarButtonItem>(isLoggedInToTwitter_ ? kLogoutOfTwitter : kLoginToTwitter,
                                                             platform::BarButtonItemStyle::Bordered);
    std::weak_ptr<ShareViewController> weak = self();
    loginButton_->setTargetAction(self(), [weak](platform::BarButtonItem&) {
        if (auto me = weak.lock()) me->twitterLoginTapped();
    });
    sendButton_->setTitle("Post Tweet");
    messageTitleLabel_->setText("  Edit your Twitter message (140 character limit):");
    // A 30-unit URL exceeds 20, so shortening starts and the text is composed when the reply or
    // the error arrives. Within both limits, the text is composed at once. A missing URL or title
    // counts as length 0.
    if (length(linkUrl_) > kShortLinkLimit || length(linkTitle_) > kShortTitleLimit)
        shortenUrl(linkUrl_.value_or(""));
    else
        finishSetup(linkUrl_.value_or(""));
}

void ShareViewController::shortenUrl(const std::string& longUrl) {
    // The long URL is kept so both the success and the failure paths of the download can fall back
    // to it.
    defaultURL_ = longUrl;
    // The tag 0 is ignored by both handlers.
    URLDownload::initWithURLSenderSelectorTag(shortenRequestAddress(longUrl), self(),
                                              &ShareViewController::receivedDataUrldownloadTag, std::any(0),
                                              &ShareViewController::receivedDataError);
}

void ShareViewController::receivedDataUrldownloadTag(const platform::Data& data, const std::shared_ptr<URLDownload>&,
                                                     const std::any&) {
    // When the reply yields no short URL, the tweet uses the long one.
    finishSetup(shortURLFromReply(data).value_or(defaultURL_));
}

void ShareViewController::receivedDataError(const std::shared_ptr<URLDownload>&, const std::any&) {
    // Failure only logs; the tweet is still composed with the long URL.
    VNX_LOG(" receivedDataError in ShareViewController.");
    finishSetup(defaultURL_);
}

void ShareViewController::finishSetup(const std::string& link) {
    messageView_->setText(composeTweet(linkTitle_.value_or(""), link));
    messageView_->becomeFirstResponder();
    // The send button is shown only when already logged in; otherwise the login button is the way
    // in.
    showSendButtonAnimated(isLoggedInToTwitter_, false);
}

void ShareViewController::textViewDidChange(platform::TextView& textView) {
    // Facebook comments have no length limit, so only Twitter text is trimmed and counted.
    if (shareServiceType_ != kTwitterService) return;
    // Text longer than kTweetLimit UTF-16 units is cut back first, so the label shows the count
    // after trimming.
    if (platform::utf16Length(textView.text()) > kTweetLimit) textView.setText(limitTweet(textView.text()));
    characterCountLabel_->setText(platform::format("%i", int(platform::utf16Length(textView.text()))));
}

// --- Twitter: authorising and posting -------------------------------------------------------------------------

void ShareViewController::twitterLoginTapped() {
    if (isLoggedInToTwitter_)
        logoutOfTwitter();
    else
        showLogin(messageView_->text());
}

// Posting always goes through showLogin, which either presents the credentials screen or sends the
// text.
void ShareViewController::postTweet() { showLogin(messageView_->text()); }

void ShareViewController::showLogin(const std::string& text) {
    // The engine is made once and reused. logoutOfTwitter drops it, so the next login builds a new
    // one with the consumer key and secret from the settings.
    if (!engine_) {
        engine_ = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(self());
        engine_->setConsumerKey(platform::Settings::value(kTwitterConsumerKeySetting));
        engine_->setConsumerSecret(platform::Settings::value(kTwitterConsumerSecretSetting));
    }
    // A request token is asked for each time, before looking for a credentials screen.
    engine_->requestRequestToken();
    // When the engine supplies a screen for entering credentials, it is presented and nothing is
    // sent. Only when none is supplied does this screen get dismissed and the text sent.
    if (auto pinScreen = SA_OAuthTwitterController::controllerToEnterCredentialsWithTwitterEngineDelegate(engine_, self())) {
        presentModalViewControllerAnimated(pinScreen, true);
        return;
    }
    if (auto presenter = parentViewController()) presenter->dismissModalViewControllerAnimated(true);
    engine_->sendUpdate(text);
}

void ShareViewController::setLoginButtonTitle(const std::string& title) { loginButton_->setTitle(title); }

void ShareViewController::logoutOfTwitter() {
    // The service's cookies of both schemes: the OAuth pages follow the engine's secure flag.
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    // The live engine's domain is used when there is an engine; otherwise the configured API host.
    std::string host = engine_ ? engine_->APIDomain() : platform::Settings::value(kTwitterAPIHostSetting);
    for (const char* scheme : {"http://", "https://"})
        if (auto url = platform::URL::URLWithString(scheme + host + "/oauth"))
            for (const platform::HTTPCookie& cookie : storage->cookiesForURL(*url)) storage->deleteCookie(cookie);
    isLoggedInToTwitter_ = false;
    // The engine's session is ended, its connections closed and its token cleared before it is
    // silenced and dropped, so no late callback reaches this screen.
    if (engine_) {
        engine_->endUserSession();
        engine_->closeAllConnections();
        engine_->clearAccessToken();
        engine_->setDelegate({});
        engine_.reset();
    }
    // The cached authorisation is removed along with the engine, so
    // cachedTwitterOAuthDataForUsername has nothing left to return.
    TwitterAuthorizationCache::remove();
    setLoginButtonTitle(kLoginToTwitter);
    showSendButtonAnimated(false, false);
}

// The username is ignored: one cache serves every account.
void ShareViewController::storeCachedTwitterOAuthDataForUsername(const std::string& data, const std::string&) {
    TwitterAuthorizationCache::write(data);
}

std::optional<std::string> ShareViewController::cachedTwitterOAuthDataForUsername(const std::string&) {
    // While logged out, this answers "" instead of whatever the cache holds.
    if (!isLoggedInToTwitter_) return std::string();
    return TwitterAuthorizationCache::read();
}

void ShareViewController::requestSucceeded(const std::string& identifier) {
    // A success while logged in closes the screen; otherwise it is only logged.
    if (isLoggedInToTwitter_) cancel();
    VNX_LOG("Request %@ succeeded", identifier);
}

void ShareViewController::requestFailedWithError(const std::string& identifier, const platform::Error& error) {
    VNX_LOG("Request %@ failed with error: %@", identifier, error.localizedDescription());
}

void ShareViewController::OAuthTwitterControllerAuthenticatedWithUsername(SA_OAuthTwitterController&,
                                                                         const std::string&) {
    // The send button appears with an animation, and the login button becomes the logout button.
    isLoggedInToTwitter_ = true;
    setLoginButtonTitle(kLogoutOfTwitter);
    showSendButtonAnimated(true, true);
}

void ShareViewController::OAuthTwitterControllerFailed(SA_OAuthTwitterController&) { VNX_LOG("Authentication Failed!"); }

void ShareViewController::OAuthTwitterControllerCanceled(SA_OAuthTwitterController&) {
    VNX_LOG("Authentication Canceled.");
}

// --- Facebook ----------------------------------------------------------------------------------------------

void ShareViewController::setupFacebook() {
    // A missing API key becomes "", while the secret is passed on as it is, possibly nullopt.
    session_ = FBSession::sessionForApplicationSecretDelegate(apiKey_.value_or(""), apiSecret_, self());
    auto button = FBLoginButton::create(platform::Rect{});
    button->setSession(session_);
    // The Facebook button is wrapped as the toolbar's login item; setupFacebookLayout reaches it
    // again through customView.
    loginButton_ = std::make_shared<platform::BarButtonItem>(button);
    messageTitleLabel_->setText("  Enter additional Facebook comments...");
    messageView_->setText("");
    session_->resume();
}

void ShareViewController::setupFacebookLayout() {
    if (session_->isConnected()) {
        messageView_->becomeFirstResponder();
        showSendButtonAnimated(true, false);
        return;
    }
    // When the session is not connected, a tap on the login button is simulated to open the login
    // flow, and send stays hidden until sessionDidLogin.
    if (auto button = std::dynamic_pointer_cast<FBLoginButton>(loginButton_->customView())) button->touchUpInside();
    showSendButtonAnimated(false, false);
}

void ShareViewController::sessionDidLogin(FBSession& session, std::uint64_t uid) {
    messageView_->becomeFirstResponder();
    showSendButtonAnimated(true, true);
    // The query is named "user_query" so requestDidLoad can tell its reply apart. The uid is
    // printed in decimal, so 1234 gives "... WHERE uid = 1234".
    auto request = FBRequest::requestWithSessionDelegate(session.shared_from_this(), self());
    request->callParams("facebook.fql.query",
                        platform::Value::dictionary(
                            {{"query", platform::format("SELECT first_name FROM user WHERE uid = %lld", (long long)uid)},
                             {"name", "user_query"}}));
    // The send title changes only after login; before that, send is hidden.
    sendButton_->setTitle("Post to Facebook");
}

void ShareViewController::sessionDidLogout(FBSession&) { showSendButtonAnimated(false, true); }

void ShareViewController::requestDidLoad(FBRequest& request, const platform::Value& result) {
    // Only a non-empty reply to the first-name query that carries a first_name updates the screen.
    if (request.params()["name"].stringValue() != "user_query" || result.count() == 0) return;
    const platform::Value& firstName = result[0]["first_name"];
    if (firstName.isNull()) return;
    // Over 0.25 seconds, the preview label takes a 50-tall strip below the toolbar, the caption
    // moves beneath it, and the text view starts under the caption and gives up those 50 points of
    // height.
    platform::View::beginAnimationsContext("", nullptr);
    platform::View::setAnimationDuration(0.25);
    staticUpdateLabel_->setText(platform::format("  Message Preview:\n  \"%@ shared this link: %@\"", firstName.stringValue(),
                                                 linkTitle_.value_or("")));
    staticUpdateLabel_->setFrame(platform::Rect(0, toolBar_->frame().size.height, view()->frame().size.width, 50));
    platform::Rect caption = messageTitleLabel_->frame();
    messageTitleLabel_->setFrame(
        platform::Rect(caption.origin.x, staticUpdateLabel_->frame().maxY(), caption.size.width, caption.size.height));
    platform::Rect text = messageView_->frame();
    messageView_->setFrame(platform::Rect(text.origin.x, messageTitleLabel_->frame().maxY(), text.size.width,
                                          text.size.height - staticUpdateLabel_->frame().size.height));
    platform::View::commitAnimations();
}

// Builds the stream attachment: the title, the link, the description and one image whose href is
// the same link, with missing values becoming "".
std::string ShareViewController::facebookAttachment() const {
    using platform::Value;
    std::string link = linkUrl_.value_or("");
    Value attachment = Value::dictionary({{"name", linkTitle_.value_or("")},
                                          {"href", link},
                                          {"description", description_.value_or("")},
                                          {"media", Value::array({Value::dictionary({{"type", "image"},
                                                                                     {"src", thumbnailURL_.value_or("")},
                                                                                     {"href", link}})})}});
    if (isCorvaloPublish_) {
        auto site = platform::URL::URLWithString(corvaloSiteURL_);
        // The site's host is shown as the link text. When the site string does not parse as a URL
        // or has no host, the whole string is shown.
        std::string host = site && site->host() ? *site->host() : corvaloSiteURL_;
        attachment.set("properties",
                       Value::dictionary({{"Brought to you by", Value::dictionary({{"text", host}, {"href", corvaloSiteURL_}})}}));
    }
    return CJSONSerializer::serializer()->serializeObject(attachment);
}

void ShareViewController::postFacebookFeed() {
    // Focus is dropped before the dialog shows; dialogDidCancel gives it back.
    messageView_->resignFirstResponder();
    auto dialog = FBStreamDialog::create(session_);
    dialog->setDelegate(self());
    dialog->setAttachment(facebookAttachment());
    dialog->setMessageInForm(messageView_->text());
    dialog->show();
}

// A posted story closes the screen.
void ShareViewController::dialogDidSucceed(FBDialog&) { cancel(); }

void ShareViewController::dialogDidCancel(FBDialog&) {
    // On cancel the text gets focus again and an alert is shown. Dismissing the alert calls cancel
    // through the alert delegate, so the screen closes after all.
    messageView_->becomeFirstResponder();
    auto alert = std::make_shared<platform::AlertView>(
        "Post to Facebook Failed", "An error occured when posting this story to Facebook. Please try again later.", self(),
        "Ok", std::vector<std::string>{});
    alert->show();
}
