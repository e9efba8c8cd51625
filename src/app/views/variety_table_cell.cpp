/*
 * Table cell for a feed entry. A VarietyView fills the content view and paints the row, while
 * headline and summary labels sit over it. setupCellWithEntryWithIndention measures the headline
 * to choose a one- or two-line layout, restyles twitterUserTimeline entries, and shifts the labels
 * for a thumbnail or the editing indent. The touch overrides whiten the labels and highlight the
 * VarietyView on touch, restore both through unHighlight, and then pass the touches to the base
 * cell. Colours are optional per cell, falling back to dark gray and gray.
 */
#include "src/app/views/variety_table_cell.h"

#include <algorithm>

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/string_drawing.h"

namespace {

// This height is large enough that only the width limits the measurement.
constexpr double kUnboundedHeight = 100000;

std::shared_ptr<platform::Label> rowLabel(platform::Font font, platform::Color color) {
    auto label = std::make_shared<platform::Label>(platform::Rect());
    label->setFont(std::move(font));
    label->setTextColor(color);
    label->setBackgroundColor(platform::Color::clearColor());
    label->setOpaque(false);
    // The labels take no touches, so touches reach the cell's own overrides.
    label->setUserInteractionEnabled(false);
    label->setLineBreakMode(platform::LineBreakMode::TailTruncation);
    return label;
}

}  // namespace

VarietyTableCell::VarietyTableCell(platform::TableViewCellStyle style, std::optional<platform::Color> titleColor,
                                   std::optional<platform::Color> descColor, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)), titleColor_(std::move(titleColor)), descColor_(std::move(descColor)) {
    setBackgroundView(std::make_shared<platform::ImageView>(platform::Image::imageNamed("variety_background.png")));

    varietyView_ = std::make_shared<VarietyView>(contentView()->bounds());
    // Flexible width and height keep the view covering the content view as the cell resizes.
    varietyView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    contentView()->addSubview(varietyView_);

    headlineLabel_ = rowLabel(platform::Font::boldSystemFontOfSize(15), headlineColor());
    contentView()->addSubview(headlineLabel_);
    summaryLabel_ = rowLabel(platform::Font::fontWithNameSize("GeezaPro", 11), summaryColor());
    contentView()->addSubview(summaryLabel_);
}

platform::Color VarietyTableCell::headlineColor() const { return titleColor_.value_or(platform::Color::darkGrayColor()); }
platform::Color VarietyTableCell::summaryColor() const { return descColor_.value_or(platform::Color::grayColor()); }

bool VarietyTableCell::isTimelineEntry() const {
    const auto& entry = varietyView_->entry();
    return entry && entry->type() && *entry->type() == "twitterUserTimeline";
}

void VarietyTableCell::setupCellWithEntryWithIndention(std::shared_ptr<Entry> entry, bool editing) {
    // Editing shifts both labels 35 points right.
    double i = editing ? 35 : 0;
    double w = contentView()->bounds().size.width;

    varietyView_->setEntry(entry);
    varietyView_->setCellHeadlineColor(titleColor_);
    varietyView_->setCellSummaryColor(descColor_);
    varietyView_->setHighlighted(false);
    varietyView_->setIsEditing(editing);
    varietyView_->setPaintBackground(true);
    // A null entry still resets the VarietyView, but the labels keep their earlier text and
    // frames.
    varietyView_->setNeedsDisplay();
    if (!entry) return;

    bool hasThumbnail = entry->thumbnailImage() != nullptr;
    double d = VarietyView::thumbnailBoxSize(*entry);
    std::string headline = entry->title().value_or("");
    // With a width of 320 and a thumbnail box of 60, the headline is measured within 210 points.
    // The max with 0 keeps a narrow cell from passing a negative width.
    double measureWidth = hasThumbnail ? w - 40 - d - 10 : w - 40;
    platform::Size measured = platform::sizeWithFontConstrainedToSizeLineBreakMode(
        headline, headlineLabel_->font(), {std::max(0.0, measureWidth), kUnboundedHeight}, platform::LineBreakMode::WordWrap);

    double summaryY, summaryHeight;
    // Up to 25 points counts as one line: the summary then starts at 27 with three lines. A taller
    // headline takes two lines and pushes the summary down to 42.
    if (measured.height <= 25) {
        headlineLabel_->setNumberOfLines(1);
        summaryLabel_->setNumberOfLines(3);
        summaryY = 27;
        summaryHeight = 50;
    } else {
        headlineLabel_->setNumberOfLines(2);
        summaryLabel_->setNumberOfLines(2);
        summaryY = 42;
        summaryHeight = 40;
    }
    // The height is capped at 38, about two lines of headline.
    headlineLabelHeight_ = std::min(measured.height, 38.0);

    headlineLabel_->setHidden(false);
    // Font and colour are reset on every setup, because a reused cell may still carry the timeline
    // styling.
    summaryLabel_->setFont(platform::Font::fontWithNameSize("GeezaPro", 11));
    summaryLabel_->setTextColor(summaryColor());
    headlineLabel_->setTextColor(headlineColor());
    // Timeline entries hide the headline. The summary takes its place at the top, in bold 14 with
    // the headline colour and up to five lines.
    if (entry->type() && *entry->type() == "twitterUserTimeline") {
        headlineLabel_->setHidden(true);
        summaryLabel_->setFont(platform::Font::boldSystemFontOfSize(14));
        summaryLabel_->setTextColor(headlineColor());
        summaryLabel_->setNumberOfLines(5);
        summaryY = 5;
        summaryHeight = 70;
    }
    summaryLabelHeight_ = summaryHeight;

    headlineLabel_->setText(headline);
    // Without a thumbnail, the headline is only as wide as its measured text.
    headlineLabel_->setFrame(platform::Rect(i + 10, 5, measured.width, headlineLabelHeight_));
    summaryLabel_->setText(entry->formattedDescription().value_or(""));
    summaryLabel_->setFrame(platform::Rect(i + 10, summaryY, w - 40, summaryHeight));

    if (hasThumbnail) {
        // With a thumbnail, both labels sit right of the box. For example, with d=60 and no
        // indent, x is 70 and the width is w-105.
        double x = d + 10 + i, width = w - 40 - d - 5;
        headlineLabel_->setFrame(platform::Rect(x, 5, width, headlineLabelHeight_));
        summaryLabel_->setFrame(platform::Rect(x, summaryY, width, summaryHeight));
    }

    // Entries with a media link or a geo point get the detail button; the others get a plain
    // disclosure indicator.
    setAccessoryType(entry->getMediaLink() || entry->geoPoint() ? platform::TableViewCellAccessoryType::DetailDisclosureButton
                                                               : platform::TableViewCellAccessoryType::DisclosureIndicator);
}

void VarietyTableCell::prepareForReuse() {
    // Zero frames keep a reused cell from showing stale labels before its next setup.
    headlineLabel_->setFrame(platform::Rect());
    summaryLabel_->setFrame(platform::Rect());
}

void VarietyTableCell::unHighlight() {
    setSelectedAnimated(false, false);
    headlineLabel_->setTextColor(headlineColor());
    // A timeline summary keeps the headline colour, matching its setup.
    summaryLabel_->setTextColor(isTimelineEntry() ? headlineColor() : summaryColor());
    varietyView_->setHighlighted(false);
    varietyView_->setPaintBackground(true);
    varietyView_->setNeedsDisplay();
}

void VarietyTableCell::touchesBegan(const platform::TouchSet& touches, const platform::Event* event) {
    setSelectedAnimated(true, false);
    headlineLabel_->setTextColor(platform::Color::whiteColor());
    summaryLabel_->setTextColor(platform::Color::whiteColor());
    varietyView_->setHighlighted(true);
    varietyView_->setPaintBackground(false);
    varietyView_->setNeedsDisplay();
    TableViewCell::touchesBegan(touches, event);
}

void VarietyTableCell::touchesMoved(const platform::TouchSet& touches, const platform::Event* event) {
    // Once the base cell no longer reports itself highlighted, the normal colours and background
    // come back.
    if (!isHighlighted()) unHighlight();
    TableViewCell::touchesMoved(touches, event);
}

void VarietyTableCell::touchesEnded(const platform::TouchSet& touches, const platform::Event* event) {
    // A touch end always restores the cell before the base cell handles the touch.
    unHighlight();
    TableViewCell::touchesEnded(touches, event);
}
