// ColorValue: a colour kept inside a platform::Value, as the platform's dictionaries keep
// colour objects beside strings and numbers (an ad request's "color_bg" may be either).
//
//   attributes.set("color_bg", platform::ColorValue::make(platform::Color::redColor()));
//   if (auto c = attributes["color_bg"].objectAs<platform::ColorValue>()) view->setBackgroundColor(c->color());
//
// Immutable; any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/color.h"

namespace platform {

class ColorValue : public ValueObject {
public:
    explicit ColorValue(Color color) : color_(color) {}
    static Value make(Color color) { return Value(std::shared_ptr<const ValueObject>(std::make_shared<ColorValue>(color))); }

    const Color& color() const { return color_; }
    std::string className() const override { return "UIColor"; }
    std::string description() const override { return "UIColor " + color_.description(); }
    bool isEqual(const ValueObject& other) const override {
        auto* o = dynamic_cast<const ColorValue*>(&other);
        return o && o->color_ == color_;
    }

private:
    Color color_;
};

}  // namespace platform
