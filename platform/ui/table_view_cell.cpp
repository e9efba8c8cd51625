/*
 * A table row view: a content view holds lazily made text, detail and image subviews, while
 * accessory, background and selection views sit on the cell itself. Labels are created on first
 * access with fonts and colors set by the cell style, and layoutSubviews places them inside the
 * content view, narrowed by editing indent, indentation level and accessory width. Selection and
 * highlight are separate flags feeding updateHighlight, which lights the subviews and shows the
 * selected background. drawRect paints a gradient when there is no selected background view, then
 * draws the chevron or checkmark. The disclosure button reports taps to the enclosing table's
 * accessoryButtonTapped with the cell's shown index path.
 */
#include "platform/ui/table_view_cell.h"

#include <algorithm>

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/button.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace platform {

namespace {
// Shared by Value2 titles, Value1 detail text and the checkmark.
Color detailBlue() { return Color::colorWithRedGreenBlueAlpha(0.22, 0.33, 0.53, 1); }
}  // namespace

// Cells start at 320 by 44; the content view fills the bounds and resizes with the cell.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::whiteColor());
    setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    contentView_->setOpaque(false);
    addSubview(contentView_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>(Rect());
        textLabel_->setBackgroundColor(std::nullopt);
        textLabel_->setHighlightedTextColor(Color::whiteColor());
        // Title sizes: Default 20, Subtitle 18, Value2 12, any other style 17; Value2 titles are
        // also blue and right-aligned.
        double size = style_ == TableViewCellStyle::Default ? 20 : style_ == TableViewCellStyle::Subtitle ? 18
                    : style_ == TableViewCellStyle::Value2 ? 12 : 17;
        textLabel_->setFont(Font::boldSystemFontOfSize(size));
        if (style_ == TableViewCellStyle::Value2) {
            textLabel_->setTextColor(detailBlue());
            textLabel_->setTextAlignment(TextAlignment::Right);
        }
        contentView_->addSubview(textLabel_);
        // A new label has an empty frame until the next layout places it.
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // Default-style cells have no detail label; this always returns null for them.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>(Rect());
        detailTextLabel_->setBackgroundColor(std::nullopt);
        detailTextLabel_->setHighlightedTextColor(Color::whiteColor());
        switch (style_) {
            case TableViewCellStyle::Value1:
                detailTextLabel_->setFont(Font::systemFontOfSize(17));
                detailTextLabel_->setTextColor(detailBlue());
                detailTextLabel_->setTextAlignment(TextAlignment::Right);
                break;
            case TableViewCellStyle::Value2: detailTextLabel_->setFont(Font::boldSystemFontOfSize(15)); break;
            default:
                detailTextLabel_->setFont(Font::systemFontOfSize(14));
                detailTextLabel_->setTextColor(Color::grayColor());
                break;
        }
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>(Rect());
        // Inserted at index 0 so the image sits behind any labels in the content view.
        contentView_->insertSubviewAtIndex(imageView_, 0);
        setNeedsLayout();
    }
    return imageView_;
}

std::shared_ptr<TableView> TableViewCell::tableView() const {
    // Walks every ancestor, so the first TableView above the cell is found even through
    // intermediate views.
    for (auto v = superview(); v; v = v->superview())
        if (auto t = std::dynamic_pointer_cast<TableView>(v)) return t;
    return nullptr;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    accessoryType_ = t;
    updateAccessory();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    // The old view is detached only if it still belongs to this cell.
    if (accessoryView_ && accessoryView_->superview().get() == this) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) addSubview(accessoryView_);
    updateAccessory();
}

void TableViewCell::updateAccessory() {
    // The built-in button appears only for the detail disclosure type with no custom accessory
    // view; a custom view replaces it.
    bool wantsButton = accessoryType_ == TableViewCellAccessoryType::DetailDisclosureButton && !accessoryView_;
    if (wantsButton && !disclosureButton_) {
        disclosureButton_ = Button::buttonWithType(ButtonType::DetailDisclosure);
        // The action holds the cell weakly, because the cell owns the button; a cell not owned by
        // a shared pointer gets an empty reference, and the action then does nothing.
        std::weak_ptr<View> weak = weak_from_this().expired() ? std::weak_ptr<View>() : selfView();
        disclosureButton_->addTargetActionForControlEvents(
            nullptr,
            [weak](Control&, const Event*) {
                auto cell = platform::pointerCast<TableViewCell>(weak.lock());
                if (!cell) return;
                // Needs both a table ancestor and a shown index path, so a cell sitting in a reuse
                // pool reports nothing.
                if (auto table = cell->tableView(); table && cell->indexPath_) table->accessoryButtonTapped(*cell->indexPath_);
            },
            ControlEvent::TouchUpInside);
        addSubview(disclosureButton_);
    } else if (!wantsButton && disclosureButton_) {
        disclosureButton_->removeFromSuperview();
        disclosureButton_.reset();
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setSelectedAnimated(bool selected, bool) {
    // Selection and highlight are stored apart; either one lights the cell.
    selected_ = selected;
    updateHighlight();
}

void TableViewCell::setHighlightedAnimated(bool highlighted, bool) {
    highlighted_ = highlighted;
    updateHighlight();
}

void TableViewCell::updateHighlight() {
    // The None selection style never lights the cell, whatever the flags.
    bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (textLabel_) textLabel_->setHighlighted(on);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(on);
    if (imageView_) imageView_->setHighlighted(on);
    // The selected background is visible only while the cell is lit.
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!on);
    setNeedsDisplay();
}

void TableViewCell::setEditingAnimated(bool editing, bool) {
    editing_ = editing;
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_ && backgroundView_->superview().get() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Kept at the bottom; setSelectedBackgroundView then inserts its view just above this one.
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    if (selectedBackgroundView_) {
        insertSubviewAtIndex(selectedBackgroundView_, backgroundView_ ? 1 : 0);
        // Applies the current lit state right away, so a new selected background is not left
        // visible on an unselected cell.
        updateHighlight();
    }
    setNeedsLayout();
}

double TableViewCell::accessoryWidth() const {
    // While editing, the editing accessory type counts and a custom accessory view is ignored;
    // otherwise a custom view takes its width plus 10, so a 24-wide view gives 34.
    auto type = editing_ ? editingAccessoryType_ : accessoryType_;
    if (accessoryView_ && !editing_) return accessoryView_->frame().size.width + 10;
    switch (type) {
        case TableViewCellAccessoryType::DisclosureIndicator:
        case TableViewCellAccessoryType::Checkmark: return 20;
        case TableViewCellAccessoryType::DetailDisclosureButton: return 33;
        default: return 0;
    }
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    // Example: editing at indentation level 2 with width 10 gives 32 + 20 = 52 points of left
    // indent.
    double indent = (editing_ ? 32 : 0) + double(indentationLevel_) * indentationWidth_;
    double acc = accessoryWidth();
    // Content width never goes below 0: a 320-wide cell with a disclosure indicator and no indent
    // gets 300.
    contentView_->setFrame(Rect(indent, 0, std::max(0.0, b.size.width - acc - indent), b.size.height));
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    if (accessoryView_) {
        Size s = accessoryView_->frame().size;
        // The custom accessory keeps its size, sits 5 points from the right edge, is centered
        // vertically, and is hidden while editing.
        accessoryView_->setFrame(Rect(b.size.width - s.width - 5, (b.size.height - s.height) / 2, s.width, s.height));
        accessoryView_->setHidden(editing_);
    }
    // The built-in disclosure button is 29 by 31, 2 points from the right edge, centered
    // vertically.
    if (disclosureButton_) disclosureButton_->setFrame(Rect(b.size.width - 31, (b.size.height - 31) / 2, 29, 31));

    Rect c = contentView_->bounds();
    double x = 10;
    // With an image, labels start 10 after it: a 40-wide image sets x to 55; without one they
    // start at 10.
    if (imageView_ && imageView_->image()) {
        Size s = imageView_->image()->size();
        imageView_->setFrame(Rect(5, (c.size.height - s.height) / 2, s.width, s.height));
        x = 5 + s.width + 10;
    }
    double w = std::max(0.0, c.size.width - x - 10);
    double h = c.size.height;
    switch (style_) {
        case TableViewCellStyle::Default:
            if (textLabel_) textLabel_->setFrame(Rect(x, 0, w, h));
            break;
        case TableViewCellStyle::Subtitle: {
            double th = textLabel_ ? textLabel_->font().lineHeight() : 0;
            double dh = detailTextLabel_ && !detailTextLabel_->text().empty() ? detailTextLabel_->font().lineHeight() : 0;
            // Title and detail lines are centered together, and empty detail text takes no height:
            // in a 44-tall cell with lines of 20 and 16, top is 4.
            double top = (h - th - dh) / 2;
            if (textLabel_) textLabel_->setFrame(Rect(x, top, w, th));
            if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x, top + th, w, dh));
            break;
        }
        case TableViewCellStyle::Value1:
            // Value1 splits the width in half between title and detail.
            if (textLabel_) textLabel_->setFrame(Rect(x, 0, w / 2, h));
            if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x + w / 2, 0, w / 2, h));
            break;
        case TableViewCellStyle::Value2:
            // Value2 gives the title a fixed 67 points and starts the detail 73 points in, after a
            // 6-point gap.
            if (textLabel_) textLabel_->setFrame(Rect(x, 0, 67, h));
            if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x + 73, 0, std::max(0.0, w - 73), h));
            break;
    }
}

void TableViewCell::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect b = bounds();
    // The gradient is drawn only when no selected background view is set; the Gray style uses
    // grays, any other lit style blues.
    bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None && !selectedBackgroundView_;
    if (lit) {
        Color top = selectionStyle_ == TableViewCellSelectionStyle::Gray ? Color::colorWithWhiteAlpha(0.75, 1)
                                                                         : Color::colorWithRedGreenBlueAlpha(0.02, 0.55, 0.96, 1);
        Color bottom = selectionStyle_ == TableViewCellSelectionStyle::Gray ? Color::colorWithWhiteAlpha(0.55, 1)
                                                                            : Color::colorWithRedGreenBlueAlpha(0.01, 0.37, 0.90, 1);
        ctx->drawLinearGradient(Gradient::create({top, bottom}), {0, 0}, {0, b.size.height}, 3);
    }
    auto type = editing_ ? editingAccessoryType_ : accessoryType_;
    // A custom accessory view draws itself, so outside editing nothing more is drawn here.
    if (accessoryView_ && !editing_) return;
    // The chevron or checkmark is centered 15 points from the right edge and turns white on a lit
    // cell.
    double cx = b.size.width - 15, cy = b.midY();
    ctx->setStrokeColor(lit ? Color::whiteColor() : Color::colorWithWhiteAlpha(0.5, 1));
    ctx->setLineWidth(3);
    if (type == TableViewCellAccessoryType::DisclosureIndicator) {
        ctx->moveToPoint(cx - 4, cy - 5);
        ctx->addLineToPoint(cx + 1, cy);
        ctx->addLineToPoint(cx - 4, cy + 5);
        ctx->strokePath();
    } else if (type == TableViewCellAccessoryType::Checkmark) {
        ctx->setStrokeColor(lit ? Color::whiteColor() : detailBlue());
        ctx->moveToPoint(cx - 6, cy);
        ctx->addLineToPoint(cx - 2, cy + 5);
        ctx->addLineToPoint(cx + 5, cy - 6);
        ctx->strokePath();
    }
}

void TableViewCell::describeAttributes(std::vector<std::string>& out) const {
    // Only parts that carry content are listed, so an empty label adds nothing.
    if (indexPath_) out.push_back("row=" + indexPath_->description());
    if (textLabel_ && !textLabel_->text().empty()) out.push_back("text=" + quoted(textLabel_->text()));
    if (detailTextLabel_ && !detailTextLabel_->text().empty()) out.push_back("detail=" + quoted(detailTextLabel_->text()));
    if (imageView_ && imageView_->image()) out.push_back("image=" + imageView_->image()->description());
    switch (accessoryType_) {
        case TableViewCellAccessoryType::DisclosureIndicator: out.push_back("accessory=disclosure"); break;
        case TableViewCellAccessoryType::DetailDisclosureButton: out.push_back("accessory=detail-disclosure"); break;
        case TableViewCellAccessoryType::Checkmark: out.push_back("accessory=checkmark"); break;
        default: break;
    }
    if (selected_) out.push_back("selected");
    if (highlighted_) out.push_back("highlighted");
}

std::vector<std::shared_ptr<View>> TableViewCell::describedSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    // Lists views added from outside, first from the content view and then from the cell itself,
    // leaving out the parts the cell builds and manages.
    for (auto& v : contentView_->subviews())
        if (v != textLabel_ && v != detailTextLabel_ && v != imageView_) out.push_back(v);
    for (auto& v : subviews())
        if (v != contentView_ && v != backgroundView_ && v != selectedBackgroundView_ && v != disclosureButton_) out.push_back(v);
    return out;
}

}  // namespace platform
