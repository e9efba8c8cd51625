// The whole example bundle walked through the `varnex` program on a fresh home, every
// module type in turn: a feed tab with its ad strip, an entry page and back, the album's
// grid and viewer, the geo tab with its map, a tip posted and an e-mail sent; then the
// home holds what the run left behind (the install ping's flag, the stored photos). The
// walk runs on a copy of the bundle whose mail settings point at the test's SMTP server.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/strings.h"
#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"
#include "tests/support/net/smtp_peer.h"

namespace {

TEST(HostExampleWalk, EveryModuleTypeOnAFreshHome) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle"), home = scratch.file("home");
    ASSERT_NE(copyExampleBundle(bundle), 0);
    // The "Contact" tab's relay: a real SMTP server that knows the bundle's login.
    testsupport::SMTPPeer smtp({.login = "newsdesk", .password = "example-smtp-password"});
    ASSERT_GT(smtp.port(), 0) << smtp.startError();
    const std::string configuration = bundle + "/global.plist";
    auto plist = platform::readFileString(configuration);
    const std::string mailPort = "<integer>" + std::to_string(exampleMailPortOf(bundle)) + "</integer>";
    ASSERT_TRUE(plist && has(*plist, mailPort));
    ASSERT_TRUE(platform::writeFileAtomically(
        configuration, platform::replaceOccurrences(*plist, mailPort, "<integer>" + std::to_string(smtp.port()) + "</integer>")));

    HostRun run = runHost({"--bundle", bundle, "--home", home, "--location", "52.5163,13.3777", "--script", "-"},
                          "tap 0\n"
                          "back\n"
                          "tab Photos\n"
                          "tap 1\n"
                          "swipe left\n"
                          "back\n"
                          "tab Nearby\n"
                          "tap 0\n"
                          "back\n"
                          "tab Send a Tip\n"
                          "type The bridge is closed\n"
                          "press Submit\n"
                          "press OK\n"
                          "tab Contact\n"
                          "type Flooding on the ring road\n"
                          "press Submit\n"
                          "press OK\n");
    ASSERT_EQ(run.status, 0) << run.err;

    // A feed tab with its ad strip, and one of its entries.
    std::string launch = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(launch, "text=\"City council approves the new riverside park\"")) << launch;
    EXPECT_TRUE(has(launch, "CustomAdView (0, 0, 320, 50)")) << launch;
    EXPECT_TRUE(has(screenAfter(run.out, "tap 0"), "WebView (")) << run.out;
    EXPECT_TRUE(has(screenAfter(run.out, "back"), "rows=3")) << run.out;  // the first "back"

    // The album: its grid, then the viewer on the second photo and the next one.
    EXPECT_TRUE(has(screenAfter(run.out, "tab Photos"), "Button (86, 8, 70, 70) image=<Image 75x75> tag=1")) << run.out;
    std::string viewer = screenAfter(run.out, "tap 1");
    EXPECT_TRUE(has(viewer, "text=\"Snow on the old town\"")) << viewer;
    EXPECT_TRUE(has(viewer, "image=320x240")) << viewer;
    EXPECT_TRUE(has(screenAfter(run.out, "swipe left"), "offset={660, 0}")) << run.out;

    // The geo tab: its list around the device's position, then a story on the map.
    std::string nearby = screenAfter(run.out, "tab Nearby");
    EXPECT_TRUE(has(nearby, "text=\"Market hall reopens after renovation\"")) << nearby;
    std::string map = screenAfter(run.out, "tap 0", 2);
    EXPECT_TRUE(has(map, "MapView (")) << map;
    EXPECT_TRUE(has(map, "pin=purple drop title=\"Market hall reopens after renovation\"")) << map;
    EXPECT_TRUE(has(screenAfter(run.out, "back", 3), "text=\"Market hall reopens after renovation\"")) << run.out;

    // The message tabs: a tip posted to the feed server, then an e-mail through the relay,
    // each ending in the success alert that OK dismisses.
    for (int sent : {1, 2}) {
        std::string submitted = screenAfter(run.out, "press Submit", sent);
        EXPECT_TRUE(has(submitted, "message was successfully sent")) << submitted;
        EXPECT_FALSE(has(screenAfter(run.out, "press OK", sent), "message was successfully sent")) << run.out;
    }
    auto mail = smtp.waitForMessage(1);
    ASSERT_TRUE(mail) << "the relay got no e-mail";
    EXPECT_EQ(smtp.messageCount(), 1);
    EXPECT_EQ(mail->login, "newsdesk");
    EXPECT_EQ(mail->mailFrom, "newsdesk");
    EXPECT_EQ(mail->recipients, std::vector<std::string>{"newsdesk@example.com"});
    std::string data = platform::replaceOccurrences(mail->data, "\r\n", "\n");
    EXPECT_TRUE(has(data, "\nSubject:Corvalo Message\n")) << data;
    EXPECT_TRUE(has(data, "\n\nFlooding on the ring road\nDevice ID:")) << data;
    EXPECT_TRUE(has(data, "\nApplication Name:Varnex Daily\nApplication ID: 1001\nlat: 52.516300 \nlng: 13.377700 \n"))
        << data;

    // What the run left on the device.
    auto prefs = platform::contentsOfDirectory(home + "/Library/Preferences");
    ASSERT_TRUE(prefs && prefs->size() == 1);
    auto defaults = platform::readPropertyListFile(home + "/Library/Preferences/" + prefs->front());
    ASSERT_TRUE(defaults);
    EXPECT_EQ((*defaults)["has_successfully_sent_app_download_message"].stringValue(), "OK") << "the install ping's reply";
    auto photos = platform::contentsOfDirectory(home + "/Documents/archived_objects");
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->size(), 4u) << "every photo of the album stored";
}

}  // namespace
