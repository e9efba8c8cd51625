// AdMobWebView: the web view that AdMob uses for HTML inside ads and landing pages. It is
// its own web-view delegate; an outside listener (the landing page showing it, say) may
// take over the delegate calls. It routes the links its pages follow (the link rules
// below), tells its page about SDK events through the page's "admob.onEvent" function
// (when the page has one),
// takes commands from its page ("admob://<command>?<arguments>"), reports each new page to
// the visit pinger, shows one alert for load errors, keeps one click-action opener per
// link, and knows the landing page that shows it.
//
//   auto web = AdMobWebView::create(platform::Screen::bounds());
//   web->setDelegate(page);                 // an AdMobWebViewListener, held weakly
//   web->setPubDelegate(wrapper);
//   web->loadRequest(platform::URLRequest(url));
//   web->notifyHtmlOfEvent("landingPageDidAppear");   // admob.onEvent('landingPageDidAppear', null)
//
// Navigation decisions: a listener that answers one decides; otherwise a URL of the
// scheme "admob" is a command (refused as a navigation, and run), and any other URL goes
// through the link rules (launchWithOpenerOrReturnYESForBrowser): file refused, about
// allowed, mailto to the mail sheet, http(s) loading in place (or a movie link played
// without the newer movie interface), anything else (other schemes, store and
// video-site links) leaving the application through the page's gate (page_message_gate.h:
// asked by the page's own work, on the reader's tap only).
//
// Commands: "launch" (a link through the same rules, a browser link opening the in-app
// browser), "log" and "closecanvas" are taken from any page; "open" (and the flex page's
// "ready" and "movie") only when the page that sends it is the ad's own (its trusted
// origins: by default the origin of the first page the view finished loading), and are
// refused and logged from any other page the view was sent to. Other commands are ignored.
//
// Create with create() (loads post to the run loop with a weak reference to the view).
// The listener, the publisher delegate and the landing page are held weakly. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/mail_compose_view_controller.h"
#include "platform/ui/page_holdings.h"
#include "platform/ui/web_view.h"

namespace platform {
class AlertView;
}
class AdMobAnalyticsData;
class AdMobDelegateWrapper;
class AdMobModalViewController;
class AdMobOpener;
class AdMobWebView;

// The outside listener. Each call answers whether the listener handled it: a decision
// (nullopt: not taken) or true for an event it took. The defaults take nothing.
class AdMobWebViewListener {
public:
    virtual ~AdMobWebViewListener() = default;
    virtual std::optional<bool> webViewShouldStartLoadWithRequestNavigationType(AdMobWebView&, const platform::URLRequest&,
                                                                                platform::WebViewNavigationType) {
        return std::nullopt;
    }
    virtual bool webViewDidStartLoad(AdMobWebView&) { return false; }
    virtual bool webViewDidFinishLoad(AdMobWebView&) { return false; }
    virtual bool webViewDidFailLoadWithError(AdMobWebView&, const platform::Error&) { return false; }
};

class AdMobWebView : public platform::WebView,
                     public platform::WebViewDelegate,
                     public platform::MailComposeViewControllerDelegate {
public:
    // Pages scaled to fit, flexible width, height, top and bottom margins, not opaque,
    // black background, no openers yet.
    static std::shared_ptr<AdMobWebView> create(platform::Rect frame);
    explicit AdMobWebView(platform::Rect frame);
    ~AdMobWebView() override;

    // The outside listener (the web view's own delegate is always the view itself: these
    // stand in for the platform view's delegate accessors).
    std::shared_ptr<AdMobWebViewListener> delegate() const { return webViewDelegateListener_.lock(); }
    void setDelegate(std::weak_ptr<AdMobWebViewListener> listener) { webViewDelegateListener_ = std::move(listener); }

    // Also handed to every cached opener.
    std::shared_ptr<AdMobDelegateWrapper> pubDelegate() const { return pubDelegate_.lock(); }
    void setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate);
    // Not opaque with a clear background when set; opaque (keeping its colour) otherwise.
    bool transparent() const { return transparent_; }
    void setTransparent(bool transparent);
    const std::shared_ptr<AdMobAnalyticsData>& analytics() const { return analytics_; }
    void setAnalytics(std::shared_ptr<AdMobAnalyticsData> analytics) { analytics_ = std::move(analytics); }
    std::shared_ptr<AdMobModalViewController> admobViewController() const { return admobViewController_.lock(); }
    void setAdmobViewController(std::weak_ptr<AdMobModalViewController> controller) {
        admobViewController_ = std::move(controller);
    }

    // ---- The ad's own pages (the senders whose "open" is honoured)
    // Trusts the origin of `url` ("" for a page given as HTML without an address). Once an
    // origin is named, the first finished page no longer names one.
    void addTrustedOrigin(const std::optional<platform::URL>& url);
    // Whether the page shown now is one of the ad's own.
    bool isShowingOwnPage() const;
    // "scheme://host[:port]" in lower case; "" without a URL or a host.
    static std::string originOf(const std::optional<platform::URL>& url);

    // Evaluates "admob.onEvent('<event>', null)" in the page, when the page defines "admob".
    void notifyHtmlOfEvent(const std::string& event);

    // The opener cached for `link`, or a new one cached under it: made from `json` when
    // given, else plain; either way with the publisher delegate. One a page's message makes
    // is the page's (platform/ui/page_holdings.h): none past the page's bound, and it is
    // forgotten when the page is stopped or goes.
    virtual std::shared_ptr<AdMobOpener> openerForLinkInitWithJSON(const std::string& link,
                                                                  const std::optional<platform::Data>& json);
    // The link rules; true when the URL should load in this view.
    bool launchWithOpenerOrReturnYESForBrowser(const platform::URL& url);
    // Leaves the application for `url` through the opener cached for it, when the page's gate
    // lets the link out (page_message_gate.h: the reader's tap only).
    void launchApplicationThroughOpener(const std::string& url);
    // A mail about the page: the mail sheet through the landing page when mail can be sent
    // and a landing page shows this view; else the mail application with
    // "mailto:?subject=…&body=…".
    void mailWithSubjectBody(const std::string& subject, const std::string& body);
    static bool mailComposeControllerExists() { return true; }
    // The load-error alert (made on the first error that is shown).
    const std::shared_ptr<platform::AlertView>& failAlert() const { return failAlert_; }
    // The message a load error shows; empty for the silent ones (-999, WebKit 102).
    static std::string failMessageForError(const platform::Error& error);

    // ---- platform::WebViewDelegate (the view is its own)
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    // ---- platform::MailComposeViewControllerDelegate
    void mailComposeControllerDidFinishWithResultError(platform::MailComposeViewController& controller,
                                                       platform::MailComposeResult result,
                                                       const platform::Error* error) override;

    std::string kindName() const override { return "AdMobWebView"; }

protected:
    // A command of the page; `arguments` are the query's pairs (lower-cased keys).
    virtual void handleBridgeCommand(const std::string& command, const platform::Value& arguments,
                                     const std::string& commandURL);
    // Whether "launch" and "open" may act now (a flex page refuses them while a landing
    // page is up).
    virtual bool acceptsClicks() const { return true; }
    // Refused unless the page shown is the ad's own; logs the refusal.
    bool commandIsFromOwnPage(const std::string& command) const;

private:
    void runOpenCommand(const platform::Value& arguments, const std::string& commandURL);
    void runLaunchCommand(const platform::Value& arguments, const std::string& commandURL);
    // The page that made the opener kept for `link` was stopped or went.
    void forgetOpener(const std::string& link);
    void presentMailSheet(const std::string& address, const platform::Value& fields);
    void launchMailAppOnDeviceBody(const std::string& subject, const std::string& body);
    void reportVisit();
    void showFailAlert(const std::string& message);
    // "admob.onEvent('<event>', <argument>)", when the page defines "admob".
    void tellPage(const std::string& event, const std::string& argument);

    std::weak_ptr<AdMobWebViewListener> webViewDelegateListener_;
    bool transparent_ = false;
    struct KeptOpener {
        std::shared_ptr<AdMobOpener> opener;
        std::shared_ptr<platform::PageHoldings::Holding> holding;  // of the page that made it, if one did
    };
    std::map<std::string, KeptOpener> openers_;
    std::weak_ptr<AdMobDelegateWrapper> pubDelegate_;
    std::weak_ptr<AdMobModalViewController> admobViewController_;
    std::shared_ptr<platform::AlertView> failAlert_;
    std::shared_ptr<AdMobAnalyticsData> analytics_;
    std::optional<std::string> lastAnalyticsPageURL_;
    std::vector<std::string> trustedOrigins_;
    bool trustsFirstFinishedPage_ = true;
};
