/*
 * The flex ad's container view clips its elements and treats a touch as its own only inside the
 * touchable area and after the initial ignore time. It records each such touch, and when a touch
 * lifts it gathers every flex view's interaction history under that view's ui tag and passes the
 * whole set to the controller as a click. The first draw, or the first question about time since
 * render, stamps the render time. That stamp tells each flex view it appeared, optionally inside
 * one animation transaction, and loads the ad's accounting pixel.
 */
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"

#include "platform/foundation/clock.h"
#include "platform/ui/animation_transaction.h"
#include "platform/ui/touch.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_controller.h"

AdMobFlexAdContainerView::AdMobFlexAdContainerView(platform::Rect frame) : AdMobSingleAdView(frame) {
    setClipsToBounds(true);
    setOpaque(false);
    setBackgroundColor(platform::Color::clearColor());
    setUiTag("container");
    touchableArea_ = bounds();
}

void AdMobFlexAdContainerView::recordFirstRenderIfNecessary() {
    // The stamp is set before the views are told, so a call made while they react returns here and
    // the pixel loads once.
    if (dateOfFirstRender_) return;
    dateOfFirstRender_ = platform::Clock::now();
    if (useCATransaction_) platform::AnimationTransaction::begin();
    forEachFlexViewInTree(*this, [](platform::View&, AdMobFlexAdViewProtocol& view) { view.viewDidAppear(); });
    if (useCATransaction_) platform::AnimationTransaction::commit();
    if (auto shown = ad()) shown->loadAccountingPixel();
}

double AdMobFlexAdContainerView::timeIntervalSinceFirstRender() {
    recordFirstRenderIfNecessary();
    return platform::Clock::now() - *dateOfFirstRender_;
}

bool AdMobFlexAdContainerView::touchIsInSelf(const platform::Touch& touch) {
    // Example: with an ignore time of 0.5, a touch 0.3 s after the first render is not the ad's. A
    // touch before any draw stamps the render now, so it sees about 0 and is refused whenever the
    // ignore time is above 0.
    return touchableArea_.contains(touch.locationInView(this)) &&
           timeIntervalSinceFirstRender() > initialTouchIgnoreDuration_;
}

void AdMobFlexAdContainerView::drawRect(const platform::Rect&) { recordFirstRenderIfNecessary(); }

void AdMobFlexAdContainerView::touchesBegan(const platform::TouchSet& touches, const platform::Event*) {
    if (touches.empty() || !touchIsInSelf(*touches.front())) return;
    setTouched(true);
    storedTouches_.recordAtTime(*touches.front(), false, *this, timeIntervalSinceFirstRender());
}

void AdMobFlexAdContainerView::touchesMoved(const platform::TouchSet& touches, const platform::Event*) {
    if (!touches.empty()) setTouched(touchIsInSelf(*touches.front()));
}

void AdMobFlexAdContainerView::touchesEnded(const platform::TouchSet& touches, const platform::Event*) {
    // Cleared first, so the touched state ends even when the finger lifts outside the area.
    setTouched(false);
    if (touches.empty() || !touchIsInSelf(*touches.front())) return;
    storedTouches_.recordAtTime(*touches.front(), true, *this, timeIntervalSinceFirstRender());
    click();
}

void AdMobFlexAdContainerView::touchesCancelled(const platform::TouchSet&, const platform::Event*) { setTouched(false); }

void AdMobFlexAdContainerView::click() {
    platform::Value gathered = platform::Value::dictionary();
    forEachFlexViewInTree(*this, [&](platform::View&, AdMobFlexAdViewProtocol& view) {
        platform::Value history = view.userInteractionHistory();
        // Views with no history or an empty tag are left out; of two views sharing a tag, the one
        // met later in the walk wins.
        if (!history.isNull() && !view.uiTag().empty()) gathered.set(view.uiTag(), std::move(history));
    });
    auto target = controller();
    if (!target) return;
    target->clickWithData(*this, platform::Value::dictionary({{"interactions", std::move(gathered)}}));
}

void AdMobFlexAdContainerView::flexAdKilled() {
    forEachFlexViewInTree(*this, [](platform::View&, AdMobFlexAdViewProtocol& view) { view.setFlexAd({}); });
}

platform::Value AdMobFlexAdContainerView::userInteractionHistory() const { return storedTouches_.history(); }

void AdMobFlexAdContainerView::viewDidAppear() { addAnimationTo(*this); }
