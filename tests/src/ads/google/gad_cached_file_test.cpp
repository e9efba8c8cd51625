/*
 * Tests GADCachedFile against a loopback HTTP server. Each file maps a URL to a path under the
 * caches folder, and validate() fetches or revalidates it on the main run loop. The outcome
 * reaches a delegate as an end, a failure with or without an error, or a question about a
 * redirect. FileRecorder is that delegate and counts outcomes, so each test starts a fetch, runs
 * the loop until the expected count arrives, then checks the file, the delegate's records and the
 * requests the server saw.
 */
#include "src/ads/google/gad_cached_file.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/date_format.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "tests/src/ads/google/google_test.h"
#include "tests/support/net/oversized_replies.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using testsupport::HTTPServerResponse;

// Keeps every callback. A failure with a null error is kept as an empty optional, so tests can
// tell the two kinds of failure apart.
class FileRecorder : public GADCachedFileDelegate {
public:
    int ends = 0;
    std::vector<std::optional<platform::Error>> failures;
    std::vector<std::string> redirects;
    std::optional<platform::Error> refuseRedirects;
    std::shared_ptr<GADCachedFile> releaseOnEnd;  // let go in the callback
    std::optional<platform::Date> fileTimeAtEnd;

    void cachedFileDownloadDidEnd(GADCachedFile& file) override {
        ++ends;
        // Read inside the callback rather than after it, so it shows the file as it stood when
        // success was reported.
        fileTimeAtEnd = platform::modificationDate(file.filePath());
        // Resetting here may free the file in the middle of its own end report.
        releaseOnEnd.reset();
    }
    void cachedFileDownloadDidFail(GADCachedFile&, const platform::Error* error) override {
        failures.push_back(error ? std::optional(*error) : std::nullopt);
    }
    // Returning an error refuses the redirect and an empty optional lets it go ahead; each offered
    // target is recorded either way.
    std::optional<platform::Error> cachedFileShouldRedirectToURL(GADCachedFile&, const platform::URL& url) override {
        redirects.push_back(url.absoluteString());
        return refuseRedirects;
    }
    int outcomes() const { return ends + int(failures.size()); }
};

class GADCachedFileTest : public GoogleAdTest {
protected:
    std::shared_ptr<GADCachedFile> file(const std::string& path) {
        return GADCachedFile::initWithDelegateURL(recorder, *platform::URL::URLWithString(server.url(path)));
    }
    // Spins the main run loop until n outcomes have arrived or 10 seconds pass, so the assertions
    // that follow catch a fetch that never ended.
    void waitForOutcomes(int n) {
        platform::RunLoop::main().runUntil([&] { return recorder->outcomes() >= n; }, 10);
    }

    testsupport::LoopbackHTTPServer server;
    std::shared_ptr<FileRecorder> recorder = std::make_shared<FileRecorder>();
    static constexpr const char* kLastModified = "Sun, 06 Nov 1994 08:49:37 GMT";
    // The Last-Modified header as a count of seconds, which the cached file's modification time
    // must match.
    static constexpr double kLastModifiedSeconds = 784111777;
};

TEST_F(GADCachedFileTest, TheFirstFetchWritesTheFileWithTheServersTimeAndTheNextOneRevalidates) {
    server.route("/script.js", [](const testsupport::HTTPServerRequest& request) {
        if (request.header("If-Modified-Since")) return HTTPServerResponse::text(304, "");
        return HTTPServerResponse::text(200, "var a = 1;").header("Last-Modified", kLastModified);
    });
    auto script = file("/script.js");
    EXPECT_EQ(script->filePath().rfind(platform::joinPath(platform::Sandbox::cachesDirectory(), "127.0.0.1") + "/", 0), 0u);
    script->validate();
    waitForOutcomes(1);
    ASSERT_EQ(recorder->ends, 1);
    EXPECT_EQ(script->content(), "var a = 1;");
    EXPECT_EQ(script->httpStatusCode(), 200);
    // The time is on the file before success is reported.
    ASSERT_TRUE(recorder->fileTimeAtEnd);
    EXPECT_EQ(recorder->fileTimeAtEnd->seconds, kLastModifiedSeconds);

    script->validate();
    waitForOutcomes(2);
    EXPECT_EQ(recorder->ends, 2);
    // The second fetch sends the stored time back as If-Modified-Since, without the trailing GMT.
    // The server's 304 leaves the content and file time unchanged and still counts as an end.
    EXPECT_EQ(server.requests().back().header("If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37");
    EXPECT_EQ(script->content(), "var a = 1;");
    EXPECT_EQ(platform::modificationDate(script->filePath())->seconds, kLastModifiedSeconds);
}

TEST_F(GADCachedFileTest, TwoURLsOfOneHostShareAFolderButNotAFile) {
    auto a = file("/a.js");
    auto b = file("/b.js");
    EXPECT_NE(a->filePath(), b->filePath());
    // Both URLs have the same host, so they share a folder (the path up to its last slash), but
    // each URL gets its own file name.
    EXPECT_EQ(a->filePath().substr(0, a->filePath().rfind('/')), b->filePath().substr(0, b->filePath().rfind('/')));
}

TEST_F(GADCachedFileTest, OtherStatusesAndUnsafeHostsFailWithoutAnError) {
    auto missing = file("/missing.js");
    missing->validate();
    waitForOutcomes(1);
    ASSERT_EQ(recorder->failures.size(), 1u);
    // A 404 is a failure with no error object, and the status is kept on the file.
    EXPECT_FALSE(recorder->failures[0]);
    EXPECT_EQ(missing->httpStatusCode(), 404);
    EXPECT_FALSE(missing->hasContent());

    // A host with an underscore or an encoded dot gets an empty path, and validating it fails with
    // no error. An address the URL parser rejects is skipped.
    for (const char* address : {"http://a_b.example/x.js", "http://%2E%2E/x.js"}) {
        auto url = platform::URL::URLWithString(address);
        if (!url) continue;
        auto unsafe = GADCachedFile::initWithDelegateURL(recorder, *url);
        EXPECT_EQ(unsafe->filePath(), "") << address;
        unsafe->validate();
    }
    EXPECT_FALSE(recorder->failures.back());
}

TEST_F(GADCachedFileTest, ARedirectIsOfferedAndARefusalStopsTheFetch) {
    server.route("/moved", HTTPServerResponse::redirect(302, "/there"));
    server.route("/there", HTTPServerResponse::text(200, "there"));
    auto followed = file("/moved");
    followed->validate();
    waitForOutcomes(1);
    EXPECT_EQ(recorder->redirects, (std::vector<std::string>{server.url("/there")}));
    EXPECT_EQ(followed->content(), "there");

    // From here the delegate refuses redirects with error code 7, and that same error is the
    // failure reported. The new query string makes a new file, so earlier content can't answer.
    recorder->refuseRedirects = platform::Error::withDescription("test", 7, "no redirects");
    auto refused = file("/moved?again");
    refused->validate();
    waitForOutcomes(2);
    ASSERT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(recorder->failures[0]->code, 7);
    EXPECT_FALSE(refused->hasContent());
}

TEST_F(GADCachedFileTest, TheFirstUserAgentIsSentWithEveryLaterFetch) {
    server.route("/ua", HTTPServerResponse::text(200, "x"));
    // Only the first user agent is kept: the second call changes nothing, and both later fetches
    // send the first.
    GADCachedFile::updateUserAgent("First/1.0");
    GADCachedFile::updateUserAgent("Second/2.0");
    auto a = file("/ua");
    a->validate();
    waitForOutcomes(1);
    auto b = GADCachedFile::initWithDelegateURL(recorder, *platform::URL::URLWithString(server.url("/ua?b")));
    b->validate();
    waitForOutcomes(2);
    for (const auto& request : server.requests()) EXPECT_EQ(request.header("User-Agent"), "First/1.0");
    EXPECT_EQ(GADCachedFile::userAgent(), "First/1.0");
}

TEST_F(GADCachedFileTest, ASecondValidateWhileFetchingDoesNothingAndAReleasedFileReportsNothing) {
    server.route("/slow", [](const auto&) {
        // The reply stops after 100 of its 2000 bytes until releaseStalls is called. This keeps
        // the fetch open while the second validate and the release happen.
        auto r = HTTPServerResponse::text(200, std::string(2000, 'x'));
        r.stallAfter = 100;
        return r;
    });
    auto slow = file("/slow");
    slow->validate();
    slow->validate();
    EXPECT_TRUE(slow->isFetching());
    platform::RunLoop::main().runUntil([&] { return server.requestCount() >= 1; }, 10);
    // Freeing the file mid-fetch silences it: once the stall is released and the loop runs, no
    // outcome arrives. The server saw a single request, so the second validate started none.
    slow.reset();
    server.releaseStalls();
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(recorder->outcomes(), 0);
}

TEST_F(GADCachedFileTest, ADelegateMayReleaseTheFileWhileItReports) {
    server.route("/a.js", HTTPServerResponse::text(200, "a").header("Last-Modified", kLastModified));
    recorder->releaseOnEnd = file("/a.js");
    std::string path = recorder->releaseOnEnd->filePath();
    recorder->releaseOnEnd->validate();
    waitForOutcomes(1);
    EXPECT_EQ(recorder->ends, 1);
    // The file still ends up with the server's time even though the delegate freed the object
    // during its report.
    EXPECT_EQ(platform::modificationDate(path)->seconds, kLastModifiedSeconds);
}

TEST_F(GADCachedFileTest, AFailedWriteReportsItsErrorAndLeavesWhatWasThere) {
    server.route("/a.js", HTTPServerResponse::text(200, "new"));
    auto a = file("/a.js");
    // Something the write cannot replace stands where the file goes.
    ASSERT_TRUE(platform::createDirectory(platform::joinPath(a->filePath(), "kept"), nullptr));
    a->validate();
    waitForOutcomes(1);
    ASSERT_EQ(recorder->failures.size(), 1u);
    EXPECT_TRUE(recorder->failures[0]);
    // The failure carries an error, and the directory in the way survives with its contents.
    EXPECT_TRUE(platform::fileExists(platform::joinPath(a->filePath(), "kept")));
}

TEST_F(GADCachedFileTest, InvalidateDeletesTheFileAndCancelKeepsIt) {
    server.route("/a.js", HTTPServerResponse::text(200, "a"));
    auto a = file("/a.js");
    a->validate();
    waitForOutcomes(1);
    // A cancel after the fetch has ended keeps the file; invalidate then deletes it.
    a->cancel();
    EXPECT_TRUE(a->hasContent());
    a->invalidate();
    EXPECT_FALSE(a->hasContent());
    // The description holds the object's address, the URL and the file path.
    EXPECT_EQ(a->description(), platform::format("<GADCachedFile: %p> url: %@  file: %@", static_cast<const void*>(a.get()),
                                                 server.url("/a.js"), a->filePath()));
}

class GADCachedFileOverLimit : public GADCachedFileTest, public ::testing::WithParamInterface<OversizedReply> {};

TEST_P(GADCachedFileOverLimit, FailsAsALostConnectionAndKeepsTheOldFile) {
    // A shared counter makes the first request get the small reply and every later one get the
    // parameter's oversized reply.
    auto served = std::make_shared<std::atomic<int>>(0);
    server.route("/ad", [served, big = GetParam().response](const testsupport::HTTPServerRequest&) {
        return (*served)++ == 0 ? HTTPServerResponse::text(200, "old") : big;
    });
    auto ad = file("/ad");
    ad->validate();
    waitForOutcomes(1);
    ad->validate();
    waitForOutcomes(2);
    ASSERT_EQ(recorder->failures.size(), 1u);
    ASSERT_TRUE(recorder->failures[0]);
    // An oversized reply fails in the URL-loading error domain with the code shown, and the
    // failing URL string is in its user info. It also stops the fetch and leaves the earlier
    // content in place.
    EXPECT_EQ(recorder->failures[0]->domain, "NSURLErrorDomain");
    EXPECT_EQ(recorder->failures[0]->code, -1005);
    EXPECT_EQ(recorder->failures[0]->userInfo["NSErrorFailingURLStringKey"].stringValue(), server.url("/ad"));
    EXPECT_FALSE(ad->isFetching());
    EXPECT_EQ(ad->content(), "old");
}

// endlessReply and announcedReply each run the same checks, with test names from
// oversizedReplyName.
INSTANTIATE_TEST_SUITE_P(Replies, GADCachedFileOverLimit, ::testing::Values(endlessReply(), announcedReply()),
                         oversizedReplyName);

}  // namespace
