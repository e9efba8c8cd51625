/*
 * Gives the flex protocol its shared bodies: starting an element's animation, keeping an element's
 * touch history against the container's clock, and walking a view tree for the views that speak
 * the protocol. record picks one touch and the time, recordAtTime passes the whole history through
 * the single-ad view's recorder and keeps what comes back, and history wraps the result for the
 * click.
 */
#include "src/ads/admob/flex/admob_flex_ad_view_protocol.h"

#include "platform/ui/layer.h"
#include "platform/ui/touch.h"
#include "platform/ui/view.h"
#include "src/ads/admob/admob_single_ad_view.h"
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"

void AdMobFlexAdViewProtocol::addAnimationTo(platform::View& view) const {
    if (animation_) view.layer().addAnimation(animation_, "");
}

void AdMobFlexTouchHistory::record(const platform::TouchSet& touches, bool isTouchEnd, const platform::View& view) {
    // Only the first touch of a set is recorded; an empty set or a null first touch records
    // nothing.
    if (touches.empty() || !touches.front()) return;
    auto container = containerView();
    // With the container gone the record is timed 0; asking the container may itself start its
    // clock.
    recordAtTime(*touches.front(), isTouchEnd, view, container ? container->timeIntervalSinceFirstRender() : 0);
}

void AdMobFlexTouchHistory::recordAtTime(const platform::Touch& touch, bool isTouchEnd, const platform::View& view,
                                         double time) {
    // The history is moved into the recorder and replaced by what it returns, so the member is
    // never read while moved from.
    storedTouches_ = AdMobSingleAdView::recordTouchIsTouchEndInViewAtTimeHistory(touch, isTouchEnd, view, time,
                                                                                std::move(storedTouches_));
}

platform::Value AdMobFlexTouchHistory::history() const {
    if (storedTouches_.count() == 0) return platform::Value();
    return platform::Value::dictionary({{"touches", storedTouches_}});
}

void forEachFlexViewInTree(platform::View& root,
                           const std::function<void(platform::View&, AdMobFlexAdViewProtocol&)>& visit) {
    // The root is visited before its subviews; a view outside the protocol is skipped, but its
    // subviews are still walked.
    if (auto* flexView = dynamic_cast<AdMobFlexAdViewProtocol*>(&root)) visit(root, *flexView);
    // A copy: a visit may change the tree (a page that removes itself).
    auto subviews = root.subviews();
    for (const auto& subview : subviews) forEachFlexViewInTree(*subview, visit);
}
