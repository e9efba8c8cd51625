/*
 * Runs the modal OAuth sign-in screen. create starts loading the engine's authorisation page in a
 * web view; if there is no usable request token, it posts a failure to the next main-loop pass
 * instead. loadView then builds the navigation bar with Cancel, the background and the wait box.
 * Each load start fades the wait box in, and each finish fades it out and searches the page for a
 * PIN. A usable PIN goes to gotPin, which hands it to the engine and reads back the access token.
 * Every outcome (gotPin, failed, cancel) is guarded by ended_, so only the first one reaches the
 * delegate before dismissAfter closes the screen.
 */
#include "src/share/twitter_oauth/sa_oauth_twitter_controller.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/net/stream_errors.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_engine.h"

namespace {

// The wait box measures 200 by 60 points. The label's width and the spinner's centre are computed
// from these two constants, so change them together.
constexpr double kBlockerWidth = 200;
constexpr double kBlockerHeight = 60;
// Seconds between a PIN or failure outcome and the dismissal. Cancel uses 0 instead.
constexpr double kDismissDelay = 1.0;

// The web view starts right under the navigation bar, which loadView makes 32 points high in
// landscape and 44 in portrait.
platform::Rect webViewFrame(bool landscape) {
    return landscape ? platform::Rect(0, 32, 480, 288) : platform::Rect(0, 44, 320, 416);
}

}  // namespace

bool SA_OAuthTwitterController::credentialEntryRequiredWithTwitterEngine(
    const std::shared_ptr<SA_OAuthTwitterEngine>& engine) {
    // isAuthorized may restore a cached access token through the engine's delegate, so calling
    // this can change the engine's state as well as report it.
    return !engine->isAuthorized();
}

std::shared_ptr<SA_OAuthTwitterController> SA_OAuthTwitterController::controllerToEnterCredentialsWithTwitterEngineDelegate(
    const std::shared_ptr<SA_OAuthTwitterEngine>& engine, std::weak_ptr<SA_OAuthTwitterControllerDelegate> delegate,
    platform::InterfaceOrientation orientation) {
    // A null return tells the caller there is nothing to present.
    if (!credentialEntryRequiredWithTwitterEngine(engine)) return nullptr;
    auto controller = create(engine, orientation);
    controller->setDelegate(std::move(delegate));
    return controller;
}

std::shared_ptr<SA_OAuthTwitterController> SA_OAuthTwitterController::create(std::shared_ptr<SA_OAuthTwitterEngine> engine,
                                                                             platform::InterfaceOrientation orientation) {
    auto controller = std::make_shared<SA_OAuthTwitterController>(std::move(engine), orientation);
    // The web view's delegate is set here rather than in the constructor because it needs the
    // shared pointer, which does not exist until make_shared returns.
    controller->webView_->setDelegate(controller);
    const auto& token = controller->engine_->requestToken();
    auto request = controller->engine_->authorizeURLRequest();
    // All three are required. authorizeURLRequest gives nullopt when there is no authorise URL, or
    // when the token has a secret but no key.
    if (token && !token->key().empty() && request) {
        controller->webView_->loadRequest(*request);
        return controller;
    }
    // No request token (its fetch failed): no page can authorise anything. The screen ends
    // once its presenter has shown it.
    std::weak_ptr<SA_OAuthTwitterController> weak = controller;
    // The weak capture means that if the caller drops the controller before the next pass, nothing
    // runs.
    platform::RunLoop::main().post([weak] {
        if (auto me = weak.lock()) me->failed();
    });
    return controller;
}

SA_OAuthTwitterController::SA_OAuthTwitterController(std::shared_ptr<SA_OAuthTwitterEngine> engine,
                                                     platform::InterfaceOrientation orientation)
    : engine_(std::move(engine)), orientation_(orientation) {
    // The web view is built in the constructor, not in loadView, because create loads the page
    // before any view exists. Alpha 0 hides it until a finished load without a PIN sets alpha to
    // 1.
    webView_ = std::make_shared<platform::WebView>(webViewFrame(isLandscape()));
    webView_->setAlpha(0);
    webView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    webView_->setDataDetectorTypes(platform::DataDetectorTypes::None);
}

SA_OAuthTwitterController::~SA_OAuthTwitterController() {
    // Cancels a pending dismissAfter, which registers with this object as its target. Clearing the
    // delegate and stopping the load keeps web-view callbacks from reaching a destroyed
    // controller.
    platform::RunLoop::main().cancelPerforms(this);
    webView_->setDelegate({});
    webView_->stopLoading();
}

std::shared_ptr<SA_OAuthTwitterController> SA_OAuthTwitterController::self() {
    // Gives the controller's own shared pointer, used to make the weak captures in the button
    // action and in dismissAfter.
    return platform::pointerCast<SA_OAuthTwitterController>(selfController());
}

bool SA_OAuthTwitterController::isLandscape() const {
    return orientation_ == platform::InterfaceOrientation::LandscapeLeft ||
           orientation_ == platform::InterfaceOrientation::LandscapeRight;
}

bool SA_OAuthTwitterController::isAcceptablePin(std::string_view pin) {
    if (pin.empty()) return false;
    // Accepts only 0x21 to 0x7e, which excludes space and control characters. For example,
    // "1234567" passes, while "12 34" fails on the space and "a=b" fails on '='.
    for (char c : pin)
        if (c < 0x21 || c > 0x7e || c == '"' || c == '&' || c == '=') return false;
    return true;
}

// --- view -------------------------------------------------------------------------------------------

void SA_OAuthTwitterController::loadView() {
    using namespace platform;
    // In landscape the background image is made but never added, so only the web view and the bar
    // show.
    bool landscape = isLandscape();
    backgroundView_ = std::make_shared<ImageView>(Image::imageNamed("twitter_load.png"));
    auto root = std::make_shared<View>(landscape ? Rect(0, 0, 480, 288) : Rect(0, 0, 320, 416));
    backgroundView_->setFrame(landscape ? Rect(0, 44, 480, 288) : Rect(0, 44, 320, 416));
    navBar_ = std::make_shared<NavigationBar>(landscape ? Rect(0, 0, 480, 32) : Rect(0, 0, 320, 44));
    navBar_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleBottomMargin);
    backgroundView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    root->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    setView(root);
    // Order of addition sets the stacking: the web view goes above the background, the bar above
    // the web view, and the wait box added last is on top of everything.
    if (!landscape) root->addSubview(backgroundView_);
    root->addSubview(webView_);
    root->addSubview(navBar_);

    blockerView_ = std::make_shared<View>(Rect(0, 0, kBlockerWidth, kBlockerHeight));
    blockerView_->setBackgroundColor(Color::colorWithWhiteAlpha(0, 0.8));
    // Centred in the root's bounds: in portrait 320 by 416 gives (160, 208).
    // didRotateFromInterfaceOrientation recentres it after a rotation.
    blockerView_->setCenter({root->bounds().width() / 2, root->bounds().height() / 2});
    blockerView_->setAlpha(0);
    blockerView_->setClipsToBounds(true);
    blockerView_->layer().setCornerRadius(10);
    auto label = std::make_shared<Label>(Rect(0, 5, kBlockerWidth, 15));
    label->setText("Please Wait\u2026");
    label->setBackgroundColor(Color::clearColor());
    label->setTextColor(Color::whiteColor());
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::boldSystemFontOfSize(15));
    blockerView_->addSubview(label);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    // With a 200 by 60 box the spinner sits at (100, 40), below the label that spans y 5 to 20.
    spinner->setCenter({kBlockerWidth / 2, kBlockerHeight / 2 + 10});
    blockerView_->addSubview(spinner);
    spinner->startAnimating();
    root->addSubview(blockerView_);

    auto item = std::make_shared<NavigationItem>("Twitter Info");
    auto cancelButton = std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel);
    // Captured weakly because the button's action lives in the controller's own view tree; a
    // strong capture would keep the controller alive through its own views.
    std::weak_ptr<SA_OAuthTwitterController> weak = self();
    cancelButton->setTargetAction(self(), [weak](BarButtonItem&) {
        if (auto me = weak.lock()) me->cancel();
    });
    item->setLeftBarButtonItem(cancelButton);
    navBar_->pushNavigationItemAnimated(item, false);
}

void SA_OAuthTwitterController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    // Reads the status bar's current orientation because the argument is the orientation being
    // left, not the new one.
    orientation_ = platform::Application::sharedApplication()->statusBarOrientation();
    if (blockerView_) blockerView_->setCenter({view()->bounds().width() / 2, view()->bounds().height() / 2});
}

void SA_OAuthTwitterController::fadeBlockerTo(double alpha) {
    // Calling view() forces loadView if it has not run yet. Page callbacks can arrive before
    // presentation, because create starts the load, and blockerView_ must exist before it is used
    // below.
    view();  // the wait box belongs to the view
    platform::View::beginAnimationsContext("", nullptr);
    blockerView_->setAlpha(alpha);
    platform::View::commitAnimations();
}

// --- the page ---------------------------------------------------------------------------------------

bool SA_OAuthTwitterController::webViewShouldStartLoadWithRequestNavigationType(
    platform::WebView& webView, const platform::URLRequest& request, platform::WebViewNavigationType navigationType) {
    const platform::Data& body = request.httpBody();
    // A denial is recognised only by the posted form body containing "cancel=Deny". Returning
    // false stops that submission, and denied ends the screen as a failure.
    if (platform::stringFromData(body).find("cancel=Deny") != std::string::npos) {
        denied();
        return false;
    }
    // Navigations the reader starts, such as a link or a form, dim the page to 0.1 while the next
    // one loads. webViewDidFinishLoad then sets the final alpha.
    if (navigationType != platform::WebViewNavigationType::Other) webView.setAlpha(0.1);
    return true;
}

void SA_OAuthTwitterController::webViewDidStartLoad(platform::WebView&) {
    // Keeps performInjection from running mid-load, and makes a finish that raced a new start
    // leave the page hidden.
    loading_ = true;
    fadeBlockerTo(1);
}

void SA_OAuthTwitterController::webViewDidFinishLoad(platform::WebView& webView) {
    loading_ = false;
    // Only after the first finished load is the page scrolled down 200 points, on the next
    // main-loop pass. Later loads keep their own scroll position.
    if (firstLoad_) {
        std::weak_ptr<platform::WebView> page = webView_;
        platform::RunLoop::main().post([page] {
            if (auto web = page.lock()) web->stringByEvaluatingJavaScriptFromString("window.scrollBy(0,200)");
        });
        firstLoad_ = false;
    }
    // The page is searched after every finished load, because the PIN appears on a later page, not
    // the first.
    std::string pin = locatePin();
    fadeBlockerTo(0);
    bool found = isAcceptablePin(pin);
    // Logs only when text was found but rejected. For example, "12 34" logs, while an empty result
    // is silent.
    if (!pin.empty() && !found) VNX_LOG("The authorisation page shows no usable PIN");
    if (found) gotPin(pin);
    // The page is hidden when another load is already under way or when a PIN was taken, since the
    // screen is then closing; otherwise it is fully shown.
    webView.setAlpha(loading_ || found ? 0 : 1);
}

void SA_OAuthTwitterController::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    loading_ = false;
    // A load stopped for the next one (a form sent while the page loads, a refused
    // navigation) is no failure of the page.
    bool replaced = (error.domain == platform::kURLErrorDomain && error.code == platform::url_error::kCancelled) ||
                    (error.domain == platform::kWebKitErrorDomain &&
                     error.code == platform::kWebKitErrorFrameLoadInterruptedByPolicyChange);
    if (replaced) return;
    VNX_LOG("The authorisation page did not load: %@", error.localizedDescription());
    failed();
}

std::string SA_OAuthTwitterController::locatePin() {
    std::string pin = platform::trimWhitespaceAndNewlines(
        webView_->stringByEvaluatingJavaScriptFromString("document.getElementById('oauth-pin').innerHTML"));
    // Tries the "oauth-pin" id first, then "oauth_pin". Whitespace around the text is trimmed, so
    // " 1234\n" gives "1234".
    if (pin.empty())
        pin = platform::trimWhitespaceAndNewlines(
            webView_->stringByEvaluatingJavaScriptFromString("document.getElementById('oauth_pin').innerHTML"));
    return pin;
}

// --- results ------------------------------------------------------------------------------------------

void SA_OAuthTwitterController::endSignIn() {
    ended_ = true;
    // Cancel is disabled only if the navigation bar already has a top item, that is, only after
    // loadView has run.
    if (auto top = navBar_ ? navBar_->topItem() : nullptr; top && top->leftBarButtonItem())
        top->leftBarButtonItem()->setEnabled(false);
}

void SA_OAuthTwitterController::gotPin(const std::string& pin) {
    if (ended_) return;
    endSignIn();
    // Holds a strong reference so the controller outlives the delegate callbacks, even if the
    // delegate drops its last reference during one.
    auto keep = self();
    engine_->setPin(pin);
    engine_->requestAccessToken();
    const auto& token = engine_->accessToken();
    // The result is taken from the engine's token right after requestAccessToken returns; a
    // missing key or secret counts as a failure.
    bool authorised = token && !token->key().empty() && !token->secret().empty();
    if (auto d = delegate()) {
        if (authorised)
            d->OAuthTwitterControllerAuthenticatedWithUsername(*this, engine_->username().value_or(""));
        else
            d->OAuthTwitterControllerFailed(*this);
    }
    dismissAfter(kDismissDelay);
}

void SA_OAuthTwitterController::denied() { failed(); }

// Reached from a failed page load, a denial and a missing request token. Only the first outcome
// passes the ended_ check.
void SA_OAuthTwitterController::failed() {
    if (ended_) return;
    endSignIn();
    fadeBlockerTo(0);
    if (auto d = delegate()) d->OAuthTwitterControllerFailed(*this);
    dismissAfter(kDismissDelay);
}

void SA_OAuthTwitterController::cancel() {
    if (ended_) return;
    // Sets ended_ directly instead of calling endSignIn, so the Cancel button stays enabled, but
    // later taps return here at once.
    ended_ = true;
    if (auto d = delegate()) d->OAuthTwitterControllerCanceled(*this);
    dismissAfter(0);
}

void SA_OAuthTwitterController::dismissAfter(double delay) {
    std::weak_ptr<SA_OAuthTwitterController> weak = self();
    // Registered with this object as its target, so the destructor's cancelPerforms(this) drops
    // it. The weak capture skips the dismissal if the controller is already gone.
    platform::RunLoop::main().performAfterDelay(this, "dismissModalViewControllerAnimated:", delay, [weak] {
        if (auto me = weak.lock()) me->dismissModalViewControllerAnimated(true);
    });
}

void SA_OAuthTwitterController::performInjection() {
    // Skipped while a load is under way, so the script never runs against a half-loaded page.
    if (loading_) return;
    auto path = platform::Bundle::mainBundle()->pathForResourceOfType(isLandscape() ? "jQueryInjectLandscape" : "jQueryInject",
                                                                       "txt");
    auto script = path ? platform::readFileString(*path) : std::nullopt;
    if (!script) {
        VNX_LOG("An error occured while processing the jQueryInject file");
        return;
    }
    webView_->stringByEvaluatingJavaScriptFromString(*script);
}
