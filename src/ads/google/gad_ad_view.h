// GADAdView: the view of a Google ad controller, which the host places in its layout. It
// hosts a transparent web view (GADAdWebView) that shows the ad page, runs page functions,
// keeps the last HTML it loaded, grows over the whole screen when the page asks to expand
// and shrinks back, and tells an expanded ad of taps outside it. Its worker,
// GADAdViewPrivate, is owned by the view.
//
//   view->callJSFunctionWithParam("adsense.mobileads.afoa.showLoadedAds", platform::Value::dictionary());
//   bool expanded = view->resizeLeftTopRightBottom(0, 100, 0, 0);
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view.h"

class GADAdViewPrivate;

// What runs a page function: "name(JSON of the parameters)".
class GADJavascriptRunner {
public:
    virtual ~GADJavascriptRunner() = default;
    virtual std::string callJSFunctionWithParam(const std::string& function, const platform::Value& param) = 0;
};

class GADAdView : public platform::View, public GADJavascriptRunner {
public:
    explicit GADAdView(const platform::Rect& frame = {});
    ~GADAdView() override;

    static std::string stringToCallJSFunctionWithParam(const std::string& function, const platform::Value& param);
    std::string callJSFunctionWithParam(const std::string& function, const platform::Value& param) override;
    void loadHTMLStringBaseURL(const std::string& html, const std::optional<platform::URL>& baseURL);
    // Expands (any argument above 0) or collapses; answers whether the ad is now expanded.
    bool resizeLeftTopRightBottom(int left, int top, int right, int bottom);
    bool isAdExpanded() const;
    const std::string& html() const;
    const std::shared_ptr<platform::WebView>& webView() const;
    // The web view's delegate.
    void setDelegate(std::weak_ptr<platform::WebViewDelegate> delegate);
    std::shared_ptr<platform::WebViewDelegate> delegate() const;

    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;

    std::string kindName() const override { return "GADAdView"; }

private:
    std::unique_ptr<GADAdViewPrivate> worker_;
};
