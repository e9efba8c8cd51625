// Helpers of the photo album tests: an application launched on a fresh device, on the
// manual clock, with one "album" tab ("Photos") whose feed, thumbnails and photos a
// loopback server serves, and the way to its grid and viewer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/concatenated.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/network_reachability.h"
#include "platform/ui/current_context.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/view_animation.h"
#include "src/app/launch/application_main.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/screens/photos/photo_detail_view_controller.h"
#include "src/app/screens/photos/photo_thumbnail_controller.h"
#include "src/http/url_download.h"
#include "tests/src/app/app_test.h"
#include "tests/support/net/loopback_http_server.h"

namespace photo_album_test {

using platform::Value;
using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;

// A picture of that size as PNG or JPEG bytes.
inline std::string pictureBytes(double width, double height, bool jpeg) {
    // Draws an empty picture of the given size in a fresh image context and takes the image out
    // before the context is closed. The encoded bytes come back as a string so a server response
    // can carry them as its body. JPEG is encoded at quality 0.9.
    platform::GraphicsBeginImageContext({width, height});
    auto image = platform::GraphicsGetImageFromCurrentImageContext();
    platform::GraphicsEndImageContext();
    auto data = jpeg ? platform::ImageJPEGRepresentation(*image, 0.9) : platform::ImagePNGRepresentation(*image);
    return platform::stringFromData(*data);
}

// One entry of the served album feed. The guid gives the entry's title ("Title " plus guid), its
// photo path /photos/<guid>.jpg and its thumbnail path /thumbs/<guid>.png. The summary goes into
// the media description exactly as given, without escaping.
struct AlbumItem {
    std::string guid;
    std::string summary = "";
};

class AlbumTest : public app_test::AppTest {
protected:
    // The bundle's small blank image is written before any launch. Every request without an answer
    // of its own falls back to answer(), so the feed, photos and thumbnails need no further
    // set-up.
    void SetUp() override {
        home.writeBundleFile("blank_image_small.png", pictureBytes(70, 70, false));
        server.setFallback([this](const HTTPServerRequest& request) { return answer(request); });
    }
    // The order matters. The application is terminated and dropped, stalled requests are released
    // and queued downloads cancelled, so the wait that follows can see the feed, download and
    // decoding queues drain within 30 seconds. Only then are orientation, network and recorded
    // animations reset for the next test.
    void TearDown() override {
        if (running.application) running.application->terminate();
        running = {};
        server.releaseStalls();
        URLDownload::downloadQueue().cancelAllOperations();
        EXPECT_TRUE(main.runUntil(
            [] {
                return FeedParser::feedQueue().operationCount() == 0 && URLDownload::downloadQueue().operationCount() == 0 &&
                       PhotoDetailViewController::imageDecodingQueue().operationCount() == 0;
            },
            30));
        if (platform::deviceOrientation() != platform::DeviceOrientation::Portrait)
            platform::setDeviceOrientation(platform::DeviceOrientation::Portrait);
        platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::WiFi);
        platform::testing::clearRecordedAnimations();
        AppTest::TearDown();
    }

    // The album feed the server answers from now on.
    void serveAlbum(const std::vector<AlbumItem>& items) {
        // Each item becomes an RSS item whose media content and thumbnail point at this server.
        // For example, items(2) gives guids p0 and p1, with URLs ending in /photos/p0.jpg and
        // /thumbs/p0.png.
        std::string body =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\">"
            "<channel><title>Photos</title><link>http://127.0.0.1/</link>\n";
        for (const auto& item : items)
            body += "<item><title>Title " + item.guid + "</title><guid>" + item.guid + "</guid><media:content url=\"" +
                    photoURL(item.guid) + "\" type=\"image/jpeg\"/><media:thumbnail url=\"" + thumbnailURL(item.guid) +
                    "\"/><media:description>" + item.summary + "</media:description></item>\n";
        body += "</channel></rss>\n";
        // answer() reads the feed and the answer maps on the server's side, so they are only
        // written under the same mutex.
        std::lock_guard lock(mutex);
        albumFeed = body;
    }
    // What the server answers for a path (photos default to 320 by 240 JPEG, thumbnails to
    // 75 by 75 PNG).
    void serve(const std::string& path, HTTPServerResponse response) {
        std::lock_guard lock(mutex);
        // A later call for the same path replaces the earlier response.
        answers[path] = std::move(response);
    }
    // The same, for the next request of that path only.
    void serveOnce(const std::string& path, HTTPServerResponse response) {
        std::lock_guard lock(mutex);
        // A one-time answer is consulted before a lasting one for the same path, as answer()
        // shows.
        onceAnswers[path] = std::move(response);
    }
    std::string photoURL(const std::string& guid) const { return server.url("/photos/" + guid + ".jpg"); }
    std::string thumbnailURL(const std::string& guid) const { return server.url("/thumbs/" + guid + ".png"); }

    // global.plist with the album tab, then the launch.
    void launch(Value configuration = Value::dictionary()) {
        // The ad type is always blanked, overriding any value the caller passed in the
        // configuration.
        configuration.set("ad_type", "");
        // There is exactly one module: type album, named Photos, with its feed at /album.xml on
        // this server. That is why navigation() can take tab 0.
        writeGlobal(Value::dictionary(
            {{"configuration", configuration},
             {"modules", Value(platform::Array{Value::dictionary({{"fields", Value::dictionary({{"name", "Photos"},
                                                                                                  {"type", "album"},
                                                                                                  {"url", server.url("/album.xml")}})}})})}}));
        home.relaunch();
        // Stored between the relaunch and the launch, so the application finds it in the defaults
        // when it starts.
        platform::UserDefaults::standardUserDefaults()->setObjectForKey(Value("1.0"), "version_preference");
        running = launchApplication(LaunchServices{});
        // One screen update lets the launched interface appear before a test inspects it.
        platform::updateScreen();
    }

    std::shared_ptr<platform::NavigationController> navigation() {
        // at(0) throws if the tab bar has no view controllers. The cast yields null if tab 0 is
        // not a navigation controller.
        return std::dynamic_pointer_cast<platform::NavigationController>(running.delegate->tabBarController()->viewControllers().at(0));
    }
    std::shared_ptr<PhotoThumbnailController> grid() {
        // The grid is the root of the album's stack, whatever has been pushed above it.
        return std::dynamic_pointer_cast<PhotoThumbnailController>(navigation()->viewControllers().front());
    }
    std::shared_ptr<PhotoDetailViewController> viewer() {
        // Null unless a viewer is on top of the stack, for instance after back().
        return std::dynamic_pointer_cast<PhotoDetailViewController>(navigation()->topViewController());
    }

    // No feed, download or decoding work left.
    bool idle(double seconds = 20) {
        // Runs the main loop until all three queues are empty or `seconds` have passed. The result
        // says whether they drained in time.
        bool done = main.runUntil(
            [] {
                return FeedParser::feedQueue().operationCount() == 0 && URLDownload::downloadQueue().operationCount() == 0 &&
                       PhotoDetailViewController::imageDecodingQueue().operationCount() == 0;
            },
            seconds);
        // Three zero-length passes, whose predicate never holds, let work that finished operations
        // posted to the main loop run before the caller checks the screen. This happens even when
        // the wait timed out.
        for (int i = 0; i < 3; ++i) main.runUntil([] { return false; }, 0);
        return done;
    }
    // Taps thumbnail `index` and lets the viewer appear.
    std::shared_ptr<PhotoDetailViewController> openViewer(std::size_t index) {
        // A tap is simulated by sending touch-up-inside to the thumbnail button. at() throws when
        // the grid has fewer buttons than `index` + 1.
        grid()->imageButtons().at(index)->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        platform::updateScreen();
        return viewer();
    }
    void back() {
        // The pop is animated, and the screen update lets it take effect before the next check.
        navigation()->popViewControllerAnimated(true);
        platform::updateScreen();
    }

    // Returns every received request path that starts with prefix, in the order the server
    // recorded them. rfind at position 0 is a prefix test, so "/thumbs/" matches "/thumbs/p0.png"
    // but not "/x/thumbs/p0.png".
    std::vector<std::string> pathsRequested(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& request : server.requests())
            if (request.path.rfind(prefix, 0) == 0) out.push_back(request.path);
        return out;
    }

    platform::testing::ManualClock clock;
    platform::RunLoop& main = platform::RunLoop::main();
    testsupport::LoopbackHTTPServer server;
    RunningApplication running;

private:
    // Precedence runs: a one-time answer (removed as it is used), then a lasting answer, then the
    // feed, then the default photo or thumbnail by path prefix, else 404. Example: after
    // serveOnce("/photos/p0.jpg", r), the first request for that path gets r and the second gets
    // the default 320 by 240 JPEG.
    HTTPServerResponse answer(const HTTPServerRequest& request) {
        std::lock_guard lock(mutex);
        if (auto it = onceAnswers.find(request.path); it != onceAnswers.end()) {
            HTTPServerResponse once = it->second;
            onceAnswers.erase(it);
            return once;
        }
        if (auto it = answers.find(request.path); it != answers.end()) return it->second;
        if (request.path == "/album.xml") return HTTPServerResponse::text(200, albumFeed, "application/rss+xml");
        if (request.path.rfind("/photos/", 0) == 0) return HTTPServerResponse::text(200, defaultPhoto, "image/jpeg");
        if (request.path.rfind("/thumbs/", 0) == 0) return HTTPServerResponse::text(200, defaultThumbnail, "image/png");
        return HTTPServerResponse::text(404, "<h1>Not Found</h1>", "text/html");
    }

    std::mutex mutex;
    std::string albumFeed;
    std::map<std::string, HTTPServerResponse> answers;
    std::map<std::string, HTTPServerResponse> onceAnswers;
    // Encoded once per fixture and served for every photo or thumbnail path without an answer of
    // its own.
    const std::string defaultPhoto = pictureBytes(320, 240, true);
    const std::string defaultThumbnail = pictureBytes(75, 75, false);
};

// Makes n items with guids p0 up to p(n-1) and empty summaries. An n of zero or less gives an
// empty album.
inline std::vector<AlbumItem> items(int n) {
    std::vector<AlbumItem> out;
    for (int i = 0; i < n; ++i) out.push_back({platform::concatenated("p", std::to_string(i))});
    return out;
}

}  // namespace photo_album_test
