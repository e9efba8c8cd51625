// AdMobWebView: the web view that AdMob uses for HTML inside ads and landing pages. It is
// its own web-view delegate; an outside listener (the landing page showing it, say) may
// take over the delegate calls. It tells its page about SDK events through the page's
// "admob.onEvent" function, keeps one click-action opener per link, and knows the
// landing page that shows it.
//
//   auto web = AdMobWebView::create(platform::Screen::bounds());
//   web->setDelegate(page);                 // an AdMobWebViewListener, held weakly
//   web->setPubDelegate(wrapper);
//   web->loadRequest(platform::URLRequest(url));
//   web->notifyHtmlOfEvent("landingPageDidAppear");   // admob.onEvent('landingPageDidAppear', null)
//
// Navigation decisions: a listener that answers one decides; otherwise a URL of the
// scheme "admob" is a command of the page and is refused as a navigation, and any other
// URL loads.
//
// Create with create() (loads post to the run loop with a weak reference to the view).
// The listener, the publisher delegate and the landing page are held weakly. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/web_view.h"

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

class AdMobWebView : public platform::WebView, public platform::WebViewDelegate {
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

    // Evaluates "admob.onEvent('<event>', null)" in the page.
    void notifyHtmlOfEvent(const std::string& event);

    // The opener cached for `link`, or a new one cached under it: made from `json` when
    // given, else plain; either way with the publisher delegate.
    std::shared_ptr<AdMobOpener> openerForLinkInitWithJSON(const std::string& link,
                                                          const std::optional<platform::Data>& json);
    // Leaves the application for `url` through the opener cached for it.
    void launchApplicationThroughOpener(const std::string& url);
    // A mail about the page: the mail application with "mailto:?subject=…&body=…".
    void mailWithSubjectBody(const std::string& subject, const std::string& body);

    // ---- platform::WebViewDelegate (the view is its own)
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    std::string kindName() const override { return "AdMobWebView"; }

private:
    std::weak_ptr<AdMobWebViewListener> webViewDelegateListener_;
    bool transparent_ = false;
    std::map<std::string, std::shared_ptr<AdMobOpener>> openers_;
    std::weak_ptr<AdMobDelegateWrapper> pubDelegate_;
    std::weak_ptr<AdMobModalViewController> admobViewController_;
    std::shared_ptr<AdMobAnalyticsData> analytics_;
};
