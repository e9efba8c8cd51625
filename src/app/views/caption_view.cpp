/*
 * Builds the caption band: two white labels on clear backgrounds over a half-transparent black
 * view. Each layout measures the description first and pins it 5 points above the bottom, then
 * measures the title and places it 5 points above the description. Both labels sit 5 points from
 * the left edge and are only as wide as their measured text.
 */
#include "src/app/views/caption_view.h"

#include "platform/ui/string_drawing.h"

namespace {

std::shared_ptr<platform::Label> captionLabel(std::string text, platform::Font font, int lines) {
    auto label = std::make_shared<platform::Label>();
    label->setText(std::move(text));
    label->setFont(font);
    label->setNumberOfLines(lines);
    label->setTextColor(platform::Color::whiteColor());
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

}  // namespace

CaptionView::CaptionView(platform::Rect frame, std::string title, std::string description) : View(frame) {
    setBackgroundColor(platform::Color::colorWithRedGreenBlueAlpha(0, 0, 0, 0.5));
    // Its mask only matters between layouts, since layoutSubviews sets its frame again; the
    // description has no mask.
    titleLabel_ = captionLabel(std::move(title), platform::Font::boldSystemFontOfSize(16), 2);
    titleLabel_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    descriptionLabel_ = captionLabel(std::move(description), platform::Font::systemFontOfSize(13), 5);
    addSubview(titleLabel_);
    addSubview(descriptionLabel_);
}

void CaptionView::layoutSubviews() {
    platform::Size caption = frame().size;
    // The 5-point inset is taken once, on the left; nothing is kept free on the right.
    double width = caption.width - 5;
    platform::Size description = platform::sizeWithFontConstrainedToSize(
        descriptionLabel_->text(), descriptionLabel_->font(), {width, caption.height * 0.6});
    // For a 320 by 125 band the description is measured within 315 by 75. If it comes out 48 high,
    // its y is 125 − 48 − 5 = 72. The title is measured within 315 by 37.5; if it is 20 high, its
    // y is 72 − 20 − 5 = 47.
    double descriptionY = caption.height - description.height - 5;
    descriptionLabel_->setFrame({5, descriptionY, description.width, description.height});
    platform::Size title =
        platform::sizeWithFontConstrainedToSize(titleLabel_->text(), titleLabel_->font(), {width, caption.height * 0.3});
    titleLabel_->setFrame({5, descriptionY - title.height - 5, title.width, title.height});
}
