/*
 * Fetches Millennial ad pages, shows them and opens their landing pages. connect sends a request
 * whose ConnectionListener forwards the callbacks weakly; the main connection's body reaches
 * showReply, which builds an MMAd on the hidden web view and crossfades to it, swapping the two
 * web views when the fade ends. A tapped link or a page's open URL puts up a modal or full-screen
 * overlay and stops refresh until overlayClosed restarts it. The refresh timer pauses while the
 * application is inactive; its period comes from the delegate, clamped to 15 to 60 s, or from a
 * reply header.
 */
#include "src/ads/millennial/mm_generic_ad_view.h"

#include "platform/device/device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/work_account.h"
#include "platform/net/download_limit.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "src/ads/millennial/mm_device_identity.h"
#include "src/ads/millennial/mm_fullscreen_overlay_view.h"
#include "src/ads/millennial/mm_modal_overlay_view.h"
#include "src/ads/millennial/mm_reply_header.h"
#include "src/ads/millennial/mm_request_url.h"
#include "src/ads/millennial/mm_settings.h"

namespace {

constexpr int kDefaultRefreshSeconds = 60;
constexpr int kShortestRefreshSeconds = 15;
constexpr int kLongestRefreshSeconds = 60;
constexpr double kDefaultTransitionSeconds = 2.0;
constexpr double kResizeSeconds = 0.6;
constexpr double kTallestCollapsedHeight = 54;  // below this the ad is a banner again
constexpr double kBannerHeight = 53;

// One flag per application: the display name followed by "_MMIRegister". Both the check before a
// conversion request and the write once data arrive use this key.
std::string conversionDefaultsKey() {
    const platform::Value& name = platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName");
    return platform::format("%@_MMIRegister", name.description());
}

}  // namespace

// Hears the view's connections without keeping the view alive: a connection keeps its
// delegate until it ends, and the view must be free to go (cancelling them) before then.
class MMGenericAdView::ConnectionListener : public platform::URLConnectionDelegate {
public:
    explicit ConnectionListener(std::weak_ptr<MMGenericAdView> view) : view_(std::move(view)) {}
    void connectionDidReceiveResponse(platform::URLConnection& c, const platform::URLResponse& r) override {
        if (auto v = view_.lock()) v->connectionDidReceiveResponse(c, r);
    }
    void connectionDidReceiveData(platform::URLConnection& c, const platform::Data& d) override {
        if (auto v = view_.lock()) v->connectionDidReceiveData(c, d);
    }
    void connectionDidFinishLoading(platform::URLConnection& c) override {
        if (auto v = view_.lock()) v->connectionDidFinishLoading(c);
    }
    void connectionDidFailWithError(platform::URLConnection& c, const platform::Error& e) override {
        if (auto v = view_.lock()) v->connectionDidFailWithError(c, e);
    }

private:
    std::weak_ptr<MMGenericAdView> view_;
};

// Both web views start the size of the frame and at alpha 1; showReply fades from one to the
// other.
MMGenericAdView::MMGenericAdView(platform::Rect frame) : MillennialAdView(frame) {
    setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    auto makeWebView = [&] {
        auto web = std::make_shared<platform::WebView>(platform::Rect{0, 0, frame.size.width, frame.size.height});
        web->setBackgroundColor(platform::Color::colorWithWhiteAlpha(1.0, 0.1));
        web->setOpaque(false);
        addSubview(web);
        return web;
    };
    webView_ = makeWebView();
    transitionWebView_ = makeWebView();
    transitionWebView_->setAlpha(1.0);
}

MMGenericAdView::~MMGenericAdView() {
    // Cancels the request, check and conversion connections still open, and stops the timer,
    // before the view goes.
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const platform::View*>(this));
    for (auto* slot : {&connection_, &adCheckConnection_, &conversionConnection_})
        if (*slot) (*slot)->cancel();
    if (refreshAdTimer_) refreshAdTimer_->invalidate();
    releaseOverlay();
}

void MMGenericAdView::initWithApidTypeDelegate(const std::optional<std::string>& apid, int type,
                                               std::weak_ptr<MMAdDelegate> delegate) {
    // The delegate, type and id are set first because initAd reads the delegate for request data
    // and the refresh period, and the id for the URL.
    setDelegate(std::move(delegate));
    adType_ = type;
    setApid(apid);
    initAd();
}

void MMGenericAdView::initAd() {
    auto self = platform::pointerCast<MMGenericAdView>(selfView());
    webView_->setDelegate(self);
    transitionWebView_->setDelegate(self);
    observeActivation();
    enableAdRefresh_ = true;
    updateTimerDuration();
    if (auto d = delegate())
        if (auto data = d->requestData()) setRequestData(*data);
    // Fills the id only if none is stored yet: the Info dictionary's "APID", else the built-in
    // default.
    setApid(std::nullopt);
    // The first ad is requested at once; the timer then brings the later ones.
    if (auto url = platform::URL::URLWithString(buildRequestUrl())) connect(platform::URLRequest(*url));
    startTimer();
}

void MMGenericAdView::observeActivation() {
    // Guarded so a second initAd does not add a second pair of observers.
    if (observingActivation_) return;
    observingActivation_ = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<MMGenericAdView> weak = platform::pointerCast<MMGenericAdView>(selfView());
    // The observers are filed under the view, which is how the destructor removes them; the blocks
    // hold the view only weakly.
    std::shared_ptr<const void> owner = selfView();
    center.addObserver(owner, platform::kApplicationWillResignActiveNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->stopTimer();
                       });
    center.addObserver(owner, platform::kApplicationDidBecomeActiveNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->startTimer();
                       });
}

void MMGenericAdView::setApid(const std::optional<std::string>& apid) {
    // A given id always replaces the stored one.
    if (apid) {
        apid_ = *apid;
        return;
    }
    // A stored id stays, even an empty one: only none stored takes the fallbacks.
    if (apid_) return;
    const platform::Value& fromInfo = platform::Bundle::mainBundle()->objectForInfoDictionaryKey("APID");
    apid_ = fromInfo.isNull() ? std::string("357") : fromInfo.description();
}

// ---- Requests

std::string MMGenericAdView::buildRequestUrl() {
    // Width and height come from the current frame; test mode defaults to off and the
    // accelerometer flag to on.
    auto identity = MMDeviceIdentity::current();
    MMRequestParameters p;
    p.apid = apid_.value_or(std::string());
    p.deviceId = identity->deviceId;
    p.userAgent = identity->userAgent;
    p.extraParameters = additionalRequestParameters_;
    p.adType = adType_;
    p.width = frame().size.width;
    p.height = frame().size.height;
    if (auto d = delegate()) p.testMode = d->testMode().value_or(false);
    p.accelerometer = isAccelerometerEnabled();
    std::string url = buildMillennialRequestURL(platform::Settings::value(kMillennialAdServerURLSetting), p);
    platform::log("AD URL: %@", url);
    return url;
}

void MMGenericAdView::connect(const platform::URLRequest& request) {
    // Only one ad request runs at a time: the older one is cancelled, and callbacks are matched
    // against connection_, so a replaced connection is ignored.
    if (connection_) connection_->cancel();
    adData_.clear();
    replyReportedFailure_ = false;
    auto listener = std::make_shared<ConnectionListener>(platform::pointerCast<MMGenericAdView>(selfView()));
    connection_ = platform::URLConnection::connectionWithRequest(request, listener);
}

void MMGenericAdView::connectionDidReceiveResponse(platform::URLConnection& connection,
                                                   const platform::URLResponse& response) {
    if (&connection != connection_.get()) return;
    // An announced length over the download limit cancels the request and reports it as failed.
    if (!platform::announcedLengthFitsDownloadLimit(response.expectedContentLength())) return replyTooLarge(connection);
    if (!response.isHTTP()) return;
    MMReplyHeaderReading reading = readMillennialReplyHeader(response.allHeaderFields());
    // A refresh period in the header replaces the current one and restarts the timer with it; a
    // later startTimer reads the delegate again and overwrites it.
    if (reading.refreshSeconds) {
        refreshAdTime_ = *reading.refreshSeconds;
        restartTimerKeepingPeriod();
    }
    if (reading.transition) XTransition_ = *reading.transition;
    if (reading.failed) {
        // Remembered so showReply does not report the same reply a second time.
        replyReportedFailure_ = true;
        tellDelegate([&](MMAdDelegate& d) { d.adRequestFailed(*this); });
    }
}

void MMGenericAdView::connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) {
    if (&connection == connection_.get()) {
        if (!platform::appendWithinDownloadLimit(adData_, data)) replyTooLarge(connection);
    } else if (&connection == conversionConnection_.get() && !data.empty()) {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setBoolForKey(true, conversionDefaultsKey());
        defaults->synchronize();
    }
}

void MMGenericAdView::connectionDidFinishLoading(platform::URLConnection& connection) {
    if (&connection == connection_.get()) {
        // The slot is cleared before showReply, so no ad request is open while the reply is shown.
        connection_.reset();
        showReply();
    } else if (&connection == conversionConnection_.get()) {
        conversionConnection_.reset();
    } else if (&connection == adCheckConnection_.get()) {
        adCheckConnection_.reset();
    }
}

void MMGenericAdView::connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) {
    if (&connection == connection_.get()) {
        connection_.reset();
        // A partial body is thrown away, and the page already on show stays.
        adData_.clear();
        tellDelegate([&](MMAdDelegate& d) { d.adRequestFailed(*this); });
    } else if (&connection == conversionConnection_.get()) {
        conversionConnection_.reset();
    } else if (&connection == adCheckConnection_.get()) {
        adCheckConnection_.reset();
    }
}

void MMGenericAdView::replyTooLarge(platform::URLConnection& connection) {
    // Cancels the connection and runs it through the failure path, which clears its slot and, for
    // the ad request, tells the delegate.
    platform::Error error = platform::downloadLimitError(connection.currentRequest().url());
    connection.cancel();
    connectionDidFailWithError(connection, error);
}

void MMGenericAdView::showReply() {
    platform::Data body;
    // Swapping takes the body out and leaves adData_ empty for the next request.
    body.swap(adData_);
    std::optional<std::string> text;
    if (!body.empty()) text = platform::decodeString(std::span<const std::uint8_t>(body), platform::StringEncoding::UTF8);
    if (!text) {
        // Nothing to show (or bytes that are no text): the page on show stays. A reply
        // whose header already failed is not reported twice.
        if (!replyReportedFailure_) tellDelegate([&](MMAdDelegate& d) { d.adRequestFailed(*this); });
        return;
    }
    // ad_ stays empty until the new page is built, so a load finishing in between falls back to
    // transitionAd_.
    ad_.reset();
    auto self = platform::pointerCast<MMGenericAdView>(selfView());
    transitionAd_ = MMAd::initWithAdContentsWebViewAdView(*text, transitionWebView_, self);
    // The fade lasts as long as the new page's transition duration.
    double duration = transitionAd_->transitionDuration();
    View::beginAnimationsContext("", nullptr);
    View::setAnimationDuration(duration);
    View::setAnimationDelegate(self);
    // When the fade stops the two web views swap names, so webView_ is again the one on show and
    // the faded-out one takes the next reply.
    View::setAnimationDidStopSelector([weak = std::weak_ptr<MMGenericAdView>(self)](const std::string&, bool, void*) {
        if (auto view = weak.lock()) view->crossfadeDidEnd1();
    });
    webView_->setAlpha(0);
    transitionWebView_->setAlpha(1);
    View::commitAnimations();
    // The new page becomes current at once; the fade itself runs on.
    ad_ = std::move(transitionAd_);
}

void MMGenericAdView::crossfadeDidEnd1() { std::swap(webView_, transitionWebView_); }

// ---- Pages

void MMGenericAdView::webViewDidFinishLoad(platform::WebView&) {
    auto self = selfView();  // the delegate may let the view go
    tellDelegate([&](MMAdDelegate& d) { d.adRequestSucceeded(*this); });
    // While a reply is still being built, the page on the hidden web view answers instead.
    auto page = ad_ ? ad_ : transitionAd_;
    if (!page) return;
    page->htmlDidLoad();
    // Ask once the page exists, so a page that wants accelerometer samples gets them.
    page->shouldAccelerate();
    // A page that names an open URL opens its overlay as soon as it loads.
    if (auto url = page->openURL()) showOverlayForOpenURL(platform::URLRequest(*url));
}

bool MMGenericAdView::webViewShouldStartLoadWithRequestNavigationType(platform::WebView&,
                                                                      const platform::URLRequest& request,
                                                                      platform::WebViewNavigationType navigationType) {
    // Loads the page starts itself go through only while no overlay shows; links are never loaded
    // here, they open the overlay instead, or are ignored while one is up.
    if (navigationType != platform::WebViewNavigationType::LinkClicked) return !showingOverlay_;
    if (showingOverlay_) return false;
    auto self = selfView();
    tellDelegate([&](MMAdDelegate& d) { d.adWasTapped(*this); });
    showingOverlay_ = true;
    // The page's open URL, if it has one, wins over the link that was tapped.
    platform::URLRequest landing = request;
    if (ad_)
        if (auto url = ad_->openURL()) landing = platform::URLRequest(*url);
    showWebViewController(landing);
    disableAdRefresh();
    return false;
}

void MMGenericAdView::showWebViewController(const platform::URLRequest& request) {
    // A tap replaces any overlay already up, and starts the page's close timer before showing the
    // new one.
    if (ad_) ad_->startCloseOverlayTimer();
    releaseOverlay();
    presentOverlay(request);
}

void MMGenericAdView::showOverlayForOpenURL(const platform::URLRequest& request) {
    // An open URL opens at most one overlay; unlike a tap, it does not replace one already
    // showing.
    if (overlayView_) return;
    presentOverlay(request);
    if (ad_) ad_->startCloseOverlayTimer();
    disableAdRefresh();
}

void MMGenericAdView::presentOverlay(const platform::URLRequest& request) {
    if (!ad_) return;
    auto page = ad_;
    // Pages asking for a modal get a modal overlay, all others the full-screen one.
    if (page->shouldShowModal())
        overlayView_ = MMModalOverlayView::create(page);
    else
        overlayView_ = MMFullscreenOverlayView::create(page);
    overlayView_->setAdView(platform::pointerCast<MMGenericAdView>(selfView()));
    if (overlaysTakeTransition()) overlayView_->setTransition(transition());
    auto overlay = overlayView_;  // a page that closes at once releases it inside the call
    overlay->showWithRequest(request);
}

void MMGenericAdView::releaseOverlay() {
    if (!overlayView_) return;
    // overlayView_ is already empty when the overlay leaves its superview.
    auto overlay = std::move(overlayView_);
    overlay->removeFromSuperview();
}

void MMGenericAdView::overlayClosed() {
    auto self = selfView();
    enableAdRefresh();
    showingOverlay_ = false;
    if (ad_) ad_->stopCloseOverlayTimer();
    tellDelegate([](MMAdDelegate& d) { d.adModalWasDismissed(); });
    releaseOverlay();
}

// A current page's transition overwrites the one from the reply header; with no page the last
// header value is kept.
std::string MMGenericAdView::transition() {
    if (ad_) XTransition_ = ad_->overlayTransition();
    return XTransition_;
}

bool MMGenericAdView::isAccelerometerEnabled() {
    auto d = delegate();
    // With no delegate, or a delegate with no answer, the accelerometer counts as on.
    return d ? d->accelerometerEnabled().value_or(true) : true;
}

// ---- Refresh

void MMGenericAdView::refreshAd() {
    // Requests now and starts a full period from this moment.
    stopTimer();
    timerRefreshAd();
    startTimer();
}

void MMGenericAdView::enableAdRefresh() {
    enableAdRefresh_ = true;
    startTimer();
}

void MMGenericAdView::disableAdRefresh() {
    enableAdRefresh_ = false;
    stopTimer();
}

void MMGenericAdView::updateTimerDuration() {
    std::optional<int> asked;
    if (auto d = delegate()) asked = d->adRefreshDuration();
    // A delegate asking for 5 s gets 15, one asking for 300 gets 60, and no answer gives 60.
    refreshAdTime_ = asked ? std::clamp(*asked, kShortestRefreshSeconds, kLongestRefreshSeconds) : kDefaultRefreshSeconds;
}

void MMGenericAdView::startTimer() {
    // Reading the delegate again here drops any period a reply header set.
    if (!enableAdRefresh_) return;
    updateTimerDuration();
    restartTimerKeepingPeriod();
}

void MMGenericAdView::restartTimerKeepingPeriod() {
    if (!enableAdRefresh_) return;
    if (refreshAdTimer_) refreshAdTimer_->invalidate();
    // The refresh is the application's own schedule, whatever page's work set it.
    platform::WorkAccount::Scope applicationsOwn(nullptr);
    // The timer repeats and holds the view only weakly.
    refreshAdTimer_ = platform::Timer::scheduled(
        refreshAdTime_, true, [weak = std::weak_ptr<MMGenericAdView>(platform::pointerCast<MMGenericAdView>(selfView()))](
                                  platform::Timer&) {
            if (auto self = weak.lock()) self->timerRefreshAd();
        });
}

void MMGenericAdView::stopTimer() {
    if (refreshAdTimer_) refreshAdTimer_->invalidate();
    refreshAdTimer_.reset();
}

void MMGenericAdView::timerRefreshAd() {
    // A view outside a window skips this refresh; the repeating timer keeps running.
    if (!window()) return;
    auto self = selfView();
    tellDelegate([&](MMAdDelegate& d) { d.adDidRefresh(*this); });
    if (auto url = platform::URL::URLWithString(buildRequestUrl())) connect(platform::URLRequest(*url));
}

// ---- Size

void MMGenericAdView::resizeToHeight(double height) {
    // Below 54 points the ad is a banner: a height of 40 becomes 53 with refresh back on, while
    // 300 stays 300 and refresh stops.
    if (height < kTallestCollapsedHeight) {
        enableAdRefresh();
        height = kBannerHeight;
    } else {
        disableAdRefresh();
    }
    setBackgroundColor(platform::Color::whiteColor());
    if (auto parent = superview()) parent->bringSubviewToFront(selfView());
    // An animation block already open is committed first so the resize runs in a block of its own.
    if (platform::detail::insideAnimationBlock()) View::commitAnimations();
    View::beginAnimationsContext("", nullptr);
    View::setAnimationDelay(0);
    View::setAnimationDuration(kResizeSeconds);
    View::setAnimationDelegate(selfView());
    platform::Rect viewFrame = frame();
    viewFrame.size.height = height;
    setFrame(viewFrame);
    platform::Rect pageFrame = webView_->frame();
    pageFrame.size = {viewFrame.size.width, height};
    webView_->setFrame(pageFrame);
    View::commitAnimations();
}

void MMGenericAdView::setFrame(const platform::Rect& frame) {
    // The web view follows every frame change at the origin and stays in front of the other web
    // view.
    if (webView_) {
        webView_->setFrame(platform::Rect{0, 0, frame.size.width, frame.size.height});
        bringSubviewToFront(webView_);
    }
    MillennialAdView::setFrame(frame);
}

// ---- Conversion tracking

void MMGenericAdView::startConversionTrackerWithGoalId(const std::string& goalId) {
    // Once a conversion has been recorded, nothing more is sent.
    if (platform::UserDefaults::standardUserDefaults()->boolForKey(conversionDefaultsKey())) return;
    std::string url = buildMillennialConversionURL(platform::Settings::value(kMillennialConversionServerURLSetting),
                                                   goalId, MMDeviceIdentity::current()->deviceId);
    platform::log("%@", url);
    auto parsed = platform::URL::URLWithString(url);
    if (!parsed) return;
    if (conversionConnection_) conversionConnection_->cancel();
    auto listener = std::make_shared<ConnectionListener>(platform::pointerCast<MMGenericAdView>(selfView()));
    conversionConnection_ = platform::URLConnection::connectionWithRequest(platform::URLRequest(*parsed), listener);
}

platform::Value MMGenericAdView::UIDeviceValues() {
    auto device = platform::Device::currentDevice();
    std::string machine = device->machine();
    return platform::Value::dictionary({
        {"device_id", MMDeviceIdentity::current()->deviceId},
        {"device_name", device->name()},
        {"device_type", device->systemName()},
        {"device_version", MMDeviceIdentity::current()->systemVersion},
        {"device_localized_model", device->model()},
        {"device_model", machine.empty() ? device->model() : machine},
        {"device_model_number", device->modelNumber()},
    });
}
