/*
 * An ad web view that, on systems where webViewTakesTouches holds, claims every hit inside itself.
 * It records the inner view actually hit in GADUtilities' private-object table under this view and
 * forwards began, ended and cancelled touches to it. Moves are dropped. Began and ended touches
 * also send positions and times to the signals provider. The destructor removes the table entry.
 */
#include "src/ads/google/gad_ad_web_view.h"

#include <cmath>

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/touch.h"
#include "src/ads/google/gad_signals_provider.h"
#include "src/ads/google/gad_utilities.h"

namespace {

bool webViewTakesTouches() {
    int major = 0, minor = 0;
    GADUtilities::getOSMajorMinorBugFix(&major, &minor, nullptr);
    return major < 3 || (major == 3 && minor != 2);
}

}  // namespace

GADAdWebView::~GADAdWebView() { GADUtilities::removePrivateObjectForKey(this); }

std::shared_ptr<platform::Responder> GADAdWebView::webViewResponder() const {
    return platform::pointerCast<platform::Responder>(GADUtilities::privateObjectForKey(this));
}

std::shared_ptr<platform::View> GADAdWebView::hitTest(platform::Point point, const platform::Event* event) {
    auto hit = WebView::hitTest(point, event);
    if (!pointInside(point, event)) return hit;
    // The inner view is recorded before choosing what to return, so later touch methods can find
    // it. Points outside the view return the base result with nothing recorded.
    if (hit) GADUtilities::setPrivateObjectForKey(hit, shared_from_this());
    return webViewTakesTouches() ? selfView() : hit;
}

void GADAdWebView::touchesBegan(const platform::TouchSet& touches, const platform::Event* event) {
    if (!touches.empty()) {
        const auto& touch = touches.front();
        platform::Point at = touch->locationInView(this);
        // Flooring rounds toward negative infinity, so 10.7 becomes 10 and -0.5 becomes -1.
        GADSignalsProvider::shared()->gad_ghtbg(int(std::floor(at.x)), int(std::floor(at.y)), touch->timestamp());
    }
    auto responder = webViewResponder();
    // Touches are not forwarded to the web view itself, because that would re-enter this method
    // without end.
    if (responder && responder.get() != this) responder->touchesBegan(touches, event);
}

void GADAdWebView::touchesEnded(const platform::TouchSet& touches, const platform::Event* event) {
    if (!touches.empty()) GADSignalsProvider::shared()->gad_ghteg(touches.front()->timestamp());
    auto responder = webViewResponder();
    if (responder && responder.get() != this) responder->touchesEnded(touches, event);
}

void GADAdWebView::touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) {
    auto responder = webViewResponder();
    if (responder && responder.get() != this) responder->touchesCancelled(touches, event);
}
