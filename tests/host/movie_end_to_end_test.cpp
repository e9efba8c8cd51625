// The Tech Blog's video row: the movie plays over the whole screen and gives it back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "tests/host/host_run.h"

namespace {

constexpr const char* kMovie = "MoviePlayerView (0, 0, 320, 460) url=\"http://127.0.0.1:28470/video/hands-on.m4v\"";
constexpr const char* kTabBar = "TabBar (0, 411, 320, 49) items=[\"Top Stories\", \"World News\", \"Tech Blog\"*, \"Photos\", \"More\"]";
constexpr const char* kVideoRow = "text=\"Hands on with a phone that reads the news to you\"";

// The list with its tab bar, and no movie over them.
void expectTheListBack(const std::string& screen) {
    EXPECT_FALSE(has(screen, "MoviePlayerView")) << screen;
    EXPECT_TRUE(has(screen, kTabBar)) << screen;
    EXPECT_TRUE(has(screen, kVideoRow)) << screen;
}

TEST(HostMovie, TheVideoRowReturnsToTheListWhenTheMovieEnds) {
    ScratchFolder home;
    // The host ends every movie at once.
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, "tab Tech Blog\ntap 0\ntab Photos\ntab Tech Blog\n");
    ASSERT_EQ(run.status, 0) << run.err;
    expectTheListBack(screenAfter(run.out, "tap 0"));
    expectTheListBack(screenAfter(run.out, "tab Tech Blog", 2));
}

// While it plays the movie covers the screen like any modal view: the tab bar and the list
// beneath are out of reach until it ends or Done.
TEST(HostMovie, APlayingMovieCoversTheScreenUntilDone) {
    ScratchFolder home;
    setenv("VARNEX_MOVIE_PLAYBACK_SECONDS", "100", 1);
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tab Tech Blog\ntap 0\ntab World News\ntap 1\npress Done\ntap 1\n");
    unsetenv("VARNEX_MOVIE_PLAYBACK_SECONDS");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(has(run.err, "varnex: tab World News: the tab bar is under MoviePlayerView\n")) << run.err;
    EXPECT_TRUE(has(run.err, "varnex: tap 1: the table is under MoviePlayerView\n")) << run.err;
    for (const char* step : {"tab World News", "tap 1"}) {
        std::string still = screenAfter(run.out, step);
        EXPECT_TRUE(has(still, std::string(kMovie) + " state=playing")) << step << "\n" << still;
        EXPECT_TRUE(has(still, kTabBar)) << step << "\n" << still;
    }
    expectTheListBack(screenAfter(run.out, "press Done"));
    // Done, the list takes taps again.
    EXPECT_TRUE(has(screenAfter(run.out, "tap 1", 2), "back=\"Back\"")) << screenAfter(run.out, "tap 1", 2);
}

TEST(HostMovie, TheVideoRowReturnsToTheListAfterDone) {
    ScratchFolder home;
    setenv("VARNEX_MOVIE_PLAYBACK_SECONDS", "3600", 1);
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, "tab Tech Blog\ntap 0\npress Done\n");
    unsetenv("VARNEX_MOVIE_PLAYBACK_SECONDS");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string playing = screenAfter(run.out, "tap 0");
    EXPECT_TRUE(has(playing, std::string(kMovie) + " state=playing")) << playing;
    expectTheListBack(screenAfter(run.out, "press Done"));
}

}  // namespace
