/*
 * Converts between a screen y and the bar's frame y by adding or subtracting the y of its
 * superview's top. That top is found by converting the superview's origin with a null target view.
 * A bar with no superview gets an offset of 0, so its screen y and frame y are the same.
 */
#include "src/app/views/navigation_bar_position.h"

namespace {
// The screen y of the bar's superview's top.
double superviewTop(const platform::NavigationBar& bar) {
    auto superview = bar.superview();
    return superview ? superview->convertPointToView({0, 0}, nullptr).y : 0.0;
}
}  // namespace

double navigationBarTop(const platform::NavigationBar& bar) { return bar.frame().origin.y + superviewTop(bar); }

void setNavigationBarTop(platform::NavigationBar& bar, double screenY) {
    platform::Rect frame = bar.frame();
    // If the superview's top is at 20, a screen y of 0 becomes a frame y of −20.
    frame.origin.y = screenY - superviewTop(bar);
    bar.setFrame(frame);
}

void animateNavigationBarTop(platform::NavigationBar& bar, double screenY, double seconds) {
    // The frame change made between begin and commit is what gets animated.
    platform::View::beginAnimationsContext("", nullptr);
    platform::View::setAnimationDuration(seconds);
    setNavigationBarTop(bar, screenY);
    platform::View::commitAnimations();
}

void placeNavigationBarAtTopOfItsView(platform::NavigationBar& bar) {
    platform::Rect frame = bar.frame();
    frame.origin.y = 0;
    bar.setFrame(frame);
}
