// Gradient: colours at locations 0..1, drawn by GraphicsContext's linear and radial
// gradient operations. A plain value; any thread.
//
//   auto g = platform::Gradient::create({Color::whiteColor(), Color::grayColor()}, {0, 1});
//   ctx->drawLinearGradient(g, {0, 0}, {0, 44}, 0);
#pragma once

#include <vector>

#include "platform/ui/color.h"

namespace platform {

// Options of the gradient drawing operations (bits).
inline constexpr unsigned kGradientDrawsBeforeStartLocation = 1;
inline constexpr unsigned kGradientDrawsAfterEndLocation = 2;

struct Gradient {
    std::vector<Color> colors;
    std::vector<double> locations;  // same count as colors; empty: spread evenly

    static Gradient create(std::vector<Color> colors, std::vector<double> locations = {}) {
        return Gradient{std::move(colors), std::move(locations)};
    }
};

}  // namespace platform
