// The example bundle's "Photos" album through the `varnex` program: a thumbnail tapped
// opens the viewer on its photo and caption, swipes page it, and the photos stay on the
// device.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/file_system.h"
#include "tests/host/host_run.h"

namespace {

TEST(HostPhotoAlbum, TapOpensTheViewerAndSwipesPageIt) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tab Photos\ntap 2\nswipe left\nswipe left\nswipe right\ntap 9\n");
    // A failed step does not stop the script: the swipe right after it still prints a screen, and
    // the run ends with status 1.
    EXPECT_EQ(run.status, 1) << "the second swipe left and the last tap cannot be done\n" << run.err;

    std::string grid = screenAfter(run.out, "tab Photos");
    EXPECT_TRUE(has(grid, "Button (164, 8, 70, 70) image=<Image 75x75> tag=2")) << grid;
    std::string opened = screenAfter(run.out, "tap 2");
    // Pages are 330 wide, so the photo tagged 2 opens at 2 × 330 = 660, and one swipe left reaches
    // 990.
    EXPECT_TRUE(has(opened, "offset={660, 0}")) << opened;
    EXPECT_TRUE(has(opened, "image=320x240")) << opened;
    EXPECT_TRUE(has(opened, "text=\"Park opening\"")) << opened;
    EXPECT_TRUE(has(opened, "text=\"Children testing the new playground.\"")) << opened;
    EXPECT_TRUE(has(screenAfter(run.out, "swipe left"), "offset={990, 0}")) << run.out;
    // With four photos, 990 is the last page, so the second swipe left has nowhere to go.
    EXPECT_NE(run.err.find("varnex: swipe left: there is no page that way"), std::string::npos) << run.err;
    EXPECT_TRUE(has(screenAfter(run.out, "swipe right"), "offset={660, 0}")) << run.out;
    EXPECT_NE(run.err.find("varnex: tap 9: there is no table on the screen, nor an item with that index"), std::string::npos)
        << run.err;

    // The album's photos are archived under the home folder's Documents, one entry each.
    auto stored = platform::contentsOfDirectory(home.file("Documents/archived_objects"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 4u) << "every photo of the album";
}

}  // namespace
