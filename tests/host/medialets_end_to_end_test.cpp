// The `varnex` program on the example bundle run with the Medialets ad network. The
// application never fetches Medialets ads, so the test seeds a fresh home with one image ad
// (its folder and its row, written through the library) before the run; the strip at the
// bottom of the feed list then shows it.
#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/image.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "tests/host/host_run.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One 300 by 75 image ad of the strip's slot type (2), shown by the image controller.
void seedImageAd(const std::string& home) {
    ASSERT_TRUE(platform::Sandbox::configure({VARNEX_EXAMPLE_BUNDLE_DIR, home, ""}));
    {
        using platform::Value;
        auto ad = MMCachedAd::initWithDictionary(Value::dictionary({{"adID", "host-image-ad"},
                                                                    {"adSlotType", 2},
                                                                    {"width", 300},
                                                                    {"height", 75},
                                                                    {"mainFile", "banner.png"},
                                                                    {"endDate", 4000000000.0}}));
        ASSERT_TRUE(MMCachedAdDatabase::sharedInstance()->updateOrInsertCachedAd(*ad));
        const std::string folder = MedialetsAdServer::cachedAdsFolderPath() + "/host-image-ad";
        ASSERT_TRUE(platform::createDirectory(folder));
        auto png = platform::ImagePNGRepresentation(*platform::Image::imageWithCGImage(platform::Bitmap::create(300, 75)));
        ASSERT_TRUE(png);
        ASSERT_TRUE(platform::writeFileAtomically(folder + "/banner.png",
                                                  std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
    }
    platform::Singletons::dropAll();
    platform::Sandbox::reset();
}

TEST(HostMedialets, TheStripShowsTheImageAdSeededInTheHome) {
    ScratchFolder home;
    seedImageAd(home.path());
    HostRun run = runHost({"--home", home.path(), "--ad-type", "medialets"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string list = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(list, "        View (0, 318, 320, 49)\n          MedialetsAdView (0, 0, 320, 50)\n"
                          "            MMClippedImageView (0, 0, 320, 50) image=300x75\n"))
        << list;
    EXPECT_FALSE(has(list, "CustomAdView")) << list;
}

}  // namespace
