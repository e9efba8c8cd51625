// Bundle downloads against a loopback peer: both roads stop at the size cap.
#include "src/ads/medialets/ads/medialets_bundle_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/foundation/file_system.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "src/ads/medialets/ads/medialets_zip.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/net/loopback_http_server.h"

using testsupport::HTTPServerResponse;

namespace {

// The files downloads write ("MMBundle<unique>-<name>") still in the temporary folder.
std::size_t bundleFiles() {
    // A file left behind by a failed or stopped download shows up here, and the tests expect 0.
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::Sandbox::temporaryDirectory()))
        if (entry.path().filename().string().starts_with("MMBundle")) ++count;
    return count;
}

}  // namespace

class MedialetsBundleDownloadTest : public MedialetsTest {
protected:
    MedialetsBundleDownloadTest() {
        // Sets the cap to 4096 bytes. /fits.zip is exactly at the cap and must be kept.
        // /announced.zip is one byte over, with its length given up front.
        platform::Settings::setHostValue(kMedialetsZipMaxBytesSetting.name, "4096");
        server.route("/fits.zip", HTTPServerResponse::text(200, std::string(4096, 'z')));
        server.route("/announced.zip", HTTPServerResponse::text(200, std::string(4097, 'z')));
        // Sent without a length: the peer would go on for ever, but stalls once past the cap.
        for (auto framing : {HTTPServerResponse::Framing::Chunked, HTTPServerResponse::Framing::CloseDelimited}) {
            // A 1 MiB body sent in 1024-byte pieces that stalls after 64 KiB. A download that did
            // not stop at the cap would then wait instead of finishing, while the cap is passed
            // after the fifth piece.
            auto endless = HTTPServerResponse::text(200, std::string(1 << 20, 'z'));
            endless.framing = framing;
            endless.chunkSize = 1024;
            endless.stallAfter = 64 * 1024;
            server.route(framing == HTTPServerResponse::Framing::Chunked ? "/endless-chunked.zip" : "/endless.zip",
                         endless);
        }
    }

    testsupport::LoopbackHTTPServer server;
    // All three ways of going past the cap: an announced length, chunked framing, and a body ended
    // by closing the connection.
    const char* const oversized[3] = {"/announced.zip", "/endless-chunked.zip", "/endless.zip"};
};

TEST_F(MedialetsBundleDownloadTest, ABodyPastTheCapFailsLikeALostConnectionAndLeavesNoFile) {
    for (const char* path : oversized) {
        SCOPED_TRACE(path);
        std::optional<long> failure;
        bool finished = false;
        auto download = MedialetsBundleDownload::start(
            server.url(path), [&](const std::string&) { finished = true; },
            [&](const platform::Error* error) { failure = error ? error->code : 0; });
        // The returned handle is dropped at once, and the callbacks are still awaited below.
        download.reset();
        ASSERT_TRUE(platform::RunLoop::current().runUntil([&] { return failure || finished; }, 10));
        EXPECT_FALSE(finished);
        // Every oversized path must fail with this same code, whether or not its length was
        // announced.
        EXPECT_EQ(failure, -1005);
        // One pass of the loop lets any pending removal run before the files are counted.
        platform::RunLoop::current().runFor(0);
        EXPECT_EQ(bundleFiles(), 0u);
    }

    std::string fits;
    auto download = MedialetsBundleDownload::start(
        server.url("/fits.zip"), [&](const std::string& file) { fits = *platform::readFileString(file); }, nullptr);
    ASSERT_TRUE(platform::RunLoop::current().runUntil([&] { return !fits.empty(); }, 10));
    // A body of exactly 4096 bytes is kept whole: the cap is inclusive.
    EXPECT_EQ(fits.size(), 4096u);
}

TEST_F(MedialetsBundleDownloadTest, TheSynchronousRoadStopsAtTheCapToo) {
    for (const char* path : oversized) {
        SCOPED_TRACE(path);
        // A refused fetch returns an empty path and leaves no partial file.
        EXPECT_EQ(MedialetsBundleDownload::fetchSynchronously(server.url(path)), "");
        EXPECT_EQ(bundleFiles(), 0u);
    }
    std::string file = MedialetsBundleDownload::fetchSynchronously(server.url("/fits.zip"));
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(platform::readFileString(file)->size(), 4096u);
    // The file belongs to the caller, which removes it.
    platform::removeItem(file);
}
