/*
 * Builds one album page in its constructor by stacking four views in order: the photo view, the
 * caption band, a spinner and a clear button the size of the page. Because the button is added
 * last, it sits on top and takes the taps. layoutSubviews sizes the caption to a quarter of the
 * page height and places it at the bottom of the page or just below it, depending on the
 * visibility flag. Showing and hiding flip that flag and animate the caption's y. Taps reach the
 * delegate through a weak pointer, so a delegate that is gone is simply not called.
 */
#include "src/app/views/photo_detail_view.h"

#include <cmath>

#include "src/formats/regex_string.h"

namespace {

std::string withoutTags(const std::string& text) {
    // Drops everything from "<" to the next ">", so "<b>Hi</b> there" becomes "Hi there". If the
    // replacement gives nullopt, the text is kept as it was.
    return stringByReplacingOccurrencesOfRegexWithString(text, "<[^>]*>", "").value_or(text);
}

}  // namespace

PhotoDetailView::PhotoDetailView(platform::Rect frame, std::shared_ptr<Entry> entry, int tag,
                                 std::weak_ptr<PhotoDetailViewDelegate> delegate)
    : View(frame), entry_(std::move(entry)), delegate_(std::move(delegate)) {
    setTag(tag);
    setUserInteractionEnabled(true);
    setAutoresizesSubviews(true);
    const auto flexibleSize = platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight;

    photoImageView_ = std::make_shared<platform::ImageView>(platform::Rect{0, 0, frame.size.width, frame.size.height});
    photoImageView_->setContentMode(platform::ViewContentMode::ScaleAspectFit);
    photoImageView_->setAutoresizingMask(flexibleSize);
    addSubview(photoImageView_);

    // With no entry or no title, the caption's title is empty.
    std::string title = entry_ ? entry_->title().value_or("") : "";
    std::string summary;
    if (entry_ && entry_->mediaSummary()) {
        summary = withoutTags(*entry_->mediaSummary());
        // This changes the entry itself, so anyone who reads its summary later gets the text
        // without tags.
        entry_->setMediaSummary(summary);
    }
    captionView_ = std::make_shared<CaptionView>(
        platform::Rect{0, frame.size.height - kCaptionViewHeightPortrait, 320, kCaptionViewHeightPortrait}, title, summary);
    captionView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    addSubview(captionView_);

    activityView_ = std::make_shared<platform::ActivityIndicatorView>();
    activityView_->setFrame({140, 220, 20, 20});
    addSubview(activityView_);

    // Added last and covering the whole page, this button also takes taps that land on the
    // caption.
    auto button = std::make_shared<platform::Button>(platform::Rect{0, 0, frame.size.width, frame.size.height});
    button->setBackgroundColor(platform::Color::clearColor());
    button->setTag(tag);
    button->setAutoresizingMask(flexibleSize);
    // The action holds only a weak copy, so the button never keeps the delegate alive.
    std::weak_ptr<PhotoDetailViewDelegate> weakDelegate = delegate_;
    button->addTargetActionForControlEvents(
        nullptr,
        [weakDelegate](platform::Control& sender, const platform::Event*) {
            if (auto delegate = weakDelegate.lock()) delegate->imageButtonAction(sender);
        },
        platform::ControlEvent::TouchUpInside);
    addSubview(button);
}

void PhotoDetailView::layoutSubviews() {
    platform::Size page = frame().size;
    // On a 480-high page the caption is ceil(120) = 120 high, at y 360 when shown and y 480 when
    // hidden. On a 367-high page it is ceil(91.75) = 92 high.
    double height = std::ceil(page.height * 0.25);
    platform::Rect caption = captionView_->frame();
    // A hidden caption stays out of sight below the page.
    caption.origin.y = isCaptionVisble_ ? page.height - height : page.height;
    caption.size.height = height;
    captionView_->setFrame(caption);
}

void PhotoDetailView::moveCaptionTo(double y) {
    platform::View::beginAnimationsContext("captionView", nullptr);
    platform::View::setAnimationDuration(1.0);
    // Starting from the current state lets a toggle in the middle of a slide turn the caption back
    // from where it is, with no jump.
    platform::View::setAnimationBeginsFromCurrentState(true);
    platform::Rect frame = captionView_->frame();
    frame.origin.y = y;
    captionView_->setFrame(frame);
    platform::View::commitAnimations();
}

void PhotoDetailView::showCaptionView() {
    // The flag changes before the animation, so a layout pass during the slide already uses the
    // new state.
    if (isCaptionVisble_) return;
    isCaptionVisble_ = true;
    moveCaptionTo(frame().size.height - captionView_->frame().size.height);
}

void PhotoDetailView::hideCaptionView() {
    if (!isCaptionVisble_) return;
    isCaptionVisble_ = false;
    platform::Rect caption = captionView_->frame();
    // The caption moves down by its own height from wherever it is; from the shown position, that
    // lands exactly at the bottom edge of the page.
    moveCaptionTo(caption.origin.y + caption.size.height);
}

void PhotoDetailView::toggleCaptionView() {
    if (isCaptionVisble_)
        hideCaptionView();
    else
        showCaptionView();
}
