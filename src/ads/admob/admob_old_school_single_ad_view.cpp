/*
 * Draws one banner ad and handles its touches. An image ad is just its picture at the origin.
 * Every other medium gets the shine background, and a text ad adds its bevelled icon, its bold
 * text and, when the text is short enough, the localized ads-by line right-aligned under it.
 * textAdLayout computes the rectangles, and drawRect and describeAttributes both use them, so the
 * dump matches what is drawn. Touches turn the touched state on and off and are recorded, with the
 * seconds since the first draw, into storedTouches_. A touch that ends inside the view sends those
 * records to the controller as a click and starts them afresh.
 */
#include "src/ads/admob/admob_old_school_single_ad_view.h"

#include <cmath>
#include <numbers>

#include "platform/ui/current_context.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/string_drawing.h"
#include "platform/ui/touch.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_controller.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_localizer.h"
#include "src/ads/admob/admob_shine_drawing.h"

namespace {

// Points between each side edge and the icon next to it; the text keeps kTextMargin from either
// icon.
constexpr double kEdgeMargin = 4;
constexpr double kTextMargin = 8;
// Vertical gap between the bottom of the ad's text and the ads-by line.
constexpr double kAdsByLineGap = 4;
// A taller text (two lines or more) leaves no room for the "Ads by AdMob" line.
constexpr double kTallestTextWithAdsByLine = 24;
// Only a key for the localizer; the drawn text is whatever adsByAdMobText returns for it.
constexpr const char* kAdsByAdMob = "Ads by AdMob";

platform::Font titleFont() { return platform::Font::fontWithNameSize("Helvetica-Bold", 13); }

// Used only by describeAttributes for its "kind=" entry; any medium not listed reads "unknown".
const char* mediumName(int medium) {
    switch (medium) {
    case kAdMobMediumText: return "text";
    case kAdMobMediumImage: return "image";
    case kAdMobMediumSearch: return "search";
    case kAdMobMediumFullScreenPage: return "screen";
    case kAdMobMediumFullScreenVideo: return "movie";
    default: return "unknown";
    }
}

// Only one touch of the set is looked at; an empty set gives null, so callers record nothing and
// send no click.
const platform::Touch* anyTouch(const platform::TouchSet& touches) { return touches.empty() ? nullptr : touches.front().get(); }

}  // namespace

platform::Font AdMobOldSchoolSingleAdView::adsByLineFont() { return platform::Font::fontWithNameSize("Helvetica", 9.5); }

std::string AdMobOldSchoolSingleAdView::adsByAdMobText() {
    return AdMobLocalizer::sharedLocalizer()->localizedStringForKey(kAdsByAdMob);
}

// ---- the ad and its action icon

void AdMobOldSchoolSingleAdView::setAd(std::weak_ptr<AdMobAd> ad) {
    // The base stores the weak ad first, so ad() below already sees the new one; an ad already
    // gone clears the action icon.
    AdMobSingleAdView::setAd(std::move(ad));
    auto shown = this->ad();
    setActionIcon(shown ? shown->actionImage() : nullptr);
    setNeedsDisplay();
}

void AdMobOldSchoolSingleAdView::setActionIcon(const std::shared_ptr<platform::Image>& icon) {
    // A missing icon removes the previous click animation view instead of keeping it.
    if (!icon) {
        setClickAnimationView(nullptr);
        return;
    }
    auto iconView = std::make_shared<platform::ImageView>(icon);
    platform::Size size = icon->size();
    // Example: in a 320 by 48 view, a 20 by 20 icon sits at x 320 - 4 - 20 = 296 and y (48 - 20) /
    // 2 = 14.
    iconView->setFrame({bounds().size.width - kEdgeMargin - size.width, (bounds().size.height - size.height) * 0.5,
                        size.width, size.height});
    setClickAnimationView(iconView);
}

// ---- drawing

AdMobTextAdLayout AdMobOldSchoolSingleAdView::textAdLayout() const {
    AdMobTextAdLayout layout;
    auto shown = ad();
    // With no ad, every rectangle stays zero and adsByLine stays empty.
    if (!shown) return layout;
    platform::Size view = bounds().size;
    auto icon = shown->userImage();
    // The bevel adds 1 point each way; with no icon the width is zero, so the text starts at 4 + 8
    // = 12.
    platform::Size bevelled = icon ? sizeWithBevelsAndRoundedCornersForImage(icon) : platform::Size{};
    if (icon) layout.icon = {kEdgeMargin, (view.height - bevelled.height) * 0.5, bevelled.width, bevelled.height};

    double actionIconWidth = clickAnimationView() ? clickAnimationView()->frame().size.width : 0;
    // Example: a 320-wide view, a 38-point icon (39 with its bevel) and a 20-point action icon
    // give left 4 + 39 + 8 = 51, right 320 - 4 - 20 - 8 = 288, and a 237-point text box.
    double left = kEdgeMargin + bevelled.width + kTextMargin;
    double right = view.width - kEdgeMargin - actionIconWidth - kTextMargin;
    platform::Size text = platform::sizeWithFontConstrainedToSize(shown->text().value_or(""), titleFont(),
                                                                  {std::max(0.0, right - left), view.height});
    double block = text.height;
    platform::Size line;
    // Text measured taller than 24 points (two lines or more) drops the ads-by line, and the text
    // alone is centred.
    bool withLine = text.height <= kTallestTextWithAdsByLine;
    if (withLine) {
        line = platform::sizeWithFont(adsByAdMobText(), adsByLineFont());
        block += kAdsByLineGap + line.height;
    }
    double top = (view.height - block) * 0.5;
    layout.text = {left, top, text.width, text.height};
    // The line is aligned to the right end of the text box, not to the measured text width, so it
    // can reach past short text.
    if (withLine) layout.adsByLine = platform::Rect{right - line.width, top + text.height + kAdsByLineGap, line.width, line.height};
    return layout;
}

void AdMobOldSchoolSingleAdView::drawRect(const platform::Rect&) {
    auto shown = ad();
    // Nothing is drawn, and the touch clock does not start, until the ad says it is ready for
    // display.
    if (!shown || !shown->readyForDisplay()) return;
    noteFirstRender();
    if (shown->medium() == kAdMobMediumImage) {
        // An image ad draws its picture unscaled at the origin and asks the ad to load its
        // accounting pixel, on every such draw.
        if (auto picture = shown->userImage()) picture->drawAtPoint({0, 0});
        shown->loadAccountingPixel();
        return;
    }
    auto wrapper = shown->delegate();
    auto context = platform::GraphicsGetCurrentContext();
    if (!wrapper || !context) return;  // an ad taken off its banner
    drawShineBackgroundWithBaseColor(*this, wrapper->adBackgroundColor());
    // Search, full-screen and movie media get only the shine background.
    if (shown->medium() != kAdMobMediumText) return;

    AdMobTextAdLayout layout = textAdLayout();
    // The icon uses the same layout origin that textAdLayout used for the text margins, so the
    // text never overlaps it.
    if (auto icon = shown->userImage()) drawImageAtPointWithBevelsAndRoundedCornersOfRadius(icon, layout.icon.origin, kIconBevelRadius);
    context->setFillColor(wrapper->primaryTextColor());
    platform::drawInRectWithFont(shown->text().value_or(""), layout.text, titleFont());
    if (layout.adsByLine)
        platform::drawInRectWithFontLineBreakModeAlignment(adsByAdMobText(), *layout.adsByLine, adsByLineFont(),
                                                           platform::LineBreakMode::WordWrap,
                                                           platform::TextAlignment::Right);
}

void AdMobOldSchoolSingleAdView::noteFirstRender() {
    // Only the first draw sets the date; later draws leave the touch clock running from then.
    if (!dateOfFirstRender_) dateOfFirstRender_ = platform::Date::now();
}

platform::Size AdMobOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(
    const std::shared_ptr<platform::Image>& image) {
    // A null image gives a 1 by 1 size, i.e. just the bevel.
    platform::Size size = image ? image->size() : platform::Size{};
    return {size.width + 1, size.height + 1};
}

platform::Rect AdMobOldSchoolSingleAdView::rectForTileImageParentContainer(const std::shared_ptr<platform::Image>& image,
                                                                           const platform::Rect& container) {
    platform::Size size = image ? image->size() : platform::Size{};
    // The x of 6 is fixed; only the height is centred in the container.
    return {6, (container.size.height - size.height) * 0.5, size.width, size.height};
}

void AdMobOldSchoolSingleAdView::drawTileImageRect(const std::shared_ptr<platform::Image>& image,
                                                   const platform::Rect& rect) {
    drawImageAtPointWithBevelsAndRoundedCornersOfRadius(image, rect.origin, kIconBevelRadius);
}

void AdMobOldSchoolSingleAdView::drawImageAtPointWithBevelsAndRoundedCornersOfRadius(
    const std::shared_ptr<platform::Image>& image, platform::Point point, double radius) {
    auto context = platform::GraphicsGetCurrentContext();
    // Draws nothing without an image or a current graphics context.
    if (!image || !context) return;
    platform::Size size = image->size();
    // The clip is offset by half a point and rounded by radius + 0.5, so the picture's corners
    // fall inside the outline drawn after it; the saved state keeps the clip from outliving this
    // call.
    context->saveGState();
    context->beginPath();
    context->addRoundedRect({point.x + 0.5, point.y + 0.5, size.width, size.height}, radius + 0.5);
    context->clip();
    image->drawAtPoint(point);
    context->restoreGState();

    // The outline: a rounded rectangle inset by a quarter point, split at the middles of its
    // bottom-left and top-right corners.
    constexpr double pi = std::numbers::pi;
    // The first path, grey 0.4, runs through the arcs from 3π/4 to 7π/4 by way of π and 3π/2; the
    // second, grey 0.937, runs from 7π/4 back to 3π/4 by way of 0 and π/2. The two strokes meet at
    // the split points without overlapping.
    double left = point.x + 0.25, top = point.y + 0.25;
    double right = point.x + size.width - 0.25, bottom = point.y + size.height - 0.25;
    double r = radius;
    context->saveGState();
    context->setLineWidth(0.5);
    context->beginPath();
    context->addArc(left + r, bottom - r, r, 3 * pi / 4, pi, false);
    context->addArc(left + r, top + r, r, pi, 3 * pi / 2, false);
    context->addArc(right - r, top + r, r, 3 * pi / 2, 7 * pi / 4, false);
    context->setStrokeColor(platform::Color::colorWithWhiteAlpha(0.4, 1));
    context->strokePath();
    context->beginPath();
    context->addArc(right - r, top + r, r, 7 * pi / 4, 2 * pi, false);
    context->addArc(right - r, bottom - r, r, 0, pi / 2, false);
    context->addArc(left + r, bottom - r, r, pi / 2, 3 * pi / 4, false);
    context->setStrokeColor(platform::Color::colorWithWhiteAlpha(0.937, 1));
    context->strokePath();
    context->restoreGState();
}

// ---- touches

double AdMobOldSchoolSingleAdView::timeIntervalSinceFirstRender() const {
    // The first-draw date lies in the past, so timeIntervalSinceNow is negative; negating it gives
    // the elapsed seconds.
    return dateOfFirstRender_ ? -dateOfFirstRender_->timeIntervalSinceNow() : 0;
}

void AdMobOldSchoolSingleAdView::storeTouch(const platform::Touch& touch, bool isTouchEnd) {
    // The recorder is given the history by move and returns the updated history, which replaces
    // it.
    storedTouches_ = recordTouchIsTouchEndInViewAtTimeHistory(touch, isTouchEnd, *this, timeIntervalSinceFirstRender(),
                                                               std::move(storedTouches_));
}

void AdMobOldSchoolSingleAdView::touchesBegan(const platform::TouchSet& touches, const platform::Event*) {
    // The touched state goes on for any touch that begins, but a touch is recorded only when the
    // set has one.
    setTouched(true);
    if (auto touch = anyTouch(touches)) storeTouch(*touch, false);
}

void AdMobOldSchoolSingleAdView::touchesMoved(const platform::TouchSet& touches, const platform::Event* event) {
    // The touched state follows whether the finger is still inside the view; moves are not
    // recorded.
    if (auto touch = anyTouch(touches)) setTouched(pointInside(touch->locationInView(this), event));
}

void AdMobOldSchoolSingleAdView::touchesEnded(const platform::TouchSet& touches, const platform::Event* event) {
    // The touch's end is recorded even outside the view, so a drag released outside sends no click
    // but its record waits for the next click.
    setTouched(false);
    auto touch = anyTouch(touches);
    if (!touch) return;
    storeTouch(*touch, true);
    if (pointInside(touch->locationInView(this), event)) clickDidHappen();
}

// A cancel clears only the touched state; the recorded touches are kept.
void AdMobOldSchoolSingleAdView::touchesCancelled(const platform::TouchSet&, const platform::Event*) { setTouched(false); }

void AdMobOldSchoolSingleAdView::clickDidHappen() {
    // Before any touch is recorded the history is not an array, so "interactions" is then sent as
    // an empty array.
    platform::Value touches = platform::Value::dictionary(
        {{"interactions", storedTouches_.isArray() ? storedTouches_ : platform::Value::array()}});
    // The records are dropped before the controller is called, so they start afresh even when no
    // controller takes the click.
    storedTouches_ = platform::Value();
    if (auto relay = controller()) relay->clickWithData(*this, touches);
}

// ---- the screen dump

void AdMobOldSchoolSingleAdView::describeAttributes(std::vector<std::string>& out) const {
    auto shown = ad();
    if (!shown) return;
    out.push_back(std::string("kind=") + mediumName(shown->medium()));
    // The ad's text is preferred, then userString; with neither, no text entry is added.
    if (auto text = shown->text() ? shown->text() : shown->userString()) out.push_back("text=" + platform::quoted(*text));
    // The line is reported only when textAdLayout would draw it, so the dump matches the banner.
    if (shown->medium() == kAdMobMediumText && textAdLayout().adsByLine)
        out.push_back("line=" + platform::quoted(adsByAdMobText()));
}
