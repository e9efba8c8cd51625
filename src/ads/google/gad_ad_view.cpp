/*
 * Acts as a thin view that forwards page-function calls, HTML loading, resizing, the expanded
 * state and the stored HTML to a GADAdViewPrivate it creates and owns. The constructor sets up the
 * web view at once, so webView, setDelegate and delegate can be used right after construction. Of
 * the touch events, only touchesEnded is forwarded; began and cancelled are swallowed.
 */
#include "src/ads/google/gad_ad_view.h"

#include "src/ads/google/gad_ad_view_private.h"
#include "src/ads/google/gad_utilities.h"

GADAdView::GADAdView(const platform::Rect& frame) : View(frame), worker_(std::make_unique<GADAdViewPrivate>(this)) {
    worker_->setUpWebView();
}

GADAdView::~GADAdView() = default;

// Builds the call text name(JSON). A parameter that is not a dictionary is sent as an empty
// object, so "f" with a number gives f({}).
std::string GADAdView::stringToCallJSFunctionWithParam(const std::string& function, const platform::Value& param) {
    return function + "(" + GADUtilities::dictionaryAsJSON(param.isDictionary() ? param : platform::Value::dictionary()) + ")";
}

std::string GADAdView::callJSFunctionWithParam(const std::string& function, const platform::Value& param) {
    return worker_->callJSFunctionWithParam(function, param);
}

void GADAdView::loadHTMLStringBaseURL(const std::string& html, const std::optional<platform::URL>& baseURL) {
    worker_->loadHTMLStringBaseURL(html, baseURL);
}

bool GADAdView::resizeLeftTopRightBottom(int left, int top, int right, int bottom) {
    return worker_->resizeLeftTopRightBottom(left, top, right, bottom);
}

bool GADAdView::isAdExpanded() const { return worker_->isAdExpanded(); }
const std::string& GADAdView::html() const { return worker_->html(); }
const std::shared_ptr<platform::WebView>& GADAdView::webView() const { return worker_->webView(); }
void GADAdView::setDelegate(std::weak_ptr<platform::WebViewDelegate> delegate) { worker_->webView()->setDelegate(std::move(delegate)); }
std::shared_ptr<platform::WebViewDelegate> GADAdView::delegate() const { return worker_->webView()->delegate(); }

void GADAdView::touchesBegan(const platform::TouchSet&, const platform::Event*) {}
void GADAdView::touchesCancelled(const platform::TouchSet&, const platform::Event*) {}
void GADAdView::touchesEnded(const platform::TouchSet& touches, const platform::Event*) { worker_->touchesEnded(touches); }
