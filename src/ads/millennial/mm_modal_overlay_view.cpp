/*
 * Builds, lays out, draws and closes the landing-page dialog. create makes the view and then runs
 * setUp, which adds the optional title band and close button, the landing web view from the base
 * class and a spinner. showWithRequest starts the load, sizes the dialog, places the subviews
 * inside the border, adds the dialog to the host window and runs the three-step bounce, telling
 * the ad view's delegate before and after. The close button, a failed load or dialogDidSucceed
 * report to the overlay delegate, then dismiss: fade, remove, and report closed to the ad view.
 * drawRect paints the border, band and frame lines in the page's colours.
 */
#include "src/ads/millennial/mm_modal_overlay_view.h"

#include <cmath>
#include <numbers>

#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/ui/application.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "src/ads/millennial/mm_ad.h"
#include "src/ads/millennial/mm_generic_ad_view.h"

namespace {

// drawRect insets the title band and frame lines by this much, and showWithRequest puts the web
// view at x 11, one point inside it.
constexpr double kBorderWidth = 10;
constexpr double kDismissFadeSeconds = 0.3;
// Thirty samples a second, handed to takeAccelerometer once the landing page has loaded.
constexpr double kModalSampleInterval = 1.0 / 30;
// Bounce step i animates for kBounceSeconds[i] to a scale of kBounceScales[i]. bounce stops after
// step 2, so both arrays need exactly three entries.
const double kBounceSeconds[] = {0.2, 0.15, 0.15};
const double kBounceScales[] = {1.1, 0.9, 1.0};

// drawRect puts these fixed colours in place of a monochrome border colour or title colour.
const platform::Color kBorderGrey = platform::Color::colorWithRedGreenBlueAlpha(0.3, 0.3, 0.3, 0.8);
const platform::Color kFrameLines = platform::Color::colorWithRedGreenBlueAlpha(0.3, 0.3, 0.3, 1.0);
const platform::Color kTitleBlack = platform::Color::colorWithRedGreenBlueAlpha(0, 0, 0, 1);

bool isGreyScale(const platform::Color& color) { return color.colorSpaceModel() == platform::ColorSpaceModel::Monochrome; }

// The rectangle moved in and down by half a point and traced with four corner arcs.
void addRoundedRectToPath(platform::GraphicsContext& ctx, platform::Rect rect, double radius) {
    // Origin moves by 1 and size shrinks by 1, so the far edges stay put. drawRect passes r at
    // (-0.5, -0.5, 100, 50), which becomes (0.5, 0.5, 99, 49) with its far edges still at 99.5 and
    // 49.5.
    rect = platform::Rect(rect.origin.x + 1, rect.origin.y + 1, rect.size.width - 1, rect.size.height - 1);
    if (radius == 0) {
        ctx.addRect(rect);
        return;
    }
    double minX = rect.origin.x, minY = rect.origin.y;
    double maxX = minX + rect.size.width, maxY = minY + rect.size.height;
    // The path starts on the minY edge, one radius in from minX. It then takes the corners in turn
    // (maxX/minY, maxX/maxY, minX/maxY, minX/minY), each a quarter turn going on from where the
    // previous one ended, and closePath joins the last corner back to the start.
    ctx.moveToPoint(minX + radius, minY);
    ctx.addArc(maxX - radius, minY + radius, radius, -std::numbers::pi / 2, 0, false);
    ctx.addArc(maxX - radius, maxY - radius, radius, 0, std::numbers::pi / 2, false);
    ctx.addArc(minX + radius, maxY - radius, radius, std::numbers::pi / 2, std::numbers::pi, false);
    ctx.addArc(minX + radius, minY + radius, radius, std::numbers::pi, std::numbers::pi * 1.5, false);
    ctx.closePath();
}

}  // namespace

// setUp hands out weak pointers to the view through selfView(), so it runs only once make_shared
// has created the owner.
std::shared_ptr<MMModalOverlayView> MMModalOverlayView::create(const std::shared_ptr<MMAd>& ad) {
    auto overlay = std::make_shared<MMModalOverlayView>(ad);
    overlay->setUp();
    return overlay;
}

void MMModalOverlayView::setUp() {
    // A clear, non-opaque background lets the rounded corners drawn in drawRect show what lies
    // behind. The Redraw content mode makes drawRect run again when the bounds change, for example
    // on rotation.
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    setAutoresizesSubviews(true);
    setContentMode(platform::ViewContentMode::Redraw);
    auto page = ad();
    // Without a page, or with one that wants no title bar, titleLabel_ and closeButton_ stay null.
    // showWithRequest and drawRect test titleLabel_ to choose the layout without a band.
    if (page && page->showTitlebar()) {
        closeButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
        closeButton_->setTitleForState("X", platform::ControlState::Normal);
        closeButton_->setTitleColorForState(platform::Color::whiteColor(), platform::ControlState::Normal);
        closeButton_->setTitleColorForState(platform::Color::whiteColor(), platform::ControlState::Highlighted);
        closeButton_->setFont(platform::Font::boldSystemFontOfSize(12));
        closeButton_->setShowsTouchWhenHighlighted(true);
        // Flexible left and bottom margins keep the button in the top-right corner as the dialog
        // resizes; the label keeps the top-left corner.
        closeButton_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin |
                                          platform::ViewAutoresizing::FlexibleBottomMargin);
        // The button's action holds the view weakly, so a tap after the view has gone does
        // nothing. A tap closes the dialog unsuccessfully and animated.
        std::weak_ptr<MMModalOverlayView> weak = platform::pointerCast<MMModalOverlayView>(selfView());
        closeButton_->addTargetActionForControlEvents(
            selfView(),
            [weak](platform::Control&, const platform::Event*) {
                if (auto self = weak.lock()) self->cancel();
            },
            platform::ControlEvent::TouchUpInside);
        addSubview(closeButton_);

        titleLabel_ = std::make_shared<platform::Label>();
        titleLabel_->setText(page->overlayTitle());
        titleLabel_->setBackgroundColor(platform::Color::clearColor());
        titleLabel_->setTextColor(platform::Color::whiteColor());
        titleLabel_->setFont(platform::Font::boldSystemFontOfSize(14));
        titleLabel_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleRightMargin |
                                         platform::ViewAutoresizing::FlexibleBottomMargin);
        addSubview(titleLabel_);
    }
    // The web view goes in before the spinner, so the spinner is drawn on top of it.
    addLandingViews();
    // Asked before the landing page exists: it cannot say yes yet.
    shouldAccelerate();
    spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::WhiteLarge);
    spinner_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin | platform::ViewAutoresizing::FlexibleRightMargin |
                                  platform::ViewAutoresizing::FlexibleTopMargin | platform::ViewAutoresizing::FlexibleBottomMargin);
    addSubview(spinner_);
}

// With transform set, the transform goes back to identity so that setFrame works on unrotated
// geometry, and it is put back afterwards. A location counts as placed only when x or y is
// positive; otherwise the dialog starts at (10, 10) and is centred at the end. A zero width or
// height fills the screen less 20. With screen (0, 20, 320, 460) and no page values, the size is
// 300x440 and the centre is (160, 250). In landscape, origin and size swap: 200x100 at (20, 40)
// becomes 100x200 at (40, 20).
void MMModalOverlayView::sizeToFitOrientation(bool transform) {
    if (transform) setTransform(platform::AffineTransform::identity());
    platform::Rect screen = platform::Screen::applicationFrame();
    auto page = ad();
    platform::Size size = page ? page->modalSize() : platform::Size{0, 0};
    platform::Point location = page ? page->modalLocation() : platform::Point{0, 0};
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    setOrientation(orientation);
    bool placed = location.x > 0 || location.y > 0;
    platform::Point origin = placed ? location : platform::Point{10, 10};
    if (size.width == 0 || size.height == 0) size = {screen.size.width - 20, screen.size.height - 20};
    if (platform::isLandscape(orientation)) {
        std::swap(origin.x, origin.y);
        std::swap(size.width, size.height);
    }
    setFrame(platform::Rect(origin, size));
    if (transform) setTransform(transformForOrientation());
    if (!placed)
        setCenter({screen.origin.x + std::ceil(screen.size.width / 2), screen.origin.y + std::ceil(screen.size.height / 2)});
}

// The load starts first. The sizing here sets no transform, because showWithRequest sets the
// transform itself below.
void MMModalOverlayView::showWithRequest(const platform::URLRequest& request) {
    loadingURL_ = request.url();
    loadWithRequest(request);
    sizeToFitOrientation(false);

    platform::Rect bounds = frame();
    // There are 11 points on each side. At 300x440 with a title 17 high, the label is (26, 10,
    // 245, 25), the button (273, 10, 17, 17) and the web view (11, 27, 278, 402). Without a title,
    // the web view is (11, 10, 278, 419).
    double innerWidth = bounds.size.width - 22;
    double titleHeight = 0;
    if (titleLabel_) {
        titleLabel_->sizeToFit();
        closeButton_->sizeToFit();
        titleHeight = titleLabel_->frame().size.height;
        titleLabel_->setFrame({26, 10, innerWidth - (titleHeight + 16), titleHeight + 8});
        closeButton_->setFrame({bounds.size.width - (10 + titleHeight), 10, titleHeight, titleHeight});
        webView_->setFrame({11, 10 + titleHeight, innerWidth, bounds.size.height - (titleHeight + 21)});
    } else {
        webView_->setFrame({11, 10, innerWidth, bounds.size.height - 21});
    }
    spinner_->sizeToFit();
    spinner_->startAnimating();
    spinner_->setCenter(webView_->center());

    // The host window is the key window, or else the first window. With no window at all, the
    // dialog is not added, but the animation still runs.
    if (auto window = hostWindow()) window->addSubview(selfView());
    tellAdViewDelegate([](MMAdDelegate& d) { d.adModalWillAppear(); });
    // A near-zero scale rather than zero keeps the transform invertible. bounce then grows it to
    // 1.1, 0.9 and 1.0.
    setTransform(transformForOrientation().scale(0.001, 0.001));
    bounce(0);
    observeOrientation();
    // adModalDidAppear is sent as soon as the first step is committed, not when the bounce ends.
    tellAdViewDelegate([](MMAdDelegate& d) { d.adModalDidAppear(); });
}

// Each step's did-stop callback starts the next step through a weak pointer, so a dialog that has
// gone stops the chain. The last step uses the plain orientation transform.
void MMModalOverlayView::bounce(int step) {
    if (step > 2) return;
    std::weak_ptr<MMModalOverlayView> weak = platform::pointerCast<MMModalOverlayView>(selfView());
    View::beginAnimationsContext("", nullptr);
    View::setAnimationDuration(kBounceSeconds[step]);
    View::setAnimationDelegate(selfView());
    View::setAnimationDidStopSelector([weak, step](const std::string&, bool, void*) {
        if (auto self = weak.lock()) self->bounce(step + 1);
    });
    double scale = kBounceScales[step];
    setTransform(step == 2 ? transformForOrientation() : transformForOrientation().scale(scale, scale));
    View::commitAnimations();
}

// r is the dirty rect moved back half a point. The border colour is the page's modalBorderColor,
// or black without a page. A monochrome colour becomes kBorderGrey; any other colour is used at
// alpha 0.8.
void MMModalOverlayView::drawRect(const platform::Rect& rect) {
    auto ctx = platform::GraphicsGetCurrentContext();
    if (!ctx) return;
    auto page = ad();
    platform::Rect r(rect.origin.x - 0.5, rect.origin.y - 0.5, rect.size.width, rect.size.height);

    platform::Color border = page ? page->modalBorderColor() : platform::Color::blackColor();
    border = isGreyScale(border) ? kBorderGrey : border.colorWithAlphaComponent(0.8);
    ctx->beginPath();
    ctx->setFillColor(border);
    addRoundedRectToPath(*ctx, r, 10);
    ctx->fillPath();

    // With a rect at origin 0, r starts at -0.5 and the inner area starts at ceil(9.5) = 10. The
    // inner area is 20 narrower than r.
    double innerLeft = std::ceil(r.origin.x + kBorderWidth);
    double innerTop = std::ceil(r.origin.y + kBorderWidth);
    double innerWidth = r.size.width - 2 * kBorderWidth;
    // The frame lines enclose the web view's height plus one. With no web view, they are 1 high.
    double webHeight = webView_ ? webView_->frame().size.height : 0;
    if (titleLabel_) {
        double titleHeight = titleLabel_->frame().size.height;
        platform::Color title = page ? page->titlebarColor() : platform::Color::blackColor();
        // The title colour follows the same monochrome rule, at full alpha.
        title = isGreyScale(title) ? kTitleBlack : title.colorWithAlphaComponent(1.0);
        platform::Rect band(innerLeft, innerTop, innerWidth, titleHeight);
        ctx->setFillColor(title);
        ctx->fillRect(band);
        // The band is outlined in its own colour, and the web area below it in kFrameLines.
        strokeLines(band, title);
        strokeLines({innerLeft, innerTop + titleHeight, innerWidth, webHeight + 1}, kFrameLines);
    } else {
        strokeLines({innerLeft, innerTop, innerWidth, webHeight + 1}, kFrameLines);
    }
}

// Each side is a separate path, in the order top, bottom, right, left, with half-point offsets.
// Without a page, the line width is 1.
void MMModalOverlayView::strokeLines(const platform::Rect& rect, const platform::Color& color) {
    auto ctx = platform::GraphicsGetCurrentContext();
    auto page = ad();
    ctx->setStrokeColor(color);
    ctx->setLineWidth(page ? page->alphaForModalBorder() : 1.0);
    double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    auto segment = [&](double x1, double y1, double x2, double y2) {
        ctx->beginPath();
        ctx->moveToPoint(x1, y1);
        ctx->addLineToPoint(x2, y2);
        ctx->strokePath();
    };
    segment(x + 0.5, y - 0.5, x + w, y - 0.5);
    segment(x + 0.5, y + h - 0.5, x + w, y + h - 0.5);
    segment(x + w - 0.5, y, x + w - 0.5, y + h);
    segment(x + 0.5, y, x + 0.5, y + h);
}

// ---- The landing page

void MMModalOverlayView::webViewDidFinishLoad(platform::WebView&) {
    // Keeps the overlay alive until this method returns, whatever the calls below lead to.
    auto keep = selfView();
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    // The close poll starts only now, so shouldCloseOverlay() is asked of the loaded landing page.
    startCloseOverlayTimer();
    // The body exists only after the load, so its background is cleared here. addLandingViews
    // cleared the web view's own background earlier.
    if (auto page = ad(); page && page->shouldMakeOverlayTransparent())
        webView_->stringByEvaluatingJavaScriptFromString("document.body.style.backgroundColor='transparent'");
    updateWebOrientation();
    // The accelerometer is taken only when the ad view allows it. didAccelerate further needs the
    // page to have answered shouldAccelerate() with true.
    if (adViewWantsAccelerometer()) {
        platform::log("starting accelerometer");
        takeAccelerometer(kModalSampleInterval);
    } else {
        platform::log("NOT starting accelerometer");
    }
}

void MMModalOverlayView::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    // WebKit reports this error when a load is refused in shouldStartLoad, as happens when a link
    // is handed out of the application. Ignoring it keeps such a refusal from closing the dialog
    // as failed.
    if (error.domain == platform::kWebKitErrorDomain && error.code == platform::kWebKitErrorFrameLoadInterruptedByPolicyChange)
        return;
    dismissWithErrorAnimated(error, true);
}

// ---- Closing

void MMModalOverlayView::cancel() { dismissWithSuccessAnimated(false, true); }

// Closes as a success, animated.
void MMModalOverlayView::dialogDidSucceed() { dismissWithSuccessAnimated(true, true); }

void MMModalOverlayView::dismissWithSuccessAnimated(bool success, bool animated) {
    // The delegate's callback may make the ad view let go of the overlay; keep holds it until
    // dismiss has run.
    auto keep = selfView();
    if (auto d = delegate()) {
        if (success) d->overlayDidSucceed(*this);
        else d->overlayDidCancel(*this);
    }
    dismiss(animated);
}

void MMModalOverlayView::dismissWithErrorAnimated(const platform::Error& error, bool animated) {
    auto keep = selfView();
    if (auto d = delegate()) d->overlayDidFailWithError(*this, error);
    dismiss(animated);
}

// reportClosed, through dialogWillDisappear, runs at once rather than when the 0.3 s fade ends.
// The ad view's overlayClosed therefore comes while the dialog is still fading. The fade's
// completion reaches postDismissCleanup only through a weak pointer.
void MMModalOverlayView::dismiss(bool animated) {
    loadingURL_.reset();
    if (animated) {
        std::weak_ptr<MMModalOverlayView> weak = platform::pointerCast<MMModalOverlayView>(selfView());
        View::beginAnimationsContext("", nullptr);
        View::setAnimationDuration(kDismissFadeSeconds);
        View::setAnimationDelegate(selfView());
        View::setAnimationDidStopSelector([weak](const std::string&, bool, void*) {
            if (auto self = weak.lock()) self->postDismissCleanup();
        });
        setAlpha(0);
        View::commitAnimations();
    } else {
        postDismissCleanup();
    }
    dialogWillDisappear();
}

void MMModalOverlayView::postDismissCleanup() {
    // reportClosed has already stopped observing; the guard in stopObservingOrientation makes this
    // second call a no-op.
    stopObservingOrientation();
    removeFromSuperview();
}

void MMModalOverlayView::dialogWillDisappear() { reportClosed(); }
