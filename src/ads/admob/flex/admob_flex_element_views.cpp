/*
 * Bodies of the gradient and touch-forwarding views: the gradient is opaque and draws its shine
 * background from its three stored values whenever it draws, while the forwarding view hands each
 * touch phase to its delegate.
 */
#include "src/ads/admob/flex/admob_flex_element_views.h"

#include "src/ads/admob/admob_shine_drawing.h"

AdMobGradientView::AdMobGradientView(platform::Rect frame, platform::Color baseColor, double initialAlpha,
                                     double endPointY)
    : platform::View(frame), baseGradientColor_(baseColor), initialAlpha_(initialAlpha), endPointY_(endPointY) {
    setOpaque(true);
}

void AdMobGradientView::drawRect(const platform::Rect&) {
    drawShineBackgroundWithBaseColorInitialAlphaEndPoint(*this, baseGradientColor_, initialAlpha_, endPointY_);
}

AdMobTouchForwardingView::AdMobTouchForwardingView(platform::Rect frame, std::weak_ptr<platform::Responder> delegate)
    : platform::View(frame), delegate_(std::move(delegate)) {
    // The view adds no colour of its own over the page content it holds.
    setBackgroundColor(platform::Color::clearColor());
}

void AdMobTouchForwardingView::touchesBegan(const platform::TouchSet& touches, const platform::Event* event) {
    // Once the delegate is gone, touches are dropped instead of going to the base view.
    if (auto target = delegate_.lock()) target->touchesBegan(touches, event);
}

void AdMobTouchForwardingView::touchesMoved(const platform::TouchSet& touches, const platform::Event* event) {
    if (auto target = delegate_.lock()) target->touchesMoved(touches, event);
}

void AdMobTouchForwardingView::touchesEnded(const platform::TouchSet& touches, const platform::Event* event) {
    if (auto target = delegate_.lock()) target->touchesEnded(touches, event);
}

void AdMobTouchForwardingView::touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) {
    if (auto target = delegate_.lock()) target->touchesCancelled(touches, event);
}
