/*
 * Reads a printed screen line by line, taking each line's depth from its two-blank indentation and
 * its frame from the four numbers after the first " (". It adds the enclosing lines' origins to
 * place each view in window coordinates. Lines without such a frame are skipped and never become
 * ancestors.
 */
#include "tests/host/screen_dump.h"

#include <cstdio>
#include <sstream>

std::vector<PlacedView> viewsOfClass(const std::string& screen, const std::string& className) {
    struct Origin {
        std::size_t depth;
        double x, y;
    };
    std::vector<Origin> ancestors;  // the origins of the views enclosing the current line
    std::vector<PlacedView> found;
    std::istringstream lines(screen);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        std::size_t depth = indent / 2;
        std::string text = line.substr(indent);
        auto open = text.find(" (");
        double x, y, w, h;
        if (open == std::string::npos || std::sscanf(text.c_str() + open, " (%lf, %lf, %lf, %lf)", &x, &y, &w, &h) != 4) continue;
        while (!ancestors.empty() && ancestors.back().depth >= depth) ancestors.pop_back();
        // Ancestors at this depth or deeper have just been dropped, so the last one left encloses
        // this line: a view at (10, 5) inside one placed at (0, 20) lands at (10, 25).
        double originX = ancestors.empty() ? 0 : ancestors.back().x;
        double originY = ancestors.empty() ? 0 : ancestors.back().y;
        PlacedView placed{text, originX + x, originY + y, w, h};
        ancestors.push_back({depth, placed.x, placed.y});
        if (text.compare(0, open, className) == 0) found.push_back(placed);
    }
    return found;
}
