// Toolbar: a 44-point bar of bar button items laid out left to right: fixed spaces take
// their width, flexible spaces share what is left, buttons are as wide as their titles (or
// their set width), custom views keep their own size. A tap on a button runs its action.
//
// Drivers: tapItemAtIndex(), or BarButtonItem::sendAction(). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/navigation_bar.h"

namespace platform {

class BarButtonItem;

class Toolbar : public View {
public:
    explicit Toolbar(Rect frame = Rect(0, 436, 320, 44));

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items) { setItemsAnimated(std::move(items), false); }
    void setItemsAnimated(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s) { barStyle_ = s; setNeedsDisplay(); }
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = std::move(c); setNeedsDisplay(); }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; setNeedsDisplay(); }

    // Where each item sits (after layout); empty for spaces.
    Rect itemFrameAtIndex(std::size_t index);
    // The user's tap on the item; false for a space, a disabled item or no such item.
    bool tapItemAtIndex(std::size_t index);

    void layoutSubviews() override;
    void drawRect(const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    std::string kindName() const override { return "Toolbar"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<Rect> frames_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
};

}  // namespace platform
