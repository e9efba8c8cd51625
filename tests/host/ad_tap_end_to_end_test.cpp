// `tap ad` on a banner that is a web page (the example's own ad, the Google networks' and
// Millennial's): the finger lands on the page's link, as the host lays out no page, and the
// ad's landing page opens.
#include <gtest/gtest.h>

#include "tests/host/host_run.h"

namespace {

TEST(HostTapAd, APageBannerOpensItsLandingPage) {
    struct Case {
        const char* adType;  // null: the example's own ad type
        const char* landing;
    };
    const Case cases[] = {
        {nullptr, "WebView (0, 0, 320, 416) url=\"http://127.0.0.1:28470/subscribe.html\""},  // the bundle's own
        {"dart", "url=\"http://127.0.0.1:28470/google_landing.html\""},
        {"google_adsense", "url=\"http://127.0.0.1:28470/google_landing.html\""},
        {"millennial", "url=\"http://127.0.0.1:28470/millennial_landing.html\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adType ? c.adType : "custom");
        ScratchFolder home;
        std::vector<std::string> args{"--home", home.path(), "--script", "-"};
        if (c.adType) args.insert(args.end(), {"--ad-type", c.adType});
        // The Millennial strip shows once its crossfade is over.
        HostRun run = runHost(args, "wait 2.5\ntap ad\n");
        ASSERT_EQ(run.status, 0) << run.err;
        std::string landing = screenAfter(run.out, "tap ad");
        EXPECT_NE(landing.find(c.landing), std::string::npos) << landing;
    }
}

}  // namespace
