/*
 * Implements the on/off control. The constructor and setFrame keep only the origin of the given
 * frame and fix the size at 94 by 27. A tap flips the state and then sends ValueChanged. drawRect
 * paints a rounded track, a 40-point knob that sits at the right when on and at the left when off,
 * and an ON or OFF caption in the space beside the knob.
 */
#include "platform/ui/switch.h"

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/string_drawing.h"

namespace platform {

Switch::Switch(Rect frame) : Control(Rect(frame.origin, Size{94, 27})) {}

void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect(frame.origin, Size{94, 27})); }

// setOn comes here with animated false. Every call marks the view for redraw, even when the state
// is already `on`, and the new look appears at the next draw.
void Switch::setOnAnimated(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::tappedAt(Point, const Event* event) {
    // The state flips before the action is sent, so targets that read isOn() see the new value.
    setOnAnimated(!on_, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged, event);
}

void Switch::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect b = bounds();
    ctx->setFillColor(on_ ? Color::colorWithRedGreenBlueAlpha(0.0, 0.5, 0.95, 1) : Color::colorWithWhiteAlpha(0.93, 1));
    ctx->setStrokeColor(Color::colorWithWhiteAlpha(0.6, 1));
    ctx->addRoundedRect(b.inset(0.5, 0.5), 6);
    ctx->drawPath(PathDrawingMode::FillStroke);
    // Worked example: with bounds 94 wide, the knob spans x 54 to 94 when on and x 0 to 40 when
    // off.
    Rect knob = on_ ? Rect(b.maxX() - 40, b.minY(), 40, b.size.height) : Rect(b.minX(), b.minY(), 40, b.size.height);
    ctx->setFillColor(Color::colorWithWhiteAlpha(0.98, 1));
    ctx->addRoundedRect(knob.inset(0.5, 0.5), 6);
    ctx->drawPath(PathDrawingMode::FillStroke);
    Font f = Font::boldSystemFontOfSize(15);
    // The caption takes the 54 points beside the knob. That is x 0 to 54 when on and x 40 to 94
    // when off.
    Rect text = on_ ? Rect(b.minX(), b.minY(), b.size.width - 40, b.size.height) : Rect(40, b.minY(), b.size.width - 40, b.size.height);
    ctx->setFillColor(on_ ? Color::whiteColor() : Color::grayColor());
    auto layout = layoutText(on_ ? "ON" : "OFF", f, text.size.width, 0, 1, LineBreakMode::Clip);
    // Centres the one-line layout vertically. For a 27-point height and a layout of height h, the
    // top is at 13.5 minus h/2.
    drawTextLayout(*ctx, layout, Rect(text.origin.x, text.midY() - layout.size.height / 2, text.size.width, layout.size.height), f,
                   TextAlignment::Center);
}

void Switch::describeAttributes(std::vector<std::string>& out) const { out.push_back(on_ ? "on" : "off"); }

}  // namespace platform
