/*
 * Draws a button from per-state tables of title, title colour, image and background image that it
 * keeps itself. Each change of state or of a table calls refresh. refresh resolves the entries for
 * the current state and copies them into the title label and image view subviews, hiding whichever
 * is empty. sizeThatFits and layoutSubviews both place the image and then the title side by side
 * inside the content insets. drawRect paints the background image if one resolves, otherwise the
 * chrome of the button type.
 */
#include "platform/ui/button.h"

#include <algorithm>

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace platform {

namespace {
// Used as the normal title colour of every non-custom type, and as the fill of a highlighted
// rounded rectangle.
Color roundedRectTitleColor() { return Color::colorWithRedGreenBlueAlpha(0.196, 0.310, 0.522, 1); }
}  // namespace

// Only the four disc-style types get a default 29 by 31 frame; the others start with an empty Rect
// and need a frame set.
std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    Rect frame;
    if (type == ButtonType::DetailDisclosure || type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
        type == ButtonType::ContactAdd)
        frame = Rect(0, 0, 29, 31);
    return std::make_shared<Button>(type, frame);
}

Button::Button(Rect frame) : Button(ButtonType::Custom, frame) {}

// Both subviews start hidden, and the closing refresh reveals whichever has content. A rounded
// rectangle gets a 15-point bold title and every other type 18.
Button::Button(ButtonType type, Rect frame) : Control(frame), type_(type) {
    imageView_ = std::make_shared<ImageView>(Rect());
    imageView_->setHidden(true);
    titleLabel_ = std::make_shared<Label>(Rect());
    titleLabel_->setBackgroundColor(std::nullopt);
    titleLabel_->setFont(Font::boldSystemFontOfSize(type == ButtonType::RoundedRect ? 15 : 18));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setHidden(true);
    addSubview(imageView_);
    addSubview(titleLabel_);
    titleColors_[ControlState::Normal] = type == ButtonType::Custom ? Color::whiteColor() : roundedRectTitleColor();
    // A rounded rectangle's highlighted title is white so it stays readable on the blue fill that
    // drawRect uses while highlighted.
    if (type == ButtonType::RoundedRect) titleColors_[ControlState::Highlighted] = Color::whiteColor();
    refresh();
}

// Resolves a state bitmask in four steps: exact key first, then each set bit alone in the order
// highlighted, selected, disabled, then Normal. For example, state Highlighted|Selected (5) with
// only a Selected (4) entry misses 5, misses 1, then finds 4. Zero bits are skipped. Returns
// nullopt only when neither the state, any of its bits nor Normal has an entry.
template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    if (auto it = m.find(state); it != m.end()) return it->second;
    // Highlighted while selected falls back to highlighted, then to selected.
    for (unsigned s : {state & ControlState::Highlighted, state & ControlState::Selected, state & ControlState::Disabled})
        if (s)
            if (auto it = m.find(s); it != m.end()) return it->second;
    if (auto it = m.find(ControlState::Normal); it != m.end()) return it->second;
    return std::nullopt;
}

void Button::setTitleForState(std::optional<std::string> title, unsigned state) {
    // Keys are exact bitmasks; passing nullopt erases the key so that state falls back through
    // lookup again.
    if (title) titles_[state] = *title;
    else titles_.erase(state);
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(titles_, state); }

void Button::setTitleColorForState(std::optional<Color> color, unsigned state) {
    if (color) titleColors_[state] = *color;
    else titleColors_.erase(state);
    refresh();
}

std::optional<Color> Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state); }

void Button::setImageForState(std::shared_ptr<Image> image, unsigned state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    refresh();
}

// Null when neither the state, its bits nor Normal holds an image.
std::shared_ptr<Image> Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImageForState(std::shared_ptr<Image> image, unsigned state) {
    if (image) backgrounds_[state] = std::move(image);
    else backgrounds_.erase(state);
    refresh();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(backgrounds_, state).value_or(nullptr);
}

// With nothing resolved, the title is empty and the colour white.
std::string Button::currentTitle() const { return titleForState(state()).value_or(""); }
Color Button::currentTitleColor() const { return titleColorForState(state()).value_or(Color::whiteColor()); }
std::shared_ptr<Image> Button::currentImage() const { return imageForState(state()); }
std::shared_ptr<Image> Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

Font Button::font() const { return titleLabel_->font(); }

void Button::setFont(Font font) {
    // Only the size changes, so a relayout is enough and no refresh is needed.
    titleLabel_->setFont(std::move(font));
    setNeedsLayout();
}

void Button::setEnabled(bool on) {
    // The base setter updates the flag first, so refresh sees the new state() when it resolves the
    // per-state entries.
    Control::setEnabled(on);
    refresh();
}

void Button::setSelected(bool on) {
    Control::setSelected(on);
    refresh();
}

void Button::setHighlighted(bool on) {
    Control::setHighlighted(on);
    refresh();
}

void Button::refresh() {
    std::string title = currentTitle();
    titleLabel_->setText(title);
    titleLabel_->setTextColor(currentTitleColor());
    // An empty title hides the label, which makes layoutSubviews give it zero size.
    titleLabel_->setHidden(title.empty());
    auto image = currentImage();
    imageView_->setImage(image);
    // This keeps the invariant layoutSubviews relies on: the image view is hidden exactly when
    // there is no image.
    imageView_->setHidden(!image);
    setNeedsLayout();
    setNeedsDisplay();
}

// The proposed size is ignored. Example: insets of 5 on each side, a 20x20 image and a 40-wide
// title with line height 18 give 70 by 30. A 100x44 background then raises this to 100 by 54,
// because the background height is compared before the insets are added.
Size Button::sizeThatFits(Size) const {
    Size s{contentInsets_.left + contentInsets_.right, contentInsets_.top + contentInsets_.bottom};
    double h = 0;
    if (auto img = currentImage()) {
        s.width += img->size().width;
        h = img->size().height;
    }
    std::string title = currentTitle();
    if (!title.empty()) {
        s.width += textWidth(title, titleLabel_->font());
        h = std::max(h, titleLabel_->font().lineHeight());
    }
    if (auto bg = currentBackgroundImage()) {
        s.width = std::max(s.width, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    s.height += h;
    return s;
}

void Button::layoutSubviews() {
    Rect content = bounds().insetBy(contentInsets_);
    // Reads the image only when the view is visible, which refresh guarantees means non-null.
    Size imageSize = imageView_->isHidden() ? Size{} : imageView_->image()->size();
    std::string title = titleLabel_->text();
    // The title is cut to the width left after the image, never below 0, so it cannot overlap the
    // image or run past the content rect.
    Size titleSize = title.empty() ? Size{} : Size{std::min(textWidth(title, titleLabel_->font()), std::max(0.0, content.size.width - imageSize.width)),
                                                   titleLabel_->font().lineHeight()};
    double total = imageSize.width + titleSize.width;
    double x = content.origin.x;
    switch (contentHorizontalAlignment()) {
        case ControlContentHorizontalAlignment::Left: break;
        case ControlContentHorizontalAlignment::Right: x += content.size.width - total; break;
        // Center and Fill both centre. For example, content width 100 and total 60 start at
        // content.origin.x + 20.
        default: x += (content.size.width - total) / 2; break;
    }
    // Each subview is aligned vertically on its own height, so an image and a title of different
    // heights share a centre line when centred.
    auto vertical = [&](double h) {
        switch (contentVerticalAlignment()) {
            case ControlContentVerticalAlignment::Top: return content.origin.y;
            case ControlContentVerticalAlignment::Bottom: return content.maxY() - h;
            default: return content.origin.y + (content.size.height - h) / 2;
        }
    };
    imageView_->setFrame(Rect(x, vertical(imageSize.height), imageSize.width, imageSize.height));
    titleLabel_->setFrame(Rect(x + imageSize.width, vertical(titleSize.height), titleSize.width, titleSize.height));
}

void Button::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect b = bounds();
    // A background image replaces the type's chrome entirely.
    if (auto bg = currentBackgroundImage()) {
        bg->drawInRect(b);
        return;
    }
    // Custom draws nothing here; its look comes from the subviews and any background image.
    switch (type_) {
        case ButtonType::RoundedRect:
            ctx->setFillColor(isHighlighted() ? roundedRectTitleColor() : Color::whiteColor());
            ctx->setStrokeColor(Color::colorWithWhiteAlpha(0.6, 1));
            ctx->addRoundedRect(b.inset(0.5, 0.5), 9);
            ctx->drawPath(PathDrawingMode::FillStroke);
            break;
        case ButtonType::DetailDisclosure:
        case ButtonType::InfoLight:
        case ButtonType::InfoDark:
        case ButtonType::ContactAdd: {
            // A blue disc with a white chevron.
            double d = std::min(b.size.width, b.size.height) - 4;
            Rect disc(b.midX() - d / 2, b.midY() - d / 2, d, d);
            ctx->setFillColor(type_ == ButtonType::InfoLight ? Color::whiteColor() : Color::colorWithRedGreenBlueAlpha(0.14, 0.44, 0.86, 1));
            ctx->fillEllipseInRect(disc);
            ctx->setStrokeColor(Color::whiteColor());
            ctx->setLineWidth(2.5);
            // The chevron spans 5 points above and below the disc centre, pointing right.
            ctx->moveToPoint(disc.midX() - 2, disc.midY() - 5);
            ctx->addLineToPoint(disc.midX() + 3, disc.midY());
            ctx->addLineToPoint(disc.midX() - 2, disc.midY() + 5);
            ctx->strokePath();
            break;
        }
        default: break;
    }
}

void Button::describeAttributes(std::vector<std::string>& out) const {
    // Of the types, only detail disclosure is reported.
    if (type_ == ButtonType::DetailDisclosure) out.push_back("type=detail-disclosure");
    std::string t = currentTitle();
    if (!t.empty()) out.push_back("title=" + quoted(t));
    if (auto img = currentImage()) {
        out.push_back("image=" + img->description());
        // The image's accessibility label stands in as the label only when there is no title.
        if (t.empty() && !img->accessibilityLabel().empty()) out.push_back("label=" + quoted(img->accessibilityLabel()));
    }
    if (!isEnabled()) out.push_back("disabled");
    if (isSelected()) out.push_back("selected");
}

}  // namespace platform
