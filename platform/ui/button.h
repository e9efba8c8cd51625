// Button: a control with a title, an image and a background image per state (normal,
// highlighted, disabled, selected; a state without its own falls back to normal), in one
// of the platform's types: custom, rounded rectangle, detail disclosure, info, add.
// A tap (touch up inside) sends its actions.
//
//   auto b = platform::Button::buttonWithType(platform::ButtonType::RoundedRect);
//   b->setFrame({290, 430, 30, 30});
//   b->setTitleForState("Close", platform::ControlState::Normal);
//   b->addTargetActionForControlEvents(self, action, platform::ControlEvent::TouchUpInside);
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/font.h"

namespace platform {

class Image;
class ImageView;
class Label;

enum class ButtonType { Custom = 0, RoundedRect = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

class Button : public Control {
public:
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    // A custom button.
    explicit Button(Rect frame = {});
    Button(ButtonType type, Rect frame);

    ButtonType buttonType() const { return type_; }

    void setTitleForState(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColorForState(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImageForState(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImageForState(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    std::string currentTitle() const;
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    // The title font (kept on the title label).
    Font font() const;
    void setFont(Font font);

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; setNeedsLayout(); }
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool on) { showsTouch_ = on; }
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    void setAdjustsImageWhenHighlighted(bool on) { adjustsImage_ = on; }

    void setEnabled(bool on) override;
    void setSelected(bool on) override;
    void setHighlighted(bool on) override;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "Button"; }
    void describeAttributes(std::vector<std::string>& out) const override;
    std::vector<std::shared_ptr<View>> describedSubviews() const override { return {}; }

private:
    void refresh();
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);

    ButtonType type_ = ButtonType::Custom;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_;
    bool showsTouch_ = false;
    bool adjustsImage_ = true;
};

}  // namespace platform
