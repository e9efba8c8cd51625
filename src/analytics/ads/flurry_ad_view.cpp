/*
 * Shows one banner for a hook: it takes an ad and the hook's theme, builds an icon, three text
 * labels and two background images from that theme, lays them out in the given orientation, and
 * records the impression's results. The path is create, then setUp (parent, observers), then
 * updateWithAdHook, which builds the subviews with createViewElements and lays them out with
 * updateToOrientation. A heartbeat, or the refresh timer while the banner is on screen, calls
 * refreshWithAd; that releases the current ad's assignment and asks the parser for the next ad. A
 * tap either opens a canvas page or, after a confirmation alert, opens a store referral address
 * built by the address method at the end. The impression results written here are 1 (seen), 2
 * (tapped) and 4 (store accepted); refreshTimerPaused_ ties the visibility check to the refresh
 * schedule.
 */
#include "src/analytics/ads/flurry_ad_view.h"

#include <cmath>

#include "platform/foundation/date.h"
#include "platform/foundation/format.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_escape.h"
#include "platform/net/url_connection.h"
#include "platform/ui/application.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/responder_description.h"
#include "platform/ui/touch.h"
#include "platform/ui/window.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_app_store_connection_delegate.h"
#include "src/analytics/ads/flurry_ad_assignment.h"
#include "src/analytics/ads/flurry_ad_canvas_view_controller.h"
#include "src/analytics/ads/flurry_ad_hook.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/ads/flurry_ad_properties.h"
#include "src/analytics/ads/flurry_ad_theme.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_api.h"
#include "src/analytics/flurry_conversions.h"
#include "src/analytics/flurry_heart_beater.h"
#include "src/analytics/flurry_session.h"
#include "src/analytics/flurry_util.h"

namespace {

// The same selector name is used to schedule and to cancel, so cancelRefreshes drops only this
// view's pending refreshes.
constexpr const char* kRefreshSelector = "refreshWithAd";

// A text style's place and size as one frame: location (80, 4) with dimension (200, 20) gives the
// rect x 80, y 4, width 200, height 20.
platform::Rect frameOf(const FlurryAdTextStyle& style) {
    return {double(style.location.x), double(style.location.y), double(style.dimension.width),
            double(style.dimension.height)};
}

platform::Rect frameOf(const FlurryAdLocation& location, const FlurryAdDimension& dimension) {
    return {double(location.x), double(location.y), double(dimension.width), double(dimension.height)};
}

platform::Font fontOf(const FlurryAdTextStyle& style) { return platform::Font::fontWithNameSize(style.font, style.fontSize); }

// Seconds become milliseconds through flurry::saturatingInt64, for example 1.5 s gives 1500.
std::int64_t millisecondsSince1970(platform::Date date) { return flurry::saturatingInt64(date.seconds * 1000); }

}  // namespace

// ---- Making

FlurryAdView::FlurryAdView(const std::string& hook, int x, int y, bool autoRefresh)
    : platform::View(platform::Rect(x, y, 320, 48)), hook_(hook), autoRefresh_(autoRefresh) {
    // The banner stays hidden until updateWithAdHook receives both an ad and a hook.
    setHidden(true);
}

std::shared_ptr<FlurryAdView> FlurryAdView::create(std::shared_ptr<FlurryAd> ad, const std::string& hook, int x, int y,
                                                   const Parent& parent, bool attachToView, const std::string& orientation,
                                                   const std::string& canvasOrientation, bool autoRefresh) {
    return make<FlurryAdView>(std::move(ad), hook, x, y, parent, attachToView, orientation, canvasOrientation, autoRefresh);
}

void FlurryAdView::setUp(std::shared_ptr<FlurryAd> ad, const Parent& parent, bool attachToView, std::string orientation,
                         std::string canvasOrientation) {
    // The parent may be a view controller or a view. For a navigation controller the name comes
    // from its visible controller, so each screen shown counts as its own parent for ad rotation.
    // If neither pointer is set, no parent is recorded and attaching adds the banner nowhere.
    if (const auto* controller = std::get_if<std::shared_ptr<platform::ViewController>>(&parent); controller && *controller) {
        parentViewController_ = *controller;
        auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(*controller);
        auto named = navigation && navigation->visibleViewController() ? navigation->visibleViewController() : *controller;
        parentName_ = platform::responderDescription(*named);
        parentView_ = (*controller)->view();
    } else if (const auto* view = std::get_if<std::shared_ptr<platform::View>>(&parent); view && *view) {
        parentView_ = *view;
        parentName_ = platform::responderDescription(**view);
    }
    setBackgroundColor(platform::Color::blueColor());
    // The impression is made for the hook before any ad arrives; updateWithAdHook fills in the
    // ad's ids later.
    adImpression_ = FlurryAdImpression::initWithHook(hook_);
    setAutoresizingMask(platform::ViewAutoresizing::FlexibleTopMargin | platform::ViewAutoresizing::FlexibleBottomMargin);
    orientation_ = std::move(orientation);
    canvasOrientation_ = std::move(canvasOrientation);

    auto adHook = FlurryAdParser::fastHookWithName(hook_);
    // The banner is filled at once only when both the ad and the hook exist; otherwise it stays
    // hidden until a heartbeat's refresh finds a complete pair.
    if (ad && adHook) updateWithAdHook(std::move(ad), std::move(adHook));
    if (attachToView)
        if (auto view = parentView_.lock()) view->addSubview(selfView());

    platform::beginGeneratingDeviceOrientationNotifications();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both observers hold only a weak pointer, so a notification never keeps the banner alive; the
    // destructor removes them.
    std::weak_ptr<FlurryAdView> weak = platform::pointerCast<FlurryAdView>(shared_from_this());
    center.addObserver(shared_from_this(), platform::kDeviceOrientationDidChangeNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->updateToOrientation();
                       });
    center.addObserver(shared_from_this(), kFlurryHeartBeatNotification, nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->handleHeartBeat();
    });
}

FlurryAdView::~FlurryAdView() {
    runGuarded([&] {
        platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const platform::Responder*>(this));
        cancelRefreshes();
        if (appStoreConnection_) appStoreConnection_->cancel();
        // Releasing this parent's assignment lets the rotation hand the ad out again.
        if (ad_)
            if (auto assignment = FlurryAdAssignment::instance()) assignment->removeAdParentName(ad_, parentName_);
    });
}

// ---- Showing ads

void FlurryAdView::updateWithAdHook(std::shared_ptr<FlurryAd> ad, std::shared_ptr<FlurryAdHook> adHook) {
    // This is recorded before the members are replaced. The first complete ad keeps the impression
    // made in setUp; each later ad gets a fresh one, so results are not counted against the
    // previous ad.
    bool hadAdAndHook = ad_ && adHook_;
    ad_ = std::move(ad);
    adHook_ = std::move(adHook);
    if (ad_ && adHook_) {
        theme_ = adHook_->adTheme;
        if (ad_->adImage) createViewElements();
        setUserInteractionEnabled(true);
        setHidden(false);
        setAlpha(1);
        // A refresh is scheduled only while the timer is not paused; checkBannerLocation resumes
        // it once the banner is back on screen.
        if (autoRefresh_ && !refreshTimerPaused_) scheduleRefresh();
        if (hadAdAndHook) adImpression_ = FlurryAdImpression::initWithHook(hook_);
        adImpression_->updateWithAdIdCanvasIdCookie(ad_->adId, ad_->canvasId, ad_->adCookie);
        updateToOrientation();
    }
    // The visibility check runs even when the ad or hook is null, so the pause state always
    // follows the banner's position.
    checkBannerLocation();
}

void FlurryAdView::refreshWithAd() {
    runGuarded([&] {
        // The current ad's assignment is released first, so it can be chosen again if it is the
        // only ad the hook has.
        if (auto assignment = FlurryAdAssignment::instance(); assignment && ad_) assignment->removeAdParentName(ad_, parentName_);
        auto parser = FlurryAdParser::instance();
        // Either lookup may return null (for example after the parser's refusals or for an ad
        // without an icon); that leaves ad_ or adHook_ null, and the next heartbeat tries again.
        auto ad = parser->adWithHookParentName(hook_, parentName_);
        auto adHook = parser->hookWithName(hook_);
        updateWithAdHook(std::move(ad), std::move(adHook));
    });
}

void FlurryAdView::handleHeartBeat() {
    // A heartbeat asks for an ad only while the banner lacks a complete ad and hook.
    if (!ad_ || !adHook_) refreshWithAd();
    checkBannerLocation();
}

void FlurryAdView::scheduleRefresh() {
    std::weak_ptr<FlurryAdView> weak = platform::pointerCast<FlurryAdView>(shared_from_this());
    // The delay is the ad property, 20 seconds until the property chunk sets it. Each refresh
    // reschedules the next one through updateWithAdHook.
    platform::RunLoop::main().performAfterDelay(this, kRefreshSelector, FlurryAdProperties::getBannerRefreshInSeconds(), [weak] {
        if (auto self = weak.lock()) self->refreshWithAd();
    });
}

void FlurryAdView::cancelRefreshes() { platform::RunLoop::main().cancelPerforms(this, kRefreshSelector); }

// ---- Visibility

void FlurryAdView::checkBannerLocation() {
    runGuarded([&] {
        auto keyWindow = platform::Application::sharedApplication()->keyWindow();
        bool onScreen = false;
        // The banner counts as on screen when it is in the key window, not hidden, and the centre
        // of its bounds falls inside the window. For example, a 320×48 banner at y 500 in a window
        // 480 high has its centre at y 524, so it is off screen and refreshing pauses.
        if (keyWindow && window() == keyWindow && !isHidden()) {
            platform::Rect visible = bounds();
            platform::Point centre{visible.origin.x + visible.size.width / 2, visible.origin.y + visible.size.height / 2};
            platform::Point inWindow = convertPointToView(centre, keyWindow.get());
            onScreen = keyWindow->bounds().contains(inWindow);
        }
        if (onScreen) {
            // Result 1 is written only while the result is still 0, so each impression is marked
            // as seen once.
            if (ad_ && adImpression_ && adImpression_->adResult().longLongValue() == 0)
                adImpression_->updateWithResult(platform::Value(1));
            // Refreshing resumes only from the paused state; going off screen cancels any pending
            // refresh.
            if (autoRefresh_ && refreshTimerPaused_) {
                scheduleRefresh();
                refreshTimerPaused_ = false;
            }
        } else {
            refreshTimerPaused_ = true;
            cancelRefreshes();
        }
    });
}

// ---- Layout

platform::Rect FlurryAdView::portraitFrame() const {
    // Both orientation frames keep the current origin and take their size from the theme, so
    // theme_ must be set; updateToOrientation checks this.
    return {frame().origin.x, frame().origin.y, double(theme_->portraitAdDimension.width),
            double(theme_->portraitAdDimension.height)};
}
platform::Rect FlurryAdView::landscapeFrame() const {
    return {frame().origin.x, frame().origin.y, double(theme_->landscapeAdDimension.width),
            double(theme_->landscapeAdDimension.height)};
}
platform::Rect FlurryAdView::portraitIconFrame() const {
    return frameOf(theme_->portraitAppImageLocation, theme_->portraitAppImageDimension);
}
platform::Rect FlurryAdView::landscapeIconFrame() const {
    return frameOf(theme_->landscapeAppImageLocation, theme_->landscapeAppImageDimension);
}
platform::Rect FlurryAdView::portraitAppNameFrame() const { return frameOf(theme_->portraitAppNameTextStyle); }
platform::Rect FlurryAdView::portraitSellMessageFrame() const { return frameOf(theme_->portraitSellMessageTextStyle); }
platform::Rect FlurryAdView::portraitAdvertiserFrame() const { return frameOf(theme_->portraitAdvertiserTextStyle); }
platform::Rect FlurryAdView::landscapeAppNameFrame() const { return frameOf(theme_->landscapeAppNameTextStyle); }
platform::Rect FlurryAdView::landscapeSellMessageFrame() const { return frameOf(theme_->landscapeSellMessageTextStyle); }
platform::Rect FlurryAdView::landscapeAdvertiserFrame() const { return frameOf(theme_->landscapeAdvertiserTextStyle); }

// Landscape layout shows the advertiser line and the landscape background and hides the portrait
// background.
void FlurryAdView::applyLandscapeLayout() {
    setFrame(landscapeFrame());
    if (icon_) icon_->setFrame(landscapeIconFrame());
    if (sellMessageLabel_) {
        sellMessageLabel_->setFrame(landscapeSellMessageFrame());
        sellMessageLabel_->setFont(fontOf(theme_->landscapeSellMessageTextStyle));
    }
    if (appNameLabel_) {
        appNameLabel_->setFrame(landscapeAppNameFrame());
        appNameLabel_->setFont(fontOf(theme_->landscapeAppNameTextStyle));
    }
    if (advertiserLabel_) {
        advertiserLabel_->setFrame(landscapeAdvertiserFrame());
        advertiserLabel_->setHidden(false);
    }
    if (landscapeBackground_) landscapeBackground_->setHidden(false);
    if (portraitBackground_) portraitBackground_->setHidden(true);
}

void FlurryAdView::updateToOrientation() {
    runGuarded([&] {
        if (!theme_) return;  // nothing laid out before the first complete ad
        // The orientation is the string given at creation, compared without case: "landscape"
        // picks this layout, and any other value gives portrait. A device rotation therefore
        // applies the same layout again.
        if (platform::equalsIgnoringCase(orientation_, "landscape")) {
            applyLandscapeLayout();
            return;
        }
        setFrame(portraitFrame());
        if (icon_) icon_->setFrame(portraitIconFrame());
        if (sellMessageLabel_) {
            sellMessageLabel_->setFrame(portraitSellMessageFrame());
            sellMessageLabel_->setFont(fontOf(theme_->portraitSellMessageTextStyle));
        }
        if (appNameLabel_) {
            appNameLabel_->setFrame(portraitAppNameFrame());
            appNameLabel_->setFont(fontOf(theme_->portraitAppNameTextStyle));
        }
        if (advertiserLabel_) {
            advertiserLabel_->setFrame(portraitAdvertiserFrame());
            advertiserLabel_->setHidden(true);
        }
        if (landscapeBackground_) landscapeBackground_->setHidden(true);
        if (portraitBackground_) portraitBackground_->setHidden(false);
    });
}

// ---- Subviews

void FlurryAdView::removeViewElements() {
    // Null elements are skipped, so this also works before any subview has been built. Each
    // element is detached from the view, then its member is released.
    for (auto* element : {static_cast<platform::View*>(icon_.get()), static_cast<platform::View*>(landscapeBackground_.get()),
                          static_cast<platform::View*>(portraitBackground_.get()),
                          static_cast<platform::View*>(sellMessageLabel_.get()), static_cast<platform::View*>(appNameLabel_.get()),
                          static_cast<platform::View*>(advertiserLabel_.get())})
        if (element) element->removeFromSuperview();
    icon_.reset();
    landscapeBackground_.reset();
    portraitBackground_.reset();
    sellMessageLabel_.reset();
    appNameLabel_.reset();
    advertiserLabel_.reset();
}

std::shared_ptr<platform::ImageView> FlurryAdView::makeIcon() const {
    // The icon starts in its portrait frame; updateToOrientation moves it afterwards.
    auto icon = std::make_shared<platform::ImageView>(portraitIconFrame());
    icon->setImage(ad_->adImage);
    return icon;
}

std::shared_ptr<platform::Label> FlurryAdView::makeLabel(const platform::Rect& frame, const std::string& text,
                                                         const FlurryAdTextStyle& style) const {
    auto label = std::make_shared<platform::Label>(frame);
    label->setText(text);
    label->setTextAlignment(platform::TextAlignment::Left);
    if (style.fontColor) label->setTextColor(*style.fontColor);
    label->setFont(fontOf(style));
    // Labels keep their font size, except the sales line, which is allowed to shrink after it is
    // made.
    label->setAdjustsFontSizeToFitWidth(false);
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

void FlurryAdView::makeBackgrounds() {
    // A background view gets a null image when the theme has none for that orientation.
    portraitBackground_ = std::make_shared<platform::ImageView>(theme_->portraitAdImage);
    landscapeBackground_ = std::make_shared<platform::ImageView>(theme_->landscapeAdImage);
}

void FlurryAdView::createViewElements() {
    removeViewElements();
    icon_ = makeIcon();
    sellMessageLabel_ = makeLabel(portraitSellMessageFrame(), theme_->sellMessage, theme_->portraitSellMessageTextStyle);
    sellMessageLabel_->setAdjustsFontSizeToFitWidth(true);
    sellMessageLabel_->setNumberOfLines(2);
    appNameLabel_ = makeLabel(portraitAppNameFrame(), ad_->adText, theme_->portraitAppNameTextStyle);
    advertiserLabel_ = makeLabel(portraitAdvertiserFrame(), ad_->advertiser, theme_->portraitAdvertiserTextStyle);
    advertiserLabel_->setHidden(true);
    makeBackgrounds();
    for (const std::shared_ptr<platform::View>& element :
         {std::shared_ptr<platform::View>(icon_), std::shared_ptr<platform::View>(landscapeBackground_),
          std::shared_ptr<platform::View>(portraitBackground_), std::shared_ptr<platform::View>(sellMessageLabel_),
          std::shared_ptr<platform::View>(appNameLabel_), std::shared_ptr<platform::View>(advertiserLabel_)})
        addSubview(element);
    // The backdrop turns from blue to gray once an ad's subviews exist.
    setBackgroundColor(platform::Color::grayColor());
}

// ---- Taps

void FlurryAdView::touchesEnded(const platform::TouchSet& touches, const platform::Event*) {
    runGuarded([&] {
        // An empty touch set or a tap count of zero is ignored.
        if (touches.empty() || touches.front()->tapCount() <= 0) return;
        if (!ad_ || !adImpression_) return;  // nothing shown to open
        adImpression_->updateWithResult(platform::Value(2));
        // The hook's click action is used when it is set and nonzero, otherwise
        // DEFAULT_CLICK_ACTION. A canvas opens only for action 1 on an ad with a canvas id above
        // 0: canvas id 7 with action 1 opens the canvas, while canvas id 0 goes to the store.
        std::int64_t action = adHook_ && adHook_->clickAction && *adHook_->clickAction != 0 ? *adHook_->clickAction
                                                                                             : DEFAULT_CLICK_ACTION;
        bool canvas = ad_->canvasId > 0 && action == 1;
        // The address is kept in webUrl_ because the store path uses it only later, when the
        // alert's button is pressed.
        webUrl_ = webUrlForCanvasHookAdAdImpressionCanvasOrientation(canvas, hook_, *ad_, *adImpression_, canvasOrientation_);
        if (canvas)
            openCanvas();
        else
            askForStore();
    });
}

void FlurryAdView::openCanvas() {
    auto page = FlurryAdCanvasViewController::create();
    page->setWebUrl(webUrl_);
    page->setAdImpression(adImpression_);
    page->setAd(ad_);
    page->setAdDelegate(adDelegate());
    page->setCanvasOrientation(canvasOrientation_);
    // The canvas page is pushed onto the parent when the parent is a navigation controller;
    // otherwise it opens in a window of its own.
    if (auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(parentViewController()))
        page->pushOntoHostNavigationController(navigation);
    else
        page->createCanvasWindow();
}

void FlurryAdView::askForStore() {
    // The banner is the alert's delegate, and storeConfirmation_ keeps the alert alive until a
    // button is pressed.
    std::shared_ptr<platform::AlertViewDelegate> self = platform::pointerCast<FlurryAdView>(shared_from_this());
    storeConfirmation_ = std::make_shared<platform::AlertView>(
        "", "You will now be taken to the App Store. There is no obligation to purchase.", self, "Don't Allow",
        std::vector<std::string>{"OK"});
    storeConfirmation_->show();
}

void FlurryAdView::alertViewClickedButtonAtIndex(platform::AlertView&, long buttonIndex) {
    runGuarded([&] {
        storeConfirmation_.reset();
        // Index 0 is "Don't Allow"; only "OK" (index 1) goes on to the store.
        if (buttonIndex == 0) return;
        platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
        adImpression_->updateWithResult(platform::Value(4));
        if (auto url = platform::URL::URLWithString(webUrl_))
            appStoreConnection_ = FlurryAdAppStoreConnectionDelegate::create()->openReferralURL(*url);
    });
}

// ---- Addresses

std::string FlurryAdView::webUrlForCanvasHookAdAdImpressionCanvasOrientation(bool canvas, const std::string& hook,
                                                                            const FlurryAd& ad,
                                                                            const FlurryAdImpression& impression,
                                                                            const std::string& canvasOrientation) {
    // Without a canvas the base is the store address. With a canvas, "portrait" (any case) picks
    // the portrait canvas, and any other orientation string picks the landscape one.
    std::string base = !canvas ? FlurryAPI::appStoreURL()
                       : platform::equalsIgnoringCase(canvasOrientation, "portrait") ? FlurryAPI::canvasURL()
                                                                                     : FlurryAPI::landscapeCanvasURL();
    auto session = FlurrySession::currentSession();
    // The session start in milliseconds, or 0 when there is no session or it has no start time.
    std::int64_t sessionStart = session && session->startTime() ? millisecondsSince1970(*session->startTime()) : 0;
    std::string escapedHook =
        platform::stringByAddingPercentEscapesUsingEncoding(hook, platform::StringEncoding::UTF8).value_or("");
    // The query carries the API key, canvas id, ad id, phone id, session start, impression
    // interval, hook, ad cookie and the current time in milliseconds. Only the hook is
    // percent-escaped, and it becomes empty if escaping fails.
    return base + platform::format("?apik=%@&cid=%lld&adid=%lld&pid=%@&sid=%lld&its=%lld&hid=%@&ac=%@&ats=%lld",
                                   session ? session->apiKey() : std::string(), (long long)ad.canvasId, (long long)ad.adId,
                                   FlurrySession::phoneId(), (long long)sessionStart,
                                   (long long)impression.timeIntervalSinceSessionStart(), escapedHook, ad.adCookieString(),
                                   (long long)millisecondsSince1970(platform::Date::now()));
}
