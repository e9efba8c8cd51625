/*
 * Shows a web-page dialog in a framed view above the application's window: a title bar with an
 * icon, a title label and a close button over a web view, drawn by drawRect and laid out by show.
 * The page is loaded through loadURLMethodGetPost with GET query or multipart POST parameters.
 * webViewShouldStartLoadWithRequestNavigationType turns "fbconnect:" addresses from the service's
 * own pages into success or cancel, and opens clicked links outside the dialog. Orientation and
 * keyboard notifications resize or rotate the view while it is shown. Every ending goes through
 * dismiss, which tells the delegate first, then fades the view and removes it.
 */
#include "src/share/facebook/fb_dialog.h"

#include <cmath>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/format.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/url_escape.h"
#include "platform/net/http_cookie.h"
#include "platform/net/http_cookie_storage.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_input_traits.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "src/share/facebook/facebook_settings.h"
#include "src/share/facebook/fb_request.h"
#include "src/share/facebook/fb_session.h"

namespace {

using platform::Color;
using platform::Rect;

const Color kBorderColor = Color::colorWithRedGreenBlueAlpha(0.3, 0.3, 0.3, 0.8);
const Color kTitleFillColor = Color::colorWithRedGreenBlueAlpha(0.42578125, 0.515625, 0.703125, 1);
const Color kTitleStrokeColor = Color::colorWithRedGreenBlueAlpha(0.23, 0.35, 0.6, 1);
const Color kWebStrokeColor = Color::colorWithRedGreenBlueAlpha(0.3, 0.3, 0.3, 1);
const Color kCloseTitleColor = Color::colorWithRedGreenBlueAlpha(167 / 255.0, 184 / 255.0, 216 / 255.0, 1);

constexpr double kPadding = 10;
constexpr double kBorderWidth = 10;
constexpr double kTransitionDuration = 0.3;
constexpr double kStatusBarRotationDuration = 0.3;

// "host" or "host:port" of an address.
std::string hostAndPort(const platform::URL& url) {
    // An address without a host gives "", or ":port" when it has a port, so it matches no
    // configured host.
    std::string host = url.host().value_or("");
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (auto port = url.port()) {
        host += ':';
        host += std::to_string(*port);
    }
    return host;
}

std::string lowered(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reserved characters are escaped too, so a value holding '&' or '=' cannot split the query. A
// value that cannot be encoded becomes empty.
std::string queryValue(const std::string& text) {
    return platform::stringByAddingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8,
                                                               "!*'();:@&=+$,/?#[]")
        .value_or("");
}

void fillRoundedRect(platform::GraphicsContext& ctx, const Rect& r, const Color& fill, double radius) {
    ctx.setFillColor(fill);
    // A zero radius fills the plain rectangle. Otherwise the path starts part way down the left
    // edge and rounds each corner with an arc of that radius.
    if (radius == 0) return ctx.fillRect(r);
    ctx.beginPath();
    ctx.moveToPoint(r.minX(), r.minY() + radius);
    ctx.addArcToPoint(r.minX(), r.minY(), r.minX() + radius, r.minY(), radius);
    ctx.addArcToPoint(r.maxX(), r.minY(), r.maxX(), r.minY() + radius, radius);
    ctx.addArcToPoint(r.maxX(), r.maxY(), r.maxX() - radius, r.maxY(), radius);
    ctx.addArcToPoint(r.minX(), r.maxY(), r.minX(), r.maxY() - radius, radius);
    ctx.closePath();
    ctx.fillPath();
}

// One-point lines along the four edges, half a point inside.
void strokeLines(platform::GraphicsContext& ctx, const Rect& r, const Color& stroke) {
    ctx.setStrokeColor(stroke);
    ctx.setLineWidth(1);
    double x0 = r.minX() + 0.5, y0 = r.minY() + 0.5, x1 = r.maxX() - 0.5, y1 = r.maxY() - 0.5;
    // Pairs of points make four separate segments, top, right, bottom and left, each at the
    // half-point offset so one-point lines fall on whole pixels.
    ctx.strokeLineSegments({{x0, y0}, {x1, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y1}, {x0, y0}});
}

}  // namespace

// --- making ----------------------------------------------------------------------------------------

std::shared_ptr<FBDialog> FBDialog::create(std::shared_ptr<FBSession> session) {
    // Construction goes through wire, which receives the shared instance, so self() and weak
    // captures only ever see a dialog owned by a shared_ptr.
    return wire(std::make_shared<FBDialog>(std::move(session)));
}

FBDialog::FBDialog(std::shared_ptr<FBSession> session) : session_(std::move(session)) {
    using namespace platform;
    setBackgroundColor(Color::clearColor());
    setAutoresizesSubviews(true);
    // The view is sized by its own frame in show; the flexible mask lets it follow its superview
    // afterwards.
    setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);

    iconView_ = std::make_shared<ImageView>(Image::imageNamed("FBConnect.bundle/images/fbicon.png"));
    addSubview(iconView_);

    closeButton_ = Button::buttonWithType(ButtonType::Custom);
    closeButton_->setImageForState(Image::imageNamed("FBConnect.bundle/images/close.png"), ControlState::Normal);
    closeButton_->setTitleColorForState(kCloseTitleColor, ControlState::Normal);
    closeButton_->setTitleColorForState(Color::whiteColor(), ControlState::Highlighted);
    closeButton_->titleLabel()->setFont(Font::boldSystemFontOfSize(12));
    closeButton_->setShowsTouchWhenHighlighted(true);
    closeButton_->setAutoresizingMask(ViewAutoresizing::FlexibleLeftMargin | ViewAutoresizing::FlexibleBottomMargin);
    addSubview(closeButton_);

    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setText("Connect to Facebook");
    titleLabel_->setBackgroundColor(Color::clearColor());
    titleLabel_->setTextColor(Color::whiteColor());
    titleLabel_->setFont(Font::boldSystemFontOfSize(14));
    titleLabel_->setAutoresizingMask(ViewAutoresizing::FlexibleRightMargin | ViewAutoresizing::FlexibleBottomMargin);
    addSubview(titleLabel_);

    webView_ = std::make_shared<WebView>();
    webView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    addSubview(webView_);

    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    spinner_->setAutoresizingMask(ViewAutoresizing::FlexibleTopMargin | ViewAutoresizing::FlexibleBottomMargin |
                                  ViewAutoresizing::FlexibleLeftMargin | ViewAutoresizing::FlexibleRightMargin);
    addSubview(spinner_);
}

// Observers are removed by pointer, and the web view's delegate is cleared, so neither the
// notification center nor the web view keeps a reference to this dialog.
FBDialog::~FBDialog() {
    removeObservers();
    webView_->setDelegate({});
}

std::shared_ptr<FBDialog> FBDialog::self() { return platform::pointerCast<FBDialog>(shared_from_this()); }

std::string FBDialog::title() const { return titleLabel_->text(); }

void FBDialog::setTitle(std::string title) { titleLabel_->setText(std::move(title)); }

// --- showing ------------------------------------------------------------------------------------------

void FBDialog::show() {
    using namespace platform;
    // keep holds the dialog for the whole call; once the view is added to a window, the window
    // also holds it.
    auto keep = self();
    load();
    sizeToFitOrientation(false);

    // The inner width leaves the border on each side plus one point for each stroke: a 300-point
    // frame gives 300 - 20 - 2 = 278.
    double innerWidth = frame().size.width - kBorderWidth * 2 - 2;
    iconView_->sizeToFit();
    titleLabel_->sizeToFit();
    closeButton_->sizeToFit();
    Size icon = iconView_->frame().size;
    double titleHeight = titleLabel_->frame().size.height;

    // The title starts 26 points past the icon's width and leaves room on the right for a square
    // close button as tall as the title. Its height is the fitted text plus 8, and that height is
    // read back for every later position.
    titleLabel_->setFrame(Rect(icon.width + 26, kBorderWidth, innerWidth - (titleHeight + icon.width + 16), titleHeight + 8));
    titleHeight = titleLabel_->frame().size.height;
    // The icon is centered vertically in the title bar, floored to whole points.
    iconView_->setFrame(Rect(18, kBorderWidth + std::floor(titleHeight / 2 - icon.height / 2), icon.width, icon.height));
    closeButton_->setFrame(Rect(frame().size.width - (titleHeight + kBorderWidth), kBorderWidth, titleHeight, titleHeight));
    // The web view sits one point inside the left border, directly under the title bar, and fills
    // the remaining height above the bottom border.
    webView_->setFrame(Rect(kBorderWidth + 1, kBorderWidth + titleHeight, innerWidth,
                            frame().size.height - (titleHeight + 1 + kBorderWidth * 2)));

    spinner_->sizeToFit();
    spinner_->startAnimating();
    spinner_->setCenter(webView_->center());

    auto application = Application::sharedApplication();
    auto window = application->keyWindow();
    // The key window is used, else the first window. With no window at all, the dialog is never
    // added and stays invisible.
    if (!window && !application->windows().empty()) window = application->windows().front();
    if (window) window->addSubview(keep);
    dialogWillAppear();

    // Grows from nothing past its size, back under it, and settles.
    AffineTransform base = transformForOrientation();
    std::weak_ptr<FBDialog> weak = keep;
    // The dialog grows from 0.001 to 1.1 times its size in 0.2 s, shrinks to 0.9 in 0.15 s, and
    // settles at its base transform in 0.15 s. Each step starts from the previous step's stop
    // callback and does nothing when the dialog is already gone.
    setTransform(base.scale(0.001, 0.001));
    View::beginAnimationsContext("", nullptr);
    View::setAnimationDuration(kTransitionDuration / 1.5);
    View::setAnimationDelegate(weak);
    View::setAnimationDidStopSelector([weak, base](const std::string&, bool, void*) {
        auto me = weak.lock();
        if (!me) return;
        View::beginAnimationsContext("", nullptr);
        View::setAnimationDuration(kTransitionDuration / 2);
        View::setAnimationDelegate(weak);
        View::setAnimationDidStopSelector([weak, base](const std::string&, bool, void*) {
            auto again = weak.lock();
            if (!again) return;
            View::beginAnimationsContext("", nullptr);
            View::setAnimationDuration(kTransitionDuration / 2);
            again->setTransform(base);
            View::commitAnimations();
        });
        me->setTransform(base.scale(0.9, 0.9));
        View::commitAnimations();
    });
    setTransform(base.scale(1.1, 1.1));
    View::commitAnimations();
    // Observers are added last, so orientation and keyboard changes are only handled once the
    // layout above is in place.
    addObservers();
}

void FBDialog::sizeToFitOrientation(bool transform) {
    using namespace platform;
    // The transform is reset before setFrame, so the frame is set in unrotated terms, and the
    // rotation is applied only after the new frame.
    if (transform) setTransform(AffineTransform::identity());
    Rect screen = Screen::applicationFrame();
    orientation_ = Application::sharedApplication()->statusBarOrientation();
    Rect own(screen.origin, screen.size);
    own.size.width -= kPadding * 2;
    own.size.height -= kPadding * 2;
    // The frame is the portrait one turned for the orientation, whichever way the screen gives it.
    if (platform::isLandscape(orientation_) == (own.size.width < own.size.height)) std::swap(own.size.width, own.size.height);
    setFrame(Rect(kPadding, kPadding, own.size.width, own.size.height));
    // The center is the middle of the application frame, rounded up: a 320x460 frame at (0, 20)
    // gives (160, 250).
    setCenter({screen.origin.x + std::ceil(screen.size.width / 2), screen.origin.y + std::ceil(screen.size.height / 2)});
    if (transform) setTransform(transformForOrientation());
}

platform::AffineTransform FBDialog::transformForOrientation() const {
    using platform::AffineTransform;
    switch (platform::Application::sharedApplication()->statusBarOrientation()) {
        // These are quarter turns matching each orientation; portrait, and any orientation not
        // listed, keeps the identity.
        case platform::InterfaceOrientation::LandscapeLeft: return AffineTransform::makeRotation(M_PI * 1.5);
        case platform::InterfaceOrientation::LandscapeRight: return AffineTransform::makeRotation(M_PI / 2);
        case platform::InterfaceOrientation::PortraitUpsideDown: return AffineTransform::makeRotation(-M_PI);
        default: return AffineTransform::identity();
    }
}

bool FBDialog::shouldRotateToOrientation(platform::InterfaceOrientation orientation) const {
    // orientation_ is the orientation the dialog was last sized for, so a repeat notification
    // changes nothing. Values other than portrait, upside down and the two landscapes are refused.
    if (orientation == orientation_) return false;
    return orientation == platform::InterfaceOrientation::Portrait ||
           orientation == platform::InterfaceOrientation::PortraitUpsideDown || platform::isLandscape(orientation);
}

void FBDialog::updateWebOrientation() {
    // The page is told through an orientation attribute on its body: 90 in landscape, removed
    // otherwise.
    if (platform::isLandscape(platform::Application::sharedApplication()->statusBarOrientation()))
        webView_->stringByEvaluatingJavaScriptFromString("document.body.setAttribute('orientation', 90);");
    else
        webView_->stringByEvaluatingJavaScriptFromString("document.body.removeAttribute('orientation');");
}

void FBDialog::deviceOrientationDidChange() {
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    // Rotation is skipped while the keyboard is shown, because keyboardWillHide undoes its resize
    // using orientation_, and that must still match the orientation it was made for.
    if (showingKeyboard_ || !shouldRotateToOrientation(orientation)) return;
    updateWebOrientation();
    View::beginAnimationsContext("", nullptr);
    View::setAnimationDuration(kStatusBarRotationDuration);
    sizeToFitOrientation(true);
    View::commitAnimations();
}

void FBDialog::keyboardWillShow() {
    // Only in landscape, the web view grows over the title bar and borders. With titleHeight 30 it
    // moves 20 left and 50 up, and grows 40 wider and 100 taller. keyboardWillHide subtracts
    // exactly the same amounts.
    if (platform::isLandscape(orientation_)) {
        Rect web = webView_->frame();
        double titleHeight = titleLabel_->frame().size.height;
        webView_->setFrame(Rect(web.origin.x - kBorderWidth * 2, web.origin.y - (kBorderWidth * 2 + titleHeight),
                                web.size.width + kBorderWidth * 4, web.size.height + (kBorderWidth * 2 + titleHeight) * 2));
    }
    showingKeyboard_ = true;
}

void FBDialog::keyboardWillHide() {
    if (platform::isLandscape(orientation_)) {
        Rect web = webView_->frame();
        double titleHeight = titleLabel_->frame().size.height;
        webView_->setFrame(Rect(web.origin.x + kBorderWidth * 2, web.origin.y + (kBorderWidth * 2 + titleHeight),
                                web.size.width - kBorderWidth * 4, web.size.height - (kBorderWidth * 2 + titleHeight) * 2));
    }
    showingKeyboard_ = false;
}

void FBDialog::addObservers() {
    // The flag keeps a second show from registering the same three observers twice.
    if (observing_) return;
    observing_ = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<FBDialog> weak = self();
    // Each handler holds the dialog weakly, so registration never keeps it alive, and a
    // notification after it is gone does nothing.
    auto on = [weak](void (FBDialog::*step)()) {
        return [weak, step](const platform::Notification&) {
            if (auto me = weak.lock()) ((*me).*step)();
        };
    };
    center.addObserver(self(), platform::kDeviceOrientationDidChangeNotification, nullptr,
                       on(&FBDialog::deviceOrientationDidChange));
    center.addObserver(self(), platform::kKeyboardWillShowNotification, nullptr, on(&FBDialog::keyboardWillShow));
    center.addObserver(self(), platform::kKeyboardWillHideNotification, nullptr, on(&FBDialog::keyboardWillHide));
}

void FBDialog::removeObservers() {
    if (!observing_) return;
    observing_ = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- loading ---------------------------------------------------------------------------------------------

std::string FBDialog::generateURLParams(const std::string& base, const FBDialogParameters& params) {
    std::string query;
    for (const auto& [key, value] : params) {
        // Parameters are taken in order and stop at the first one without a value; later
        // parameters are left out. No parameters, or a first parameter with no value, leaves base
        // unchanged.
        if (!value) break;
        query += (query.empty() ? "" : "&") + key + "=" + queryValue(*value);
    }
    return query.empty() ? base : base + "?" + query;
}

std::optional<platform::Data> FBDialog::generatePostBody(const FBDialogParameters& params) {
    platform::Data body;
    auto append = [&body](const std::string& text) { body.insert(body.end(), text.begin(), text.end()); };
    // Every part is followed by the boundary line, so the parts end up separated by boundaries.
    // Like the query, the body stops at the first parameter without a value.
    append(platform::format("--%@\r\n", kFBMultipartBoundary));
    for (const auto& [key, value] : params) {
        if (!value) break;
        append(platform::format("Content-Disposition: form-data; name=\"%@\"\r\n\r\n", key));
        append(*value);
        append(platform::format("\r\n--%@\r\n", kFBMultipartBoundary));
    }
    return body;
}

void FBDialog::loadURLMethodGetPost(const std::string& url, const std::optional<std::string>& method,
                                   const FBDialogParameters& get, const FBDialogParameters& post) {
    if (auto base = platform::URL::URLWithString(platform::Settings::value(kFacebookDialogBaseURLSetting)); base && base->host()) {
        // Built whole (the path stays "/"): assigning literals field by field makes GCC 12
        // warn (-Wrestrict) about an overlap that cannot happen.
        auto cookie = platform::HTTPCookie::cookieWithProperties(
            {.name = "test_cookie", .value = "1", .domain = platform::concatenated(".", *base->host())});
        if (cookie) platform::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(*cookie);
    }
    loadingURL_ = platform::URL::URLWithString(generateURLParams(url, get));
    // When the built address does not parse, nothing is loaded and loadingURL_ stays empty.
    if (!loadingURL_) return;
    platform::URLRequest request(*loadingURL_);
    if (method) request.setHTTPMethod(*method);
    // The method is sent as given, but it is compared lowercased to choose a multipart body, so
    // "POST" and "post" both send the post parameters.
    if (method && lowered(*method) == "post") {
        request.setValueForHTTPHeaderField(platform::format("multipart/form-data; boundary=%@", kFBMultipartBoundary),
                                           "Content-Type");
        if (auto body = generatePostBody(post)) request.setHTTPBody(*body);
    }
    webView_->loadRequest(request);
}

// --- the page ----------------------------------------------------------------------------------------------

bool FBDialog::pageMayEndTheDialog() const {
    // Only the host and port of the page now shown in the web view count. The dialog host is
    // compared with its port; the login host setting is compared as plain text, so a page on the
    // login host with an explicit port does not match.
    const auto& page = webView_->documentURL();
    if (!page) return false;
    std::string from = hostAndPort(*page);
    auto dialogHost = platform::URL::URLWithString(platform::Settings::value(kFacebookDialogBaseURLSetting));
    if (dialogHost && from == hostAndPort(*dialogHost)) return true;
    return from == lowered(platform::Settings::value(kFacebookLoginHostSetting));
}

bool FBDialog::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& web, const platform::URLRequest& request,
                                                               platform::WebViewNavigationType navigationType) {
    const platform::URL& url = request.url();
    if (lowered(url.scheme().value_or("")) == "fbconnect") {
        // Only the service's own pages may end the dialog.
        if (!pageMayEndTheDialog()) return false;
        auto keep = self();
        // The specifier is the text after "fbconnect:": "fbconnect:cancel" cancels without
        // success, and any other specifier, such as "fbconnect:success", counts as success with
        // the whole address. Both return false, so the web view never loads the address. keep
        // holds the dialog while the delegate runs.
        std::string specifier = url.absoluteString().substr(std::string("fbconnect:").size());
        if (specifier == "cancel")
            dismissWithSuccessAnimated(false, true);
        else
            dialogDidSucceed(url);
        return false;
    }
    // The dialog's own page and every navigation that is not a clicked link load inside the web
    // view.
    if ((loadingURL_ && url.absoluteString() == loadingURL_->absoluteString()) ||
        navigationType != platform::WebViewNavigationType::LinkClicked)
        return true;
    auto d = delegate();
    // A clicked link never loads in the dialog. It leaves the application when there is no
    // delegate or the delegate agrees; otherwise it is only refused.
    if (!d || d->dialogShouldOpenURLInExternalBrowser(*this, url)) {
        // A link of the dialog's page: through its gate, on the reader's tap.
        const std::string& link = url.absoluteString();
        web.messageGate()->leaveApp(link, [&] { platform::Application::sharedApplication()->openURL(link); });
    }
    return false;
}

void FBDialog::webViewDidFinishLoad(platform::WebView&) {
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    // The dialog's title becomes the page's document title once the page has loaded.
    setTitle(webView_->stringByEvaluatingJavaScriptFromString("document.title"));
    updateWebOrientation();
}

void FBDialog::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    // This error is what the web view reports for loads refused by
    // webViewShouldStartLoadWithRequestNavigationType, so those refusals do not close the dialog.
    if (error.domain == platform::kWebKitErrorDomain && error.code == platform::kWebKitErrorFrameLoadInterruptedByPolicyChange)
        return;
    dismissWithErrorAnimated(error, true);
}

// --- ending --------------------------------------------------------------------------------------------------

void FBDialog::dialogDidSucceed(const platform::URL&) { dismissWithSuccessAnimated(true, true); }

void FBDialog::cancel() { dismissWithSuccessAnimated(false, true); }

void FBDialog::dismissWithSuccessAnimated(bool success, bool animated) {
    // keep holds the dialog while the delegate runs, in case the delegate drops its own reference.
    // The delegate is told before the view starts to go away.
    auto keep = self();
    if (auto d = delegate()) {
        if (success)
            d->dialogDidSucceed(*this);
        else
            d->dialogDidCancel(*this);
    }
    dismiss(animated);
}

void FBDialog::dismissWithErrorAnimated(const platform::Error& error, bool animated) {
    auto keep = self();
    if (auto d = delegate()) d->dialogDidFailWithError(*this, error);
    dismiss(animated);
}

void FBDialog::dismiss(bool animated) {
    auto keep = self();
    dialogWillDisappear();
    // Clearing loadingURL_ stops later navigations from being treated as the dialog's own page.
    loadingURL_.reset();
    // Without animation, observers are removed and the view leaves its superview at once.
    if (!animated) return postDismissCleanup();
    std::weak_ptr<FBDialog> weak = keep;
    View::beginAnimationsContext("", nullptr);
    View::setAnimationDuration(kTransitionDuration);
    View::setAnimationDelegate(weak);
    View::setAnimationDidStopSelector([weak](const std::string&, bool, void*) {
        if (auto me = weak.lock()) me->postDismissCleanup();
    });
    // The view fades to transparent over 0.3 s, and the stop callback does the cleanup only if the
    // dialog still exists.
    setAlpha(0);
    View::commitAnimations();
}

void FBDialog::postDismissCleanup() {
    removeObservers();
    removeFromSuperview();
}

// --- drawing --------------------------------------------------------------------------------------------------

void FBDialog::drawRect(const platform::Rect&) {
    auto ctx = platform::GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect r = bounds();
    // The translucent border fills the whole bounds with a 10-point corner radius, shifted half a
    // point up and left.
    fillRoundedRect(*ctx, Rect(r.origin.x - 0.5, r.origin.y - 0.5, r.size.width, r.size.height), kBorderColor, 10);
    // The title bar lies inside the border, rounded up to whole points, as wide as the bounds
    // minus both borders and as tall as the title label.
    Rect titleBar(std::ceil(r.origin.x + kBorderWidth), std::ceil(r.origin.y + kBorderWidth), r.size.width - kBorderWidth * 2,
                  titleLabel_->frame().size.height);
    fillRoundedRect(*ctx, titleBar, kTitleFillColor, 0);
    strokeLines(*ctx, titleBar, kTitleStrokeColor);
    // The web area's outline starts at the title bar's bottom and is one point taller than the web
    // view, so its bottom line lies just below it.
    Rect webArea(titleBar.origin.x, titleBar.maxY(), titleBar.size.width, webView_->frame().size.height + 1);
    strokeLines(*ctx, webArea, kWebStrokeColor);
}
