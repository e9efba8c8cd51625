// ShareViewController: the modal screen through which the reader shares one story (a
// title and a link) on Twitter (service type 0) or Facebook (service type 1). Its creator
// presents it; the screen composes the text, has the reader authorise the application,
// posts and dismisses itself.
//
// Twitter: a long link is shortened first (the shortening service, through URLDownload);
// the text "<title>: <link>" is composed within 140 characters; the reader authorises the
// application once through the PIN screen, whose access-token reply is kept in the keychain
// (TwitterAuthorizationCache); "Post Tweet" sends one status update through the OAuth
// engine, after the screen is dismissed.
//
// Facebook: the screen resumes or starts a Facebook Connect session (the login dialog opens
// when the screen appears without one), shows a preview line with the reader's first name
// (an FQL query), and posts through the stream dialog with a JSON attachment describing the
// story ("properties" with the "Brought to you by" site only for published apps).
//
//   auto share = ShareViewController::initWithServiceTypeTitleUrl(0, title, link);
//   share->messageView()->setText("");
//   page->presentModalViewControllerAnimated(share, true);
//
// A failed or silent shortening composes the text with the long link, as an empty reply
// does. Engine failures are only logged; the screen stays open with its text.
//
// Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"
#include "src/share/facebook/fb_dialog.h"
#include "src/share/facebook/fb_request.h"
#include "src/share/facebook/fb_session.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_controller.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_engine.h"

class URLDownload;

namespace platform {
class BarButtonItem;
class Label;
class NavigationBar;
class Toolbar;
}  // namespace platform

class ShareViewController : public platform::ViewController,
                            public platform::AlertViewDelegate,
                            public platform::TextViewDelegate,
                            public SA_OAuthTwitterControllerDelegate,
                            public SA_OAuthTwitterEngineDelegate,
                            public FBSessionDelegate,
                            public FBDialogDelegate,
                            public FBRequestDelegate {
public:
    static constexpr int kTwitterService = 0;
    static constexpr int kFacebookService = 1;

    // initWithServiceType:title:url:apiKey:apiSecret:templateId:
    static std::shared_ptr<ShareViewController> initWithServiceTypeTitleUrlApiKeyApiSecretTemplateId(
        int serviceType, std::optional<std::string> title, std::optional<std::string> url,
        std::optional<std::string> apiKey, std::optional<std::string> apiSecret,
        std::optional<std::string> templateId);
    // initWithServiceType:title:url: (no Facebook key, secret or template).
    static std::shared_ptr<ShareViewController> initWithServiceTypeTitleUrl(int serviceType,
                                                                            std::optional<std::string> title,
                                                                            std::optional<std::string> url);
    ShareViewController(int serviceType, std::optional<std::string> title, std::optional<std::string> url,
                        std::optional<std::string> apiKey, std::optional<std::string> apiSecret,
                        std::optional<std::string> templateId);
    ~ShareViewController() override;

    // ---- properties
    int shareServiceType() const { return shareServiceType_; }
    const std::optional<std::string>& linkTitle() const { return linkTitle_; }
    const std::optional<std::string>& linkUrl() const { return linkUrl_; }
    const std::string& defaultURL() const { return defaultURL_; }
    const std::optional<std::string>& description() const { return description_; }
    void setDescription(std::optional<std::string> text) { description_ = std::move(text); }
    const std::optional<std::string>& thumbnailURL() const { return thumbnailURL_; }
    void setThumbnailURL(std::optional<std::string> url) { thumbnailURL_ = std::move(url); }
    // Whether the application is published by the app-building service, and that service's
    // site (the attachment's "Brought to you by": its host as text, the address as link).
    bool isCorvaloPublish() const { return isCorvaloPublish_; }
    void setCorvaloPublish(bool publish, std::string siteURL) {
        isCorvaloPublish_ = publish;
        corvaloSiteURL_ = std::move(siteURL);
    }
    const std::shared_ptr<FBSession>& session() const { return session_; }
    std::int64_t facebookTemplateId() const { return facebookTemplateId_; }
    bool hiddenStatusBar() const { return hiddenStatusBar_; }
    bool isLoggedInToTwitter() const { return isLoggedInToTwitter_; }
    const std::shared_ptr<SA_OAuthTwitterEngine>& engine() const { return engine_; }

    const std::shared_ptr<platform::NavigationBar>& titleBar() const { return titleBar_; }
    const std::shared_ptr<platform::Toolbar>& toolBar() const { return toolBar_; }
    const std::shared_ptr<platform::BarButtonItem>& sendButton() const { return sendButton_; }
    const std::shared_ptr<platform::BarButtonItem>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<platform::BarButtonItem>& loginButton() const { return loginButton_; }
    const std::shared_ptr<platform::TextView>& messageView() const { return messageView_; }
    const std::shared_ptr<platform::Label>& messageTitleLabel() const { return messageTitleLabel_; }
    const std::shared_ptr<platform::Label>& staticUpdateLabel() const { return staticUpdateLabel_; }
    const std::shared_ptr<platform::Label>& characterCountLabel() const { return characterCountLabel_; }

    // ---- lifecycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ---- toolbar actions
    void send();
    void cancel();
    void twitterLoginTapped();

    // ---- steps
    void setupTwitter();
    void shortenUrl(const std::string& longUrl);
    void finishSetup(const std::string& link);
    void postTweet();
    void showLogin(const std::string& text);
    void showSendButtonAnimated(bool show, bool animated);
    void setupFacebook();
    void setupFacebookLayout();
    void postFacebookFeed();

    // ---- callbacks
    void receivedDataUrldownloadTag(const platform::Data& data, const std::shared_ptr<URLDownload>& download,
                                    const std::any& tag);
    void receivedDataError(const std::shared_ptr<URLDownload>& download, const std::any& tag);
    void textViewDidChange(platform::TextView& textView) override;
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alertView, long buttonIndex) override;

    void storeCachedTwitterOAuthDataForUsername(const std::string& data, const std::string& username) override;
    std::optional<std::string> cachedTwitterOAuthDataForUsername(const std::string& username) override;
    void requestSucceeded(const std::string& identifier) override;
    void requestFailedWithError(const std::string& identifier, const platform::Error& error) override;

    void OAuthTwitterControllerAuthenticatedWithUsername(SA_OAuthTwitterController& controller,
                                                         const std::string& username) override;
    void OAuthTwitterControllerFailed(SA_OAuthTwitterController& controller) override;
    void OAuthTwitterControllerCanceled(SA_OAuthTwitterController& controller) override;

    void sessionDidLogin(FBSession& session, std::uint64_t uid) override;
    void sessionDidLogout(FBSession& session) override;
    void requestDidLoad(FBRequest& request, const platform::Value& result) override;
    void dialogDidSucceed(FBDialog& dialog) override;
    void dialogDidCancel(FBDialog& dialog) override;

private:
    std::shared_ptr<ShareViewController> self();
    void logoutOfTwitter();
    void setLoginButtonTitle(const std::string& title);
    // The stream attachment, written as JSON in the service's member order.
    std::string facebookAttachment() const;

    int shareServiceType_;
    std::optional<std::string> linkTitle_;
    std::optional<std::string> linkUrl_;
    std::optional<std::string> apiKey_;
    std::optional<std::string> apiSecret_;
    std::string defaultURL_;
    std::optional<std::string> description_;
    std::optional<std::string> thumbnailURL_;
    std::int64_t facebookTemplateId_ = 0;
    bool hiddenStatusBar_ = false;
    bool isLoggedInToTwitter_ = false;
    std::shared_ptr<SA_OAuthTwitterEngine> engine_;
    std::shared_ptr<FBSession> session_;
    bool isCorvaloPublish_ = false;
    std::string corvaloSiteURL_;

    std::shared_ptr<platform::NavigationBar> titleBar_;
    std::shared_ptr<platform::Toolbar> toolBar_;
    std::shared_ptr<platform::BarButtonItem> sendButton_;
    std::shared_ptr<platform::BarButtonItem> cancelButton_;
    std::shared_ptr<platform::BarButtonItem> spaceButton_;
    std::shared_ptr<platform::BarButtonItem> loginButton_;
    std::shared_ptr<platform::TextView> messageView_;
    std::shared_ptr<platform::Label> messageTitleLabel_;
    std::shared_ptr<platform::Label> staticUpdateLabel_;
    std::shared_ptr<platform::Label> characterCountLabel_;
};
