// Where each view of a screen the `varnex` program prints sits in the window: the dump
// gives frames in their superview's coordinates, one indentation step of two blanks per
// level. (screenAfter in host_run.h cuts one screen out of the program's output.)
#pragma once

#include <string>
#include <vector>

struct PlacedView {
    std::string line;  // the dump's line, without its indentation
    double x = 0, y = 0, width = 0, height = 0;  // in window coordinates
    double bottom() const { return y + height; }
};

// Every view of a dump whose line starts with `className` followed by its frame.
std::vector<PlacedView> viewsOfClass(const std::string& screen, const std::string& className);
