// Reading the screens the `varnex` program prints: the dump under a heading, and where
// each view of a dump sits in the window (the dump gives frames in their superview's
// coordinates, one indentation step of two blanks per level).
#pragma once

#include <string>
#include <vector>

// The lines of the screen printed under a heading ("== launch ==").
std::string screenAfter(const std::string& out, const std::string& heading);

struct PlacedView {
    std::string line;  // the dump's line, without its indentation
    double x = 0, y = 0, width = 0, height = 0;  // in window coordinates
    double bottom() const { return y + height; }
};

// Every view of a dump whose line starts with `className` followed by its frame.
std::vector<PlacedView> viewsOfClass(const std::string& screen, const std::string& className);
