// GADAdViewPrivate: the worker of GADAdView (see gad_ad_view.h): the web view's set-up,
// page functions, the last HTML, expansion over the screen and collapse, and the
// outside-tap report of an expanded ad. Owned by its view, which it reaches by a plain
// pointer. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/touch.h"
#include "platform/ui/web_view.h"

class GADAdView;

class GADAdViewPrivate {
public:
    explicit GADAdViewPrivate(GADAdView* adView);

    void setUpWebView();
    std::string callJSFunctionWithParam(const std::string& function, const platform::Value& param);
    void loadHTMLStringBaseURL(const std::string& html, const std::optional<platform::URL>& baseURL);
    bool resizeLeftTopRightBottom(int left, int top, int right, int bottom);
    void touchesEnded(const platform::TouchSet& touches);

    const std::string& html() const { return html_; }
    bool isAdExpanded() const { return isAdExpanded_; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }

private:
    GADAdView* adView_;
    std::shared_ptr<platform::WebView> webView_;
    std::string html_;
    platform::Rect savedAdViewFrame_;
    platform::Rect savedWebViewFrame_;
    bool isAdExpanded_ = false;
    std::optional<platform::Color> backgroundColor_;
};
