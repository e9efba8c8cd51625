/*
 * Does the ad view's web work. It builds a transparent, non-scrolling web view that fills the ad
 * view, loads HTML while keeping the last string, and runs page functions. On request it grows the
 * ad over the whole screen and later restores it, and it reports taps outside an expanded ad to
 * the page. resizeLeftTopRightBottom and touchesEnded share isAdExpanded_ and the saved frames.
 * setUpWebView must run before any other method, since they all dereference webView_.
 */
#include "src/ads/google/gad_ad_view_private.h"

#include "platform/ui/scroll_view.h"
#include "platform/ui/screen.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_ad_web_view.h"
#include "src/ads/google/gad_notification_center.h"

// adView is dereferenced here and kept as a plain pointer, so it must be non-null and outlive this
// worker. The colour read here is what a collapse restores until a first expansion saves a newer
// one.
GADAdViewPrivate::GADAdViewPrivate(GADAdView* adView) : adView_(adView), backgroundColor_(adView->backgroundColor()) {}

void GADAdViewPrivate::setUpWebView() {
    webView_ = std::make_shared<GADAdWebView>(adView_->frame());
    webView_->setOpaque(false);
    webView_->setBackgroundColor(platform::Color::clearColor());
    // Flexible width and height keep the web view filling the ad view while the ad is not
    // expanded.
    webView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    webView_->setDataDetectorTypes(platform::DataDetectorTypes::None);
    adView_->setOpaque(false);
    adView_->setMultipleTouchEnabled(true);
    adView_->addSubview(webView_);
    if (auto scroller = webView_->scrollView()) scroller->setScrollEnabled(false);
    adView_->bringSubviewToFront(webView_);
}

std::string GADAdViewPrivate::callJSFunctionWithParam(const std::string& function, const platform::Value& param) {
    return webView_->stringByEvaluatingJavaScriptFromString(GADAdView::stringToCallJSFunctionWithParam(function, param));
}

void GADAdViewPrivate::loadHTMLStringBaseURL(const std::string& html, const std::optional<platform::URL>& baseURL) {
    // Stopping first keeps a page still loading from finishing over the new one. html_ records the
    // string asked for, even if the load later fails.
    webView_->stopLoading();
    webView_->loadHTMLStringBaseURL(html, baseURL);
    html_ = html;
}

bool GADAdViewPrivate::resizeLeftTopRightBottom(int left, int top, int right, int bottom) {
    // Any positive inset means expand; all zero or negative means collapse. For example, (0,0,0,0)
    // collapses and (0,100,0,0) expands.
    const bool expand = left > 0 || top > 0 || right > 0 || bottom > 0;
    platform::Rect webFrame = webView_->frame();
    platform::Rect adFrame = adView_->frame();
    // Autoresizing is switched off so that stretching the ad view to the screen does not stretch
    // the web view; both frames are set explicitly below.
    webView_->setAutoresizingMask(platform::ViewAutoresizing::None);
    std::optional<platform::Color> background;

    if (expand) {
        // A second expansion keeps what the first saved, so the collapse still restores
        // the ad as it was, and measures from it.
        if (!isAdExpanded_) {
            savedAdViewFrame_ = adFrame;
            savedWebViewFrame_ = webFrame;
            backgroundColor_ = adView_->backgroundColor();
        } else {
            webFrame = savedWebViewFrame_;
        }
        const platform::Rect screen = platform::Screen::bounds();
        adFrame = screen;
        background = platform::Color::colorWithWhiteAlpha(0.5, 0.5);
        // The page's numbers may be anything an int holds: their sum is taken in the frame's
        // own type, where it cannot overflow.
        webFrame.size.height += double(top) + double(bottom);
        // Example: a web frame at y 0 with height 50, an ad at y 430, a screen origin of 0, top
        // 100 and bottom 0. The height becomes 150 and y becomes (0-100)+(430-0)=330, so the web
        // view grows upward and its bottom stays at 480, where the ad's bottom was.
        webFrame.origin.y = (webFrame.origin.y - top) + (savedAdViewFrame_.origin.y - screen.origin.y);
        isAdExpanded_ = true;
    } else {
        // When nothing has been saved yet, the frames stay as they are and only the background is
        // reset.
        if (!savedWebViewFrame_.isEmpty()) {
            adFrame = savedAdViewFrame_;
            webFrame = savedWebViewFrame_;
            isAdExpanded_ = false;
        }
        background = backgroundColor_;
    }

    // Raising the ad view within its superview lets the full-screen ad cover its siblings.
    if (auto superview = adView_->superview()) superview->bringSubviewToFront(adView_->selfView());
    adView_->setBackgroundColor(background);
    adView_->setFrame(adFrame);
    webView_->setFrame(webFrame);
    return expand;
}

void GADAdViewPrivate::touchesEnded(const platform::TouchSet& touches) {
    // Only an expanded ad reports outside taps, and only the first touch of the set counts.
    if (touches.empty() || !isAdExpanded_) return;
    const auto& touch = touches.front();
    platform::Point at = touch->locationInView(touch->view().get());
    platform::Rect web = webView_->frame();
    if (web.contains(at)) return;
    // The page receives the tap point and the web view's rectangle, each truncated to int.
    platform::Value info = platform::Value::dictionary({{"click_x", int(at.x)},
                                                        {"click_y", int(at.y)},
                                                        {"ad_width", int(web.size.width)},
                                                        {"ad_height", int(web.size.height)},
                                                        {"ad_x", int(web.origin.x)},
                                                        {"ad_y", int(web.origin.y)}});
    webView_->stringByEvaluatingJavaScriptFromString(GADNotificationCenter::jsNotificationScript("click_outside_ad", info));
}
