// AdMobFlexAd: the build, the asset accounting and the relays. The element builders are in
// admob_flex_element_builders.cpp, the animations in admob_flex_animations.cpp, the value
// readers in admob_flex_parsing.cpp.
#include "src/ads/admob/flex/admob_flex_ad.h"

#include <functional>

#include "platform/foundation/run_loop.h"
#include "src/ads/admob/admob_web_view.h"
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"

namespace {
// Markup without pending assets reports loaded this long after the build.
constexpr double kLoadedWithoutAssetsDelay = 0.1;
// A touchable area narrower or lower than a finger is not one.
constexpr double kMinimumTouchableSide = 44;
}  // namespace

// The delegate is stored before the build because a malformed asset table reports failure
// synchronously, before create returns.
std::shared_ptr<AdMobFlexAd> AdMobFlexAd::create(const platform::Value& markup,
                                                 std::weak_ptr<AdMobFlexAdDelegate> delegate,
                                                 std::weak_ptr<AdMobDelegateWrapper> pubDelegate, platform::Rect frame) {
    // Made with new because the constructor is private to the factory.
    std::shared_ptr<AdMobFlexAd> flexAd(new AdMobFlexAd());
    flexAd->containerView_ = std::make_shared<AdMobFlexAdContainerView>(frame);
    flexAd->delegate_ = std::move(delegate);
    flexAd->pubDelegate_ = std::move(pubDelegate);
    flexAd->decodedMarkup_ = markup;
    flexAd->buildFlexAd();
    return flexAd;
}

AdMobFlexAd::~AdMobFlexAd() {
    // Cancels the delayed "loaded" report keyed by this object, then tells the container's views
    // to drop their link to the ad.
    platform::RunLoop::main().cancelPerforms(this);
    decodedMarkup_ = platform::Value();
    if (containerView_) containerView_->flexAdKilled();
}

int AdMobFlexAd::downloadCount() const {
    std::lock_guard lock(mutex_);
    return downloadCount_;
}

bool AdMobFlexAd::hasFinishedLoading() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool AdMobFlexAd::readAssetTable(const platform::Value& table, platform::Value& assets) {
    assets = platform::Value::dictionary();
    if (table.isNull()) return true;
    const auto* entries = table.dictionaryIf();
    if (!entries) return false;
    for (const auto& [name, entry] : *entries) {
        const platform::ValueString* url = entry["u"].stringIf();
        if (!entry.isDictionary() || !url) return false;
        assets.set(name, *url);
    }
    return true;
}

void AdMobFlexAd::buildFlexAd() {
    const platform::Value& markup = decodedMarkup_;
    platform::Value assets;
    if (!readAssetTable(markup["$"], assets)) {
        didFailWithError(platform::Error(kAdMobFlexAdErrorDomain, -1));
        return;
    }
    platform::Rect touchable = rectWithValueDefaultValue(markup["ta"], containerView_->bounds());
    // Example: "ta" = [0, 0, 30, 48] is 30 wide, under 44, so the whole bounds are used instead.
    if (touchable.size.width < kMinimumTouchableSide || touchable.size.height < kMinimumTouchableSide)
        touchable = containerView_->bounds();
    containerView_->setTouchableArea(touchable);

    for (const auto& view : viewsFromArrayAssetDictionary(markup["v"], assets)) containerView_->addSubview(view);
    // A negative time would let taps count before the first frame is drawn.
    double ignoreTouches = floatWithValueDefaultValue(markup["itid"], 0);
    containerView_->setInitialTouchIgnoreDuration(ignoreTouches > 0 ? ignoreTouches : 0);
    containerView_->setUseCATransaction(boolWithValueDefaultValue(markup["ucat"], true));

    // With nothing pending after the build, "loaded" is reported 0.1 s later on the main loop; the
    // weak pointer keeps a destroyed ad from reporting.
    if (downloadCount() == 0) {
        std::weak_ptr<AdMobFlexAd> weakSelf = weak_from_this();
        platform::RunLoop::main().performAfterDelay(this, "assetsDidFinishLoading", kLoadedWithoutAssetsDelay, [weakSelf] {
            if (auto self = weakSelf.lock()) self->assetsDidFinishLoading();
        });
    }
}

// ---- asset accounting

bool AdMobFlexAd::finishLoading() {
    std::lock_guard lock(mutex_);
    // The first of loaded or failed sets the flag under the lock; every later report is dropped.
    if (finished_) return false;
    finished_ = true;
    return true;
}

void AdMobFlexAd::assetLoaded() {
    {
        std::lock_guard lock(mutex_);
        // Reports after the outcome, or with nothing pending, are ignored so the count never goes
        // below zero.
        if (finished_ || downloadCount_ == 0) return;
        // Example: with 2 pending, the first call leaves 1 and returns; the second reaches 0 and
        // posts the report outside the lock.
        if (--downloadCount_ > 0) return;
    }
    std::weak_ptr<AdMobFlexAd> weakSelf = weak_from_this();
    platform::RunLoop::main().post([weakSelf] {
        if (auto self = weakSelf.lock()) self->assetsDidFinishLoading();
    });
}

void AdMobFlexAd::assetFailedToLoad() {
    // Checked without keeping the lock; a load that finishes before the posted call runs is still
    // caught by finishLoading, which drops the failure.
    if (hasFinishedLoading()) return;
    std::weak_ptr<AdMobFlexAd> weakSelf = weak_from_this();
    platform::RunLoop::main().post([weakSelf] {
        if (auto self = weakSelf.lock()) self->didFailWithError(std::nullopt);
    });
}

void AdMobFlexAd::assetsDidFinishLoading() {
    if (!finishLoading()) return;
    // The markup is kept after a failure, but released once the ad has loaded.
    decodedMarkup_ = platform::Value();
    if (auto target = delegate_.lock()) target->flexAdDidLoad(*this);
}

void AdMobFlexAd::didFailWithError(const std::optional<platform::Error>& error) {
    if (!finishLoading()) return;
    if (auto target = delegate_.lock()) target->flexAdDidFailLoadWithError(*this, error);
}

// ---- relays

void AdMobFlexAd::recursivelyNotifyViewsOfSelector(void (AdMobFlexAdViewProtocol::*selector)()) {
    if (!containerView_) return;
    forEachFlexViewInTree(*containerView_, [&](platform::View&, AdMobFlexAdViewProtocol& view) { (view.*selector)(); });
}

void AdMobFlexAd::applicationWillTerminate() {
    recursivelyNotifyViewsOfSelector(&AdMobFlexAdViewProtocol::applicationWillTerminate);
}
void AdMobFlexAd::willPresentFullScreenModal() {
    recursivelyNotifyViewsOfSelector(&AdMobFlexAdViewProtocol::willPresentFullScreenModal);
}
void AdMobFlexAd::didPresentFullScreenModal() {
    recursivelyNotifyViewsOfSelector(&AdMobFlexAdViewProtocol::didPresentFullScreenModal);
}
void AdMobFlexAd::willDismissFullScreenModal() {
    recursivelyNotifyViewsOfSelector(&AdMobFlexAdViewProtocol::willDismissFullScreenModal);
}
void AdMobFlexAd::didDismissFullScreenModal() {
    recursivelyNotifyViewsOfSelector(&AdMobFlexAdViewProtocol::didDismissFullScreenModal);
}

void AdMobFlexAd::notifyOfMovieEvent(const std::string& event) {
    if (!containerView_) return;
    // Depth first, back to front, like the other relays.
    std::function<void(platform::View&)> visit = [&](platform::View& view) {
        if (auto* web = dynamic_cast<AdMobWebView*>(&view)) web->notifyHtmlOfEvent(event);
        // The copy keeps the walk valid if a page changes the tree while it hears the event.
        auto children = view.subviews();  // a page may change the tree as it hears the event
        for (const auto& child : children) visit(*child);
    };
    visit(*containerView_);
}
