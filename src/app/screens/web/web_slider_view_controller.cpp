/*
 * Runs the single pop-out browser for the run, kept in a Singletons slot and reused across
 * pop-outs. popOutForView lazily makes the instance, re-adds its view to the given view, loads the
 * request and animates the view up to kShownFrame. closeView animates it down to kHiddenFrame;
 * slideAway's stop callback then removes it from its superview, and a delayed perform blanks the
 * page a second later. The web view's delegate calls drive the spinner and keep back and forward
 * enabled only as far as the page history allows.
 */
#include "src/app/screens/web/web_slider_view_controller.h"

#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/image.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/screens/screen_context.h"

namespace {

constexpr double kSlideSeconds = 1.0;
constexpr double kClearDelaySeconds = 1.0;
constexpr const char* kClearSelector = "clearWebpageView";
// The shown frame sits just below the 20-point status bar. The hidden frame starts at y=485, past
// the bottom of a 480-point screen, so the view is fully off screen.
const platform::Rect kShownFrame(0, 20, 320, 480);
const platform::Rect kHiddenFrame(0, 485, 320, 480);

// The static slot of the one instance, dropped with the other singletons at a relaunch.
struct WebSliderSlot {
    // Null until the first popOutForView; sharedInstance returns whatever is here, null included.
    std::shared_ptr<WebSliderViewController> instance;
};

std::shared_ptr<WebSliderSlot> slot() {
    return platform::Singletons::instance<WebSliderSlot>([] { return std::make_shared<WebSliderSlot>(); });
}

void slideTo(platform::View& view, const platform::Rect& frame) {
    platform::View::beginAnimationsContext("", nullptr);
    platform::View::setAnimationDuration(kSlideSeconds);
    view.setFrame(frame);
    platform::View::commitAnimations();
}

// Slides the page below the screen, then takes it out of the window: a page nobody sees
// must not lie over the window (the next pop-out puts it back). A pop-out during the slide
// keeps it.
void slideAway(const std::shared_ptr<platform::View>& view) {
    platform::View::beginAnimationsContext("", nullptr);
    platform::View::setAnimationDuration(kSlideSeconds);
    platform::View::setAnimationDelegate(view);
    // Holds the page weakly, ignores the finished flag and decides by the frame alone, so removal
    // depends only on where the view is when the animation stops.
    platform::View::setAnimationDidStopSelector([weak = std::weak_ptr<platform::View>(view)](const std::string&, bool, void*) {
        if (auto page = weak.lock(); page && page->frame() == kHiddenFrame) page->removeFromSuperview();
    });
    view->setFrame(kHiddenFrame);
    platform::View::commitAnimations();
}

}  // namespace

void WebSliderViewController::popOutForView(const platform::URLRequest& request, const std::shared_ptr<platform::View>& view) {
    VNX_LOG_FROM(nullptr, "called popuot method");
    auto holder = slot();
    // Later calls reuse this instance, so the web view's history and the buttons' state carry over
    // from one pop-out to the next.
    if (!holder->instance) holder->instance = std::make_shared<WebSliderViewController>();
    auto slider = holder->instance;
    // Re-added on every pop-out because each close takes the view out of its superview once it has
    // slid away.
    if (view) view->addSubview(slider->view());
    slider->webpageView_->loadRequest(request);
    // Animates over one second from wherever the view is: kHiddenFrame the first time (set in
    // viewDidLoad), or mid-slide if a close is still running.
    slideTo(*slider->view(), kShownFrame);
}

std::shared_ptr<WebSliderViewController> WebSliderViewController::sharedInstance() { return slot()->instance; }

WebSliderViewController::WebSliderViewController() = default;

// Drops any blanking still scheduled by closeView for this controller.
WebSliderViewController::~WebSliderViewController() { platform::RunLoop::main().cancelPerforms(this); }

void WebSliderViewController::viewDidLoad() {
    VNX_LOG("I've reached WebpageController");
    auto me = platform::pointerCast<WebSliderViewController>(selfController());
    std::weak_ptr<WebSliderViewController> weak = me;
    // Starts off screen so that the first pop-out slides up rather than appearing in place.
    view()->setFrame(kHiddenFrame);

    // The web view takes the top 416 points and the 44-point toolbar below takes the rest: 416 +
    // 44 = 460.
    webpageView_ = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 416));
    webpageView_->setDelegate(me);
    webpageView_->setScalesPageToFit(true);
    view()->addSubview(webpageView_);

    toolbar_ = std::make_shared<platform::Toolbar>(platform::Rect(0, 416, 320, 44));
    platform::Value plist = GlobalVariables::getPlist();
    if (!plist["configuration"].isNull()) toolbar_->setTintColor(configurationColor(plist, "header_bg_"));
    view()->addSubview(toolbar_);

    // Wraps a member function as a toolbar action that holds the controller weakly. The buttons
    // therefore never keep it alive, and a tap after it is gone does nothing.
    auto act = [weak](void (WebSliderViewController::*method)()) {
        return [weak, method](platform::BarButtonItem&) {
            if (auto s = weak.lock()) ((*s).*method)();
        };
    };
    // Returns a new flexible space on each call, because three separate gaps are placed between
    // the four buttons.
    auto flexible = [] { return std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace); };
    backButton_ = std::make_shared<platform::BarButtonItem>(platform::Image::imageNamed("back.png"),
                                                            platform::BarButtonItemStyle::Plain);
    backButton_->setTargetAction(me, act(&WebSliderViewController::backpageView));
    // Back and forward stay disabled until a load ends and checkForMovement reads the history.
    backButton_->setEnabled(false);
    forwardButton_ = std::make_shared<platform::BarButtonItem>(platform::Image::imageNamed("forward.png"),
                                                               platform::BarButtonItemStyle::Plain);
    forwardButton_->setWidth(50);
    forwardButton_->setTargetAction(me, act(&WebSliderViewController::forwardpageView));
    forwardButton_->setEnabled(false);
    auto close = std::make_shared<platform::BarButtonItem>("Close", platform::BarButtonItemStyle::Bordered);
    close->setWidth(57);
    close->setTargetAction(me, act(&WebSliderViewController::closeView));
    auto reload = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Refresh);
    reload->setTargetAction(me, act(&WebSliderViewController::reloadpageView));
    toolbar_->setItems({backButton_, flexible(), forwardButton_, flexible(), close, flexible(), reload});

    spinner_ = std::make_shared<platform::ActivityIndicatorView>();
    spinner_->setFrame(platform::Rect(50, 10, 25, 25));
    // The spinner sits on the toolbar near the back button; the start and finish callbacks turn it
    // on and off.
    toolbar_->addSubview(spinner_);
}

void WebSliderViewController::closeView() {
    VNX_LOG("close the pageview");
    slideAway(view());
    VNX_LOG("closed the pageview successfully");
    auto& loop = platform::RunLoop::main();
    // Cancelling first leaves only one pending blanking however often Close is tapped. For
    // example, two closes half a second apart blank the page once, one second after the second
    // close.
    loop.cancelPerforms(this, kClearSelector);
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    loop.performAfterDelay(this, kClearSelector, kClearDelaySeconds, [weak] {
        if (auto s = weak.lock()) platform::pointerCast<WebSliderViewController>(s)->clearWebpageView();
    });
}

void WebSliderViewController::clearWebpageView() {
    // view() is called first so that viewDidLoad has created webpageView_ before it is used; the
    // history actions below do the same.
    view();
    webpageView_->loadHTMLStringBaseURL("<html></html>", std::nullopt);
}

void WebSliderViewController::backpageView() {
    VNX_LOG("go to previous pageview");
    view();
    webpageView_->goBack();
}

void WebSliderViewController::forwardpageView() {
    VNX_LOG("go to next pageview");
    view();
    webpageView_->goForward();
}

void WebSliderViewController::reloadpageView() {
    VNX_LOG("reload the pageview");
    view();
    webpageView_->reload();
}

void WebSliderViewController::checkForMovement() {
    // Each button is enabled exactly when the web view can take that step in its history.
    backButton_->setEnabled(webpageView_->canGoBack());
    forwardButton_->setEnabled(webpageView_->canGoForward());
}

void WebSliderViewController::webViewDidStartLoad(platform::WebView& webView) {
    webView.setScalesPageToFit(true);
    spinner_->startAnimating();
    VNX_LOG("started loading in WebpageController");
}

void WebSliderViewController::webViewDidFinishLoad(platform::WebView& webView) {
    // Runs after every finished load, since a load may have added to the history.
    checkForMovement();
    spinner_->stopAnimating();
}

void WebSliderViewController::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
    VNX_LOG("did fail with error");
    VNX_LOG("error is: %@", error.localizedDescription());
    // A page that failed is over too: the spinner must not turn for good.
    checkForMovement();
    spinner_->stopAnimating();
}
