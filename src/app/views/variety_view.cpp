/*
 * Paints one feed row in order: the background picture, the entry's thumbnail, then its date. It
 * also reports the date and thumbnail size as attributes. drawRect reads the entry and the
 * highlight, editing and background flags only at draw time, so a change made through the setters
 * shows on the next redraw.
 */
#include "src/app/views/variety_view.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/ui/current_context.h"
#include "platform/ui/label.h"
#include "platform/ui/string_drawing.h"

VarietyView::VarietyView(platform::Rect frame)
    : View(frame), buttonGradientImg_(platform::Image::imageNamed("variety_background.png")) {
    setOpaque(true);
}

double VarietyView::thumbnailBoxSize(const Entry& entry) {
    return entry.type() && *entry.type() == "twitterSearch" ? 48 : 75;
}

void VarietyView::drawRect(const platform::Rect& rect) {
    // Refits the view to its parent's bounds on every draw, so the painting below uses the row's
    // current size.
    if (auto parent = superview()) setFrame(parent->bounds());
    auto context = platform::GraphicsGetCurrentContext();
    if (!context) return;
    platform::Rect b = bounds();
    context->clearRect(b);
    if (paintBackground_ && buttonGradientImg_) {
        buttonGradientImg_->drawAtPoint({0, 0});
        buttonGradientImg_->drawAtPoint({320, 0});
    }
    // Without an entry, only the cleared area and the background are painted.
    if (!entry_) return;

    double i = isEditing_ ? 35 : 0;
    double w = b.size.width;
    auto thumbnail = entry_->thumbnailImage();
    double d = thumbnail ? thumbnailBoxSize(*entry_) : 0;
    if (thumbnail) {
        platform::Size s = thumbnail->size();
        // Centres the image in the d by d box: for d 75 and a 60 by 40 image, the corner lands at
        // (12.5 + i, 27.5).
        thumbnail->drawInRect(platform::Rect(5 + i + (d - s.width) / 2, 10 + (d - s.height) / 2, s.width, s.height));
    }
    if (entry_->updated()) {
        context->setFillColor(highlighted_ ? platform::Color::whiteColor() : platform::Color::lightGrayColor());
        // With no thumbnail and w 320, the date gets 275 points, or 240 while editing; std::max
        // below keeps a narrow row from passing a negative width.
        double width = thumbnail ? w - 40 - d - 5 : w - 40 - 5 - i;
        double height = superview() ? superview()->bounds().size.height : b.size.height;
        platform::drawAtPointForWidthWithFontLineBreakMode(*entry_->updated(), {d + 10 + i, height - 15},
                                                           std::max(0.0, width), platform::Font::systemFontOfSize(9),
                                                           platform::LineBreakMode::TailTruncation);
    }
}

void VarietyView::describeAttributes(std::vector<std::string>& out) const {
    if (!entry_) return;
    if (entry_->updated()) out.push_back("date=" + platform::quoted(*entry_->updated()));
    if (auto thumbnail = entry_->thumbnailImage())
        out.push_back(platform::format("thumbnail=%gx%g", thumbnail->size().width, thumbnail->size().height));
}
