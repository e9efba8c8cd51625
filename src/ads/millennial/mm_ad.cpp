/*
 * Runs one ad page and answers the client's questions about it. initWithAdContentsWebViewAdView
 * puts the style in front of the reply, loads it, starts a repeating resize poll and, when the ad
 * view wants samples, takes the shared accelerometer. Every query goes through ask, which calls a
 * page function only when the page defines it, so a missing function gives empty text; each caller
 * maps empty text to its own default, and askKept latches a boolean once it is true. Both polls
 * stop themselves on empty text, and the destructor invalidates both timers and gives up its hold
 * on the accelerometer.
 */
#include "src/ads/millennial/mm_ad.h"

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/ui/web_view.h"
#include "src/ads/millennial/mm_generic_ad_view.h"
#include "src/ads/millennial/mm_page_answers.h"

using millennial::readPageBoolean;
using millennial::readPageNumber;

namespace {
// This requests 60 samples a second.
constexpr double kPageSampleInterval = 1.0 / 60;
}  // namespace

std::shared_ptr<MMAd> MMAd::initWithAdContentsWebViewAdView(const std::optional<std::string>& contents,
                                                            const std::shared_ptr<platform::WebView>& webView,
                                                            const std::shared_ptr<MMGenericAdView>& adView) {
    auto page = std::make_shared<MMAd>();
    // If any of the three parts is missing, the page is returned empty, with no load, no timer and
    // no accelerometer.
    if (!contents || !webView || !adView) return page;
    // The prefixed text is kept so that loadHTML can load the same page again.
    page->ad_ = std::string(kStylePrefix) + *contents;
    page->adView_ = adView;
    page->webView_ = webView;
    webView->loadHTMLStringBaseURL(page->ad_, std::nullopt);
    page->shouldResizeAdToTimer_ =
        platform::Timer::scheduled(millennial::kPagePollSeconds, true, [weak = std::weak_ptr<MMAd>(page)](platform::Timer&) {
            if (auto self = weak.lock()) self->shouldResizeAdTo();
        });
    if (adView->isAccelerometerEnabled()) {
        auto accelerometer = platform::Accelerometer::sharedAccelerometer();
        accelerometer->setUpdateInterval(kPageSampleInterval);
        accelerometer->setDelegate(page);
        page->accelerometerIsEnabled_ = true;
    }
    return page;
}

MMAd::~MMAd() {
    // Another page or an overlay may have taken the accelerometer since: only our own
    // hold is given up.
    if (accelerometerIsEnabled_) platform::Accelerometer::sharedAccelerometer()->clearDelegateIfItIs(this);
    // Both timers repeat, so they are invalidated here rather than left to fire into a closure
    // that would find nothing.
    if (shouldCloseOverlayTimer_) shouldCloseOverlayTimer_->invalidate();
    if (shouldResizeAdToTimer_) shouldResizeAdToTimer_->invalidate();
}

void MMAd::loadHTML() {
    if (webView_) webView_->loadHTMLStringBaseURL(ad_, std::nullopt);
}

std::optional<std::string> MMAd::ask(const std::string& script) {
    if (!webView_) return std::nullopt;
    // Every answer is optional, and a page still loading has none yet: a function the page
    // lacks is its default answer, not a script error.
    std::string function = script.substr(0, script.find('('));
    return webView_->stringByEvaluatingJavaScriptFromString("typeof " + function + " === 'function' ? " + script + " : ''");
}

bool MMAd::askKept(bool& kept, const char* script, bool noWebView) {
    // Once true, the value is returned without asking the page again.
    if (kept) return true;
    auto answer = ask(script);
    // Without a web view the caller's own default is used: true for shouldShowModal, false for the
    // others.
    if (!answer) return noWebView;
    // An empty answer counts as false and leaves the latch open, so the page is asked again next
    // time.
    kept = !answer->empty() && readPageBoolean(*answer);
    return kept;
}

// ---- Polls

void MMAd::shouldResizeAdTo() {
    auto answer = ask("shouldResizeAdTo()");
    if (!answer) return;
    // Empty text means the page has no such function, so the poll stops for good.
    if (answer->empty()) {
        shouldResizeAdToTimer_->invalidate();
        shouldResizeAdToTimer_.reset();
        return;
    }
    // An answer below 1, such as "0", is ignored; "250" resizes the ad view to a height of 250.
    if (millennial::readPageInteger(*answer) < 1) return;
    if (auto view = adView()) view->resizeToHeight(readPageNumber(*answer));
}

void MMAd::startCloseOverlayTimer() {
    // Any running poll is stopped first, so only one close poll ever runs.
    if (shouldCloseOverlayTimer_) shouldCloseOverlayTimer_->invalidate();
    shouldCloseOverlayTimer_ =
        platform::Timer::scheduled(millennial::kPagePollSeconds, true, [weak = weak_from_this()](platform::Timer&) {
            if (auto self = weak.lock()) self->shouldCloseOverlay();
        });
}

void MMAd::stopCloseOverlayTimer() {
    if (shouldCloseOverlayTimer_) shouldCloseOverlayTimer_->invalidate();
    shouldCloseOverlayTimer_.reset();
}

void MMAd::shouldCloseOverlay() {
    auto answer = ask("shouldCloseOverlay()");
    if (!answer) return;
    if (answer->empty()) {
        stopCloseOverlayTimer();
        return;
    }
    if (!readPageBoolean(*answer)) return;
    // overlayClosed may let the ad view drop this page, so a local reference keeps it alive until
    // the call returns.
    auto keep = shared_from_this();  // the ad view may let this page go while it closes
    if (auto view = adView()) view->overlayClosed();
}

// ---- Answers

double MMAd::transitionDuration() {
    auto answer = ask("transitionDuration()");
    return answer && !answer->empty() ? readPageNumber(*answer) : 2.0;
}

bool MMAd::shouldAccelerate() { return askKept(shouldAccelerate_, "shouldAccelerate()", false); }

platform::Color MMAd::titlebarColor() {
    auto answer = ask("titleBarColor()");
    // A missing web view is treated as empty text, the same as no answer.
    return millennial::readPageColor(answer.value_or(""));
}

platform::Color MMAd::modalBorderColor() {
    auto answer = ask("modalBorderColor()");
    return millennial::readPageColor(answer.value_or(""));
}

std::string MMAd::overlayTransition() { return ask("overlayTransition()").value_or(""); }

bool MMAd::shouldMakeOverlayTransparent() {
    return askKept(shouldMakeOverlayTransparent_, "shouldMakeOverlayTransparent()", false);
}

std::string MMAd::overlayTitle() {
    auto answer = ask("overlayTitle()");
    return answer && !answer->empty() ? *answer : std::string("Advertisement");
}

bool MMAd::showTitlebar() {
    // Without an answer the page shows a title bar; "kept once YES" keeps that default too.
    if (shouldShowTitlebar_) return true;
    auto answer = ask("shouldShowTitlebar()");
    if (!answer || answer->empty()) return true;
    // Only a real false answer is returned as false, and it is not kept, so the page is asked
    // again next time.
    shouldShowTitlebar_ = readPageBoolean(*answer);
    return shouldShowTitlebar_;
}

double MMAd::alphaForModalBorder() {
    auto answer = ask("alphaForModalBorder()");
    return answer && !answer->empty() ? readPageNumber(*answer) : 1.0;
}

bool MMAd::shouldShowModal() { return askKept(shouldShowModal_, "shouldShowModal()", true); }

platform::Point MMAd::modalLocation() {
    auto answer = ask("modalLocation()");
    if (!answer || answer->empty()) return {0, 0};
    // The page answers with a pair of numbers, which become the x and y of the point.
    auto [x, y] = millennial::readPagePair(*answer);
    return {x, y};
}

platform::Size MMAd::modalSize() {
    auto answer = ask("modalSize()");
    if (!answer || answer->empty()) return {0, 0};
    auto [width, height] = millennial::readPagePair(*answer);
    return {width, height};
}

std::optional<platform::URL> MMAd::openURL() {
    auto answer = ask("shouldOpen()");
    if (!answer) return std::nullopt;
    // The library loads the answer itself, so the web view's rule for the page's own
    // navigations never sees it: the page is from the network, and opens no device file.
    auto url = millennial::readPageURL(*answer);
    if (url && !platform::WebView::networkPageMayOpen(*url)) return std::nullopt;
    return url;
}

platform::ViewAnimationTransition MMAd::transitionFromHeader(const std::string& name) {
    using T = platform::ViewAnimationTransition;
    // Names are matched exactly, including their case.
    if (name == "CurlUp") return T::CurlUp;
    if (name == "CurlDown") return T::CurlDown;
    if (name == "FlipRight") return T::FlipFromRight;
    if (name == "FlipLeft") return T::FlipFromLeft;
    // The four slide names have no matching view transition, so they get none; any other name
    // curls down.
    if (name == "SlideUp" || name == "SlideDown" || name == "SlideRight" || name == "SlideLeft") return T::None;
    return T::CurlDown;
}

bool MMAd::showModalOverlay(const std::string& html) {
    // The fresh zero-size web view is asked straight after the load request, with no wait for the
    // load to finish.
    auto webView = std::make_shared<platform::WebView>(platform::Rect{0, 0, 0, 0});
    webView->loadHTMLStringBaseURL(html, std::nullopt);
    std::string answer = webView->stringByEvaluatingJavaScriptFromString("shouldShowModal()");
    return !answer.empty() && readPageBoolean(answer);
}

void MMAd::test() {
    auto url = openURL();
    platform::log("openURL %@", url ? url->absoluteString() : std::string("(null)"));
    platform::log("overlayTitle %@", overlayTitle());
    platform::log("shouldAccelerate %@", shouldAccelerate() ? "YES" : "NO");
    platform::Color color = titlebarColor();
    platform::log("titleBarColor %@", color.description());
    platform::log("showTitlebar %@", showTitlebar() ? "YES" : "NO");
}

// ---- Accelerometer

void MMAd::accelerometerDidAccelerate(platform::Accelerometer&, const platform::Acceleration& acceleration) {
    // The shared accelerometer calls here; the checks and the forwarding to the page are in
    // didAccelerate.
    didAccelerate(acceleration);
}

void MMAd::didAccelerate(const platform::Acceleration& acceleration) {
    auto view = adView();
    // shouldAccelerate_ is set only by calling shouldAccelerate(), so samples pass only after the
    // page has been asked and has answered true.
    if (!webView_ || !shouldAccelerate_ || !htmlHasLoaded_ || !view || !view->isAccelerometerEnabled()) return;
    // The latest sample is kept for the accelX, accelY and accelZ getters.
    accelX_ = acceleration.x;
    accelY_ = acceleration.y;
    accelZ_ = acceleration.z;
    // The sample goes to the page as fixed-point numbers, for example
    // didAccelerate(0.010000,-0.980000,0.050000).
    webView_->stringByEvaluatingJavaScriptFromString(
        platform::format("didAccelerate(%f,%f,%f)", acceleration.x, acceleration.y, acceleration.z));
}
