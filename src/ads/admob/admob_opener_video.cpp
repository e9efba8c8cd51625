// AdMobOpener: the video page and the interstitials it serves.
#include <algorithm>

#include "platform/foundation/run_loop.h"
#include "platform/ui/view_controller.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_interstitial_ad.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_util.h"
#include "src/ads/admob/admob_video_info.h"
#include "src/ads/admob/admob_video_player_button.h"
#include "src/ads/admob/admob_video_view_controller.h"
#include "src/ads/admob/admob_web_view_controller.h"

namespace {

// The downloaded (or cached) image of the asset named by `name`, if any.
std::shared_ptr<platform::Image> assetNamed(const std::map<std::string, std::shared_ptr<platform::Image>>& assets,
                                            const platform::Value& name) {
    // A name that is not a string, or is missing from the assets, gives no image.
    const platform::ValueString* key = name.stringIf();
    if (!key) return nullptr;
    auto found = assets.find(*key);
    return found == assets.end() ? nullptr : found->second;
}

}  // namespace

// The count goes up on every call, including calls that end in an interstitial rather than a shown
// page.
void AdMobOpener::displayVideoPlayer() {
    ++videoPlayerDisplayCount_;
    if (auto playing = AdMobVideoViewController::lastPlayerOrNil()) playing->stopForAnotherMovie();

    auto info = std::make_shared<AdMobVideoInfo>();
    if (!urlArray_.empty()) info->videoURL = urlArray_.front();
    info->title = title_;
    // "mc" and "msm" in the open parameters win over the member defaults, including the control
    // mode that displayMovieDelegate sets.
    info->controlMode = openParameters_.contains("mc") ? openParameters_["mc"].intValue() : movieControls_;
    info->scalingMode = openParameters_.contains("msm") ? openParameters_["msm"].intValue() : movieScalingMode_;
    // Each button gets its own opener from its "o" dictionary with the same delegate; the button
    // is still made when that opener comes back null.
    if (const auto* buttons = openParameters_["buttons"].arrayIf()) {
        for (const auto& entry : *buttons) {
            auto opener = initWithDictionaryPublisherDelegate(entry["o"], publisherDelegate_);
            if (opener) opener->setOpenAnimationFromAd(2, {});
            const platform::ValueString* text = entry["x"].stringIf();
            auto button = AdMobVideoPlayerButton::create(assetNamed(assets_, entry["$"]), text ? std::optional(*text) : std::nullopt,
                                                         assetNamed(assets_, entry["h"]), std::move(opener));
            if (const platform::ValueString* page = entry["analytics_page_name"].stringIf()) button->setAnalyticsPageName(*page);
            info->overlayButtons.push_back(std::move(button));
        }
    }
    info->splash = assetNamed(assets_, openParameters_["splash"]);
    // The duration is passed through boundedSplashDuration, never taken raw.
    if (openParameters_.contains("splash_duration"))
        info->splashDuration = AdMobVideoInfo::boundedSplashDuration(openParameters_["splash_duration"].doubleValue());
    info->doneButtonDownState = assetNamed(assets_, openParameters_["skip_down"]);
    info->doneButtonUpState = assetNamed(assets_, openParameters_["skip_up"]);
    info->replayButtonDownState = assetNamed(assets_, openParameters_["replay_down"]);
    info->replayButtonUpState = assetNamed(assets_, openParameters_["replay_up"]);
    // The done button shows on the splash only in control mode 2, and only when "no_splash_skip"
    // does not read true.
    info->doneButtonOnSplash = info->controlMode == 2 && !openParameters_["no_splash_skip"].boolValue();

    auto page = AdMobVideoViewController::initWithInfo(info);
    page->setAnalytics(analytics_);
    page->setAllowedOrientations(allowedOrientations_);
    page->setPubDelegate(publisherDelegate_);
    if (AdMobUtil::userInterfaceIdiomIsPad()) page->setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
    // Kept in controllers_ so the page is among those this opener's end detaches from the host's
    // delegate.
    controllers_.push_back(page);

    // With a live interstitial the page is only stored, not shown; readiness is posted with a weak
    // reference, so an interstitial gone by then hears nothing.
    if (auto interstitial = interstitialAd_.lock()) {
        page->setInterstitialAd(interstitial);
        interstitialViewController_ = page;
        platform::RunLoop::main().post([weak = std::weak_ptr(interstitial)] {
            if (auto ready = weak.lock()) ready->interstitialReady();
        });
    } else {
        page->commandeerScreenFromAdViewAnimationDelegate(animationFromAdView_.lock(), animation_, publisherDelegate_);
    }
}

// Landscape-only orientation and control mode 0 are set before the page is built, though the open
// parameters can still override the control mode.
void AdMobOpener::displayMovieDelegate(std::string url, std::weak_ptr<AdMobDelegateWrapper> delegate) {
    setURL(std::move(url));
    publisherDelegate_ = std::move(delegate);
    movieControls_ = 0;
    allowedOrientations_ = 1;
    displayVideoPlayer();
}

// A null interstitial just clears the weak reference. Medium 3 builds the web page on the next
// turn, moving it into interstitialViewController_ so webViewController_ stays empty; any other
// medium goes through the asset loading that ends in displayVideoPlayer.
void AdMobOpener::setInterstitialAd(const std::shared_ptr<AdMobInterstitialAdInternal>& interstitial) {
    interstitialAd_ = interstitial;
    if (!interstitial) return;
    if (interstitial->ad() && interstitial->ad()->medium() == kAdMobMediumFullScreenPage) {
        platform::RunLoop::main().post([self = shared_from_this()] {
            self->createFullScreenBrowser();
            self->interstitialViewController_ = std::move(self->webViewController_);
            self->webViewController_.reset();
        });
    } else {
        loadVideoPlayer();
    }
}

// Takes the prepared page out, so a second call finds nothing and returns.
void AdMobOpener::displayInterstitial(std::weak_ptr<AdMobDelegateWrapper> delegate) {
    auto page = std::move(interstitialViewController_);
    interstitialViewController_.reset();
    if (!page) return;
    // The shown page lives on its own: the interstitial lets this opener go with its ad, and
    // the opener's end must not take the host's delegate from the page on screen.
    controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), page), controllers_.end());
    // There is no ad view to animate from, so the fixed animation 2 is used.
    page->commandeerScreenFromAdViewAnimationDelegate(nullptr, 2, std::move(delegate));
}
