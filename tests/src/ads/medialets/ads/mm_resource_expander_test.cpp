/*
 * Checks that the expander's built-in table holds exactly the twenty-one listed names, that each
 * entry's bytes carry the signature of its file type and decode to an image of nonzero width, that
 * repeated lookups return the same stored data, and that an unknown name yields nothing.
 */
#include "src/ads/medialets/ads/mm_resource_expander.h"

#include <gtest/gtest.h>

#include "platform/ui/image.h"

TEST(MMResourceExpanderTest, EveryBuiltInImageDecodesToAPictureOfItsKind) {
    const char* names[] = {"back.png", "back_iPad.png", "back_disabled.png", "back_disabled_iPad.png",
                           "forward.png", "forward_iPad.png", "forward_disabled.png", "forward_disabled_iPad.png",
                           "close.png", "close_iPad.png", "toolbar_slice.png", "toolbar_slice_iPad.png",
                           "closebtn.png", "More.png", "Skip.png", "AdsByMedialetsOverlay.png", "bg_a.jpg",
                           "bg_b.jpg", "bg_c.jpg", "ml_logo_a.png", "ml_logo_b.png"};
    MMResourceExpander images;
    // Comparing counts catches an entry added to the expander without one here, since the loop
    // only probes the listed names.
    EXPECT_EQ(images.resourceStrings().size(), std::size(names));
    for (const std::string name : names) {
        auto data = images.dataForKey(name);
        ASSERT_TRUE(data) << name;
        // The file's own signature: PNG, or a JPEG's start-of-image marker.
        const bool png = data->size() > 8 && (*data)[0] == 0x89 && (*data)[1] == 'P';
        const bool jpeg = data->size() > 3 && (*data)[0] == 0xFF && (*data)[1] == 0xD8;
        // The signature must match the extension, so a .png name holding JPEG bytes fails even
        // though both would decode.
        EXPECT_TRUE(name.ends_with(".png") ? png : jpeg) << name;
        auto image = platform::Image::imageWithData(*data);
        ASSERT_TRUE(image) << name;
        EXPECT_GT(image->size().width, 0) << name;
        EXPECT_EQ(images.dataForKey(name), data) << name;  // kept, the same bytes
    }
    EXPECT_FALSE(images.dataForKey("missing.png"));
    EXPECT_EQ(platform::Image::imageWithData(*images.dataForKey("closebtn.png"))->size(), (platform::Size{30, 30}));
}
