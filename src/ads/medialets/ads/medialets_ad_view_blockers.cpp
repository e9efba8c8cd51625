// The ad view's count of full-screen elements in front of the application (interstitials,
// expanded ads, the in-ad browser) and the delegate notices that go with them: the host
// hears the start of full screen when the first opens and its end when the last closes.
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"

namespace {

using Notice = void (MedialetsAdViewDelegate::*)(MedialetsAdView&);

void tell(MedialetsAdView& view, Notice notice) {
    if (auto delegate = view.delegate()) (delegate.get()->*notice)(view);
}

}  // namespace

// The post-increment compares the old count, so only the first blocker (0 to 1) sends the start
// notice; a browser opened over an expanded ad takes the count from 1 to 2 and sends nothing.
void MedialetsAdView::willAddBlocker() {
    if (blockers_++ == 0) tell(*this, &MedialetsAdViewDelegate::adViewWillStartFullScreen);
}

// The count is left as it is and relies on willAddBlocker having already counted, so a count of 1
// means this is the only blocker; it must follow its will call.
void MedialetsAdView::didAddBlocker() {
    if (blockers_ == 1) tell(*this, &MedialetsAdViewDelegate::adViewDidStartFullScreen);
}

// The count is only read here; 1 means the last blocker is the one closing, and didRemoveBlocker
// does the decrement.
void MedialetsAdView::willRemoveBlocker() {
    if (blockers_ == 1) tell(*this, &MedialetsAdViewDelegate::adViewWillEndFullScreen);
}

// With two blockers open, closing one takes the count from 2 to 1 and sends nothing; only the step
// from 1 to 0 sends the end notice.
void MedialetsAdView::didRemoveBlocker() {
    if (blockers_-- == 1) tell(*this, &MedialetsAdViewDelegate::adViewDidEndFullScreen);
}

// The page bridge of an expandable ad hears expansion too, after the host and before the count.
void MedialetsAdView::tellBridgeWhileModal(int notice, bool onlyWhileModal) {
    // Without a controller nothing is sent; with onlyWhileModal set, a controller that holds no
    // modal controller also stops the notice.
    if (!adVC_ || (onlyWhileModal && !adVC_->modalAdVC())) return;
    // The installed hook may be empty, so both it and the controller's web view must exist; the
    // notice comes in as an int and is turned back into the enum.
    const auto& tellBridge = MedialetsAdPages::installed().tellBridge;
    auto webView = adVC_->getWebView();
    if (tellBridge && webView) tellBridge(*webView, MedialetsBridgeNotice(notice));
}

void MedialetsAdView::willExpand() {
    tell(*this, &MedialetsAdViewDelegate::adViewWillExpand);
    tellBridgeWhileModal(int(MedialetsBridgeNotice::ExpandStart), true);
    // Because counting comes last, the host hears adViewWillExpand before
    // adViewWillStartFullScreen when this is the first blocker.
    willAddBlocker();
}

void MedialetsAdView::didExpand() {
    tell(*this, &MedialetsAdViewDelegate::adViewDidExpand);
    tellBridgeWhileModal(int(MedialetsBridgeNotice::ExpandComplete), true);
    didAddBlocker();
}

void MedialetsAdView::willCollapse() {
    tell(*this, &MedialetsAdViewDelegate::adViewWillCollapse);
    tellBridgeWhileModal(int(MedialetsBridgeNotice::CollapseStart), true);
    willRemoveBlocker();
}

void MedialetsAdView::didCollapse() {
    tell(*this, &MedialetsAdViewDelegate::adViewDidCollapse);
    // Unlike the other three expansion notices, this one passes false, so it reaches the bridge
    // whether or not a modal controller is held.
    tellBridgeWhileModal(int(MedialetsBridgeNotice::CollapseComplete), false);
    didRemoveBlocker();
}

void MedialetsAdView::willDisplayEmbeddedBrowser() {
    tell(*this, &MedialetsAdViewDelegate::adViewWillDisplayEmbeddedBrowser);
    // Browser and interstitial notices follow the same order as expansion, host first and then the
    // count, but they do not go to the bridge.
    willAddBlocker();
}

void MedialetsAdView::didDisplayEmbeddedBrowser() {
    tell(*this, &MedialetsAdViewDelegate::adViewDidDisplayEmbeddedBrowser);
    didAddBlocker();
}

void MedialetsAdView::willDismissEmbeddedBrowser() {
    tell(*this, &MedialetsAdViewDelegate::adViewWillDismissEmbeddedBrowser);
    willRemoveBlocker();
}

void MedialetsAdView::didDismissEmbeddedBrowser() {
    tell(*this, &MedialetsAdViewDelegate::adViewDidDismissEmbeddedBrowser);
    didRemoveBlocker();
}

void MedialetsAdView::willDisplayInterstitialAd() {
    tell(*this, &MedialetsAdViewDelegate::adViewWillDisplayInterstitial);
    willAddBlocker();
}

void MedialetsAdView::didDisplayInterstitialAd() {
    tell(*this, &MedialetsAdViewDelegate::adViewDidDisplayInterstitial);
    didAddBlocker();
}

void MedialetsAdView::willDismissInterstitialAd() {
    tell(*this, &MedialetsAdViewDelegate::adViewWillDismissInterstitial);
    willRemoveBlocker();
}

void MedialetsAdView::didDismissInterstitialAd() {
    tell(*this, &MedialetsAdViewDelegate::adViewDidDismissInterstitial);
    didRemoveBlocker();
}
