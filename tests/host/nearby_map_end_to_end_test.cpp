// The Nearby map keeps the reader's pin and the story's pin on the map.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/host/host_run.h"

namespace {

struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
};

// The frames of the screen's lines of `kind` ("PinAnnotationView"), in order.
std::vector<Frame> framesOf(const std::string& screen, const std::string& kind) {
    std::vector<Frame> frames;
    std::istringstream lines(screen);
    std::string line;
    while (std::getline(lines, line)) {
        auto at = line.find(kind + " (");
        Frame f;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at + kind.size(), " (%lf, %lf, %lf, %lf)", &f.x, &f.y, &f.width, &f.height) == 4)
            frames.push_back(f);
    }
    return frames;
}

TEST(HostNearbyMap, TheReaderAndAStoryOnOneLatitudeAreBothPinnedInsideTheMap) {
    ScratchFolder home;
    // The first nearby story is at 52.52, 13.405.
    HostRun run = runHost({"--home", home.path(), "--location", "52.52,13.40", "--script", "-"}, "tab Nearby\ntap 0\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string map = screenAfter(run.out, "tap 0");
    auto maps = framesOf(map, "MapView");
    auto pins = framesOf(map, "PinAnnotationView");
    ASSERT_EQ(maps.size(), 1u) << map;
    ASSERT_EQ(pins.size(), 2u) << map;
    for (const Frame& pin : pins) {
        // The pin's point (its bottom centre) on the map, and the whole pin within its height.
        double x = pin.x + pin.width / 2;
        EXPECT_TRUE(x >= 0 && x <= maps[0].width) << map;
        EXPECT_TRUE(pin.y >= 0 && pin.y + pin.height <= maps[0].height) << map;
    }
}

// The story page leaves the bar translucent; the map it came from comes back below the
// bar, its pins where they were.
TEST(HostNearbyMap, TheMapComesBackBelowTheBarFromAStoryOpenedOnIt) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--location", "52.52,13.40", "--script", "-"},
                          "tab Nearby\ntap 0\ncallout\nback\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string before = screenAfter(run.out, "tap 0");
    std::string after = screenAfter(run.out, "back");
    EXPECT_NE(after.find("      View (0, 44, 320, 416)\n        View (0, 0, 320, 416)\n          MapView (0, 0, 320, 416)"),
              std::string::npos)
        << after;
    auto pinsBefore = framesOf(before, "PinAnnotationView");
    auto pinsAfter = framesOf(after, "PinAnnotationView");
    ASSERT_EQ(pinsAfter.size(), 2u) << after;
    ASSERT_EQ(pinsBefore.size(), 2u) << before;
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(pinsAfter[i].y, pinsBefore[i].y) << after;
}

}  // namespace
