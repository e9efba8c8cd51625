// The configured header picture behind a navigation bar: an image view with a tag, kept
// as the bar's backmost subview so the bar's title and buttons stay on top. Every screen
// uses the tag 1234 (kHeaderImageViewTag) for it.
//
//   setBackgroundImageWithTag(*nav->navigationBar(), header, kHeaderImageViewTag);
//   resetBackground(*bar, kHeaderImageViewTag);   // after adding a bar button
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/image.h"
#include "platform/ui/navigation_bar.h"

inline constexpr int kHeaderImageViewTag = 1234;

// Nothing when the image is null or the bar already has a subview tagged 1234. Otherwise
// an image view of the image, (0, 0, 320, bar height), flexible height, with the tag,
// becomes the bar's backmost subview, and the bar is made opaque (not translucent).
void setBackgroundImageWithTag(platform::NavigationBar& bar, const std::shared_ptr<platform::Image>& image, int tag);
// Removes the bar's subview with that tag, if any.
void removeBackgroundWithTag(platform::NavigationBar& bar, int tag);
// Sends the bar's subview with that tag to the back.
void resetBackground(platform::NavigationBar& bar, int tag);
