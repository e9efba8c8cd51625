/*
 * Builds and runs an interaction button of the video overlay. create stacks three subviews: the
 * icon view, a hidden highlight view and a centred white label. The first setFrame after create
 * lays them out once from the bounds. The touch handlers show the highlight while the first touch
 * is inside the bounds and hide it on end or cancel. An end inside calls buttonPressed, which
 * reports to the weakly held page and then runs the opener.
 */
#include "src/ads/admob/admob_video_player_button.h"

#include <algorithm>

#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/touch.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_video_view_controller.h"

namespace {

// The label starts at 11.5 points and may shrink to fit its width, but no smaller than 9. layOut
// also uses 11.5 to size the label's height.
constexpr double kLabelFontSize = 11.5;
constexpr double kLabelMinimumFontSize = 9;

}  // namespace

std::shared_ptr<AdMobVideoPlayerButton> AdMobVideoPlayerButton::create(std::shared_ptr<platform::Image> icon,
                                                                       std::optional<std::string> text,
                                                                       std::shared_ptr<platform::Image> highlight,
                                                                       std::shared_ptr<AdMobOpener> opener) {
    auto button = std::make_shared<AdMobVideoPlayerButton>();
    button->opener_ = std::move(opener);
    button->iconView_ = std::make_shared<platform::ImageView>(icon);
    button->addSubview(button->iconView_);
    button->highlightView_ = std::make_shared<platform::ImageView>(highlight);
    button->highlightView_->setBackgroundColor(platform::Color::clearColor());
    button->highlightView_->setHidden(true);
    button->addSubview(button->highlightView_);
    auto label = std::make_shared<platform::Label>();
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setTextColor(platform::Color::whiteColor());
    label->setFont(platform::Font::systemFontOfSize(kLabelFontSize));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(kLabelMinimumFontSize);
    // A missing text gives an empty label rather than no label, so layOut always has a label to
    // place.
    label->setText(text.value_or(""));
    button->buttonLabel_ = label;
    button->addSubview(label);
    return button;
}

AdMobVideoPlayerButton::AdMobVideoPlayerButton() { setUserInteractionEnabled(true); }

void AdMobVideoPlayerButton::setFrame(const platform::Rect& frame) {
    platform::View::setFrame(frame);
    // iconView_ is null until create sets it, so any frame set before then is skipped. After the
    // first layout, later frames move the button but leave its subviews where they were.
    if (!laidOut_ && iconView_) {
        laidOut_ = true;
        layOut();
    }
}

void AdMobVideoPlayerButton::layOut() {
    double width = bounds().size.width;
    double height = bounds().size.height;
    // With no icon picture the size is zero, so the label moves up to the top.
    platform::Size icon = iconView_->image() ? iconView_->image()->size() : platform::Size();
    // The icon is centred across the top. Example: width 64 with a 40x30 icon puts it at (12, 0,
    // 40, 30).
    iconView_->setFrame(platform::Rect((width - icon.width) / 2, 0, icon.width, icon.height));
    double side = std::min(width, height);
    // The highlight is the largest centred square. Example: 64x50 bounds give side 50 at (7, 0,
    // 50, 50).
    highlightView_->setFrame(platform::Rect((width - side) / 2, (height - side) / 2, side, side));
    platform::Font font = platform::Font::systemFontOfSize(kLabelFontSize);
    // The label is inset 1 point on each side and starts just under the icon. Its height is the
    // 11.5-point font's ascender minus its descender.
    buttonLabel_->setFrame(platform::Rect(1, icon.height, width - 2, font.ascender() - font.descender()));
}

bool AdMobVideoPlayerButton::isInside(const platform::TouchSet& touches) const {
    // Only the first touch of the set is tested, and an empty set counts as outside.
    return !touches.empty() && bounds().contains(touches.front()->locationInView(this));
}

void AdMobVideoPlayerButton::touchesBegan(const platform::TouchSet& touches, const platform::Event*) {
    if (isInside(touches)) highlightView_->setHidden(false);
}

void AdMobVideoPlayerButton::touchesMoved(const platform::TouchSet& touches, const platform::Event*) {
    // As the touch moves, the highlight follows it: shown inside the bounds, hidden once it
    // leaves.
    highlightView_->setHidden(!isInside(touches));
}

void AdMobVideoPlayerButton::touchesEnded(const platform::TouchSet& touches, const platform::Event*) {
    // The highlight is hidden before the press, so it is never left on after the opener runs.
    highlightView_->setHidden(true);
    if (isInside(touches)) buttonPressed();
}

void AdMobVideoPlayerButton::touchesCancelled(const platform::TouchSet&, const platform::Event*) {
    highlightView_->setHidden(true);
}

void AdMobVideoPlayerButton::buttonPressed() {
    auto keep = selfView();  // the click may take the page, and this button, away
    // If the page is gone the record is skipped, but the opener still runs.
    if (auto player = player_.lock()) player->recordButtonPress(analyticsPageName_);
    if (opener_) opener_->open();
}
