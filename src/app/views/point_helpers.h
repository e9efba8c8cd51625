// Point arithmetic for touch tracking: the difference of two points, the length of a
// vector and the distance between two points (the touch-watching window compares finger
// distances with these).
//
// Pure functions; any thread.
#pragma once

#include <cmath>

#include "platform/ui/geometry.h"

// a - b, per coordinate.
inline platform::Point CGPointSub(platform::Point a, platform::Point b) { return {a.x - b.x, a.y - b.y}; }

inline double CGPointLen(platform::Point p) { return std::sqrt(p.x * p.x + p.y * p.y); }

inline double CGPointDist(platform::Point a, platform::Point b) { return CGPointLen(CGPointSub(a, b)); }
