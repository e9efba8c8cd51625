// AdMobFlexWebView: the web-page element of a flex ad. Besides being an AdMobWebView it
// hands the page the element's data and the publisher's colours and waits for the page's
// answer, counts as one asset of the flex ad, records touches like the other elements,
// sends the page the flex ad's events ("onScreen", the landing-page and termination
// events), and refuses clicks while a landing page is up.
//
// Readiness: a page given as HTML counts ready when its load starts; a page loaded by URL
// without data when it finishes loading; a page with data once it answers
// "admob://ready?success=true" to the "admob.init(<data>, <sdk data>)" call made after it
// finished loading. Any other answer, a failed load, or 10 s of silence fail the asset.
// The element's own page is the origin of its HTML's base address, or the origin its URL
// ends on: only there are "ready", "open" and "movie" taken.
//
// Create with create(). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "src/ads/admob/admob_web_view.h"
#include "src/ads/admob/flex/admob_flex_element_views.h"

class AdMobView;

class AdMobFlexWebView : public AdMobFlexTouchRecordingView<AdMobWebView> {
public:
    // Interactive and transparent.
    static std::shared_ptr<AdMobFlexWebView> create(platform::Rect frame);
    explicit AdMobFlexWebView(platform::Rect frame);
    ~AdMobFlexWebView() override;

    void passInData(platform::Value data) { dataForWebView_ = std::move(data); }
    void passInSDKData(platform::Value data) { sdkDataForWebView_ = std::move(data); }
    // Loads `html`; the element counts ready when the load starts. Its base address's
    // origin is the element's own.
    void loadHTMLStringBaseURL(const std::string& html, const std::optional<platform::URL>& baseURL);
    // Once, after the page has loaded: "admob.init(<data>, <sdk data>)", then waits 10 s
    // for the page's "ready".
    void feedDataThroughJavaScript();
    void webViewDidNotRespond();
    void readyToShow();
    bool preventClicks() const { return preventClicks_; }

    // ---- AdMobWebView
    std::shared_ptr<AdMobOpener> openerForLinkInitWithJSON(const std::string& link,
                                                          const std::optional<platform::Data>& json) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    // ---- AdMobFlexAdViewProtocol
    void viewDidAppear() override;
    void setFlexAd(std::weak_ptr<AdMobFlexAd> flexAd) override { flexAd_ = std::move(flexAd); }
    // The banner's wrapper reaches the page's openers (and the landing pages they show).
    void setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) override {
        AdMobWebView::setPubDelegate(std::move(delegate));
    }
    bool requiresAsset() const override { return true; }
    void applicationWillTerminate() override;
    void willPresentFullScreenModal() override;
    void didPresentFullScreenModal() override;
    void willDismissFullScreenModal() override;
    void didDismissFullScreenModal() override;

    std::string kindName() const override { return "AdMobFlexWebView"; }

protected:
    void handleBridgeCommand(const std::string& command, const platform::Value& arguments,
                             const std::string& commandURL) override;
    bool acceptsClicks() const override { return !preventClicks_; }

private:
    // The banner the ad is shown in, which the pages its clicks open grow from and hand the
    // screen back to: the one whose controller placed the ad, or, while the ad is still
    // being built, the one its wrapper serves (a page may open before the ad is shown).
    std::shared_ptr<AdMobView> banner() const;
    void assetFailedToLoad();
    // "admob://movie?action=…[&url=…][&remove]" from the ad's own page: drives the flex
    // ad's movie element (admob_flex_web_view_movie.cpp).
    void runMovieCommand(const platform::Value& arguments);

    std::weak_ptr<AdMobFlexAd> flexAd_;
    bool notifiedReadyState_ = false;
    platform::Value dataForWebView_;
    platform::Value sdkDataForWebView_;
    bool passedDataToWebView_ = false;
    bool webViewHasLoaded_ = false;
    bool dataProcessed_ = false;
    bool preventClicks_ = false;
    bool readyWhenLoadStarts_ = false;
};
