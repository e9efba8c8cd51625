// Where the screens put the navigation bar when they hide and show it. They think of the
// bar's top as a distance from the top of the screen: 20 under the status bar, 0 when the
// status bar is hidden, minus the bar's height to hide it above the screen. The bar itself
// sits in its navigation controller's view, which starts below the status bar here, so
// these convert to the bar's own coordinates.
//
//   animateNavigationBarTop(*bar, -bar->frame().size.height, 0.5);   // hide
//   animateNavigationBarTop(*bar, shownNavigationBarTop(), 0.5);      // show again
//
// Width and height stay. Main thread only.
#pragma once

#include "platform/ui/navigation_bar.h"

// The bar's top, in screen coordinates.
double navigationBarTop(const platform::NavigationBar& bar);
void setNavigationBarTop(platform::NavigationBar& bar, double screenY);
// The same inside an animation block of `seconds`.
void animateNavigationBarTop(platform::NavigationBar& bar, double screenY, double seconds);
// Where a shown bar sits, at the top of its superview (the navigation controller's view),
// whether or not that view is on screen yet.
void placeNavigationBarAtTopOfItsView(platform::NavigationBar& bar);
