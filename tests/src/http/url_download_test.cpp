// The download helper against servers on 127.0.0.1: delivery (body, downloader, tag, main
// thread, any status), escaping, the one-at-a-time queue, cancelling, silence and slow but
// healthy downloads on the manual clock, refused addresses and released downloaders, and
// the failure selector (failure, silence, refusal; never after a cancel).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "src/http/url_download.h"
#include "tests/support/temp_home.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/piecemeal_server.h"

namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;
using testsupport::PiecemealServer;

// One record per successful callback, filled in by Target::got so the tests can check the body,
// tag and calling thread after the run loop has been pumped.
struct Delivery {
    std::string body;
    std::string tag;
    bool onMainThread = false;
    // True when the downloader handed to the callback is non-null and has an object identifier.
    bool downloaderIsTheOne = false;
};

// Receives the download callbacks and keeps them in arrival order; the fixture shares it with each
// download, and one test resets it before its download ends.
class Target {
public:
    // A tag that does not hold a std::string leaves d.tag empty, so a wrong tag type shows up as a
    // mismatch against the expected text.
    void got(const platform::Data& data, const std::shared_ptr<URLDownload>& downloader, const std::any& tag) {
        Delivery d;
        d.body = platform::stringFromData(data);
        if (const auto* text = std::any_cast<std::string>(&tag)) d.tag = *text;
        d.onMainThread = platform::RunLoop::isMainThread();
        d.downloaderIsTheOne = downloader && downloader->objectIdentifier().has_value();
        deliveries.push_back(d);
    }
    // Writes the tag text, or "?" if the tag is not a string, and adds a suffix when called off
    // the main thread or without a downloader; an expected entry that is just the tag therefore
    // also proves both of those held.
    void failed(const std::shared_ptr<URLDownload>& downloader, const std::any& tag) {
        const auto* text = std::any_cast<std::string>(&tag);
        failures.push_back((text ? *text : "?") + (platform::RunLoop::isMainThread() ? "" : " off the main thread") +
                           (downloader ? "" : " without its downloader"));
    }
    std::vector<Delivery> deliveries;
    std::vector<std::string> failures;
};

class URLDownloadTest : public platform::testing::TempHomeTest {
protected:
    // Cancels whatever is still queued and waits up to 30 s for the shared queue to drain, so no
    // download outlives its test's server or target and runs into the next test.
    void TearDown() override {
        URLDownload::downloadQueue().cancelAllOperations();
        EXPECT_TRUE(main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }, 30));
    }

    // Starts a download with no failure selector; failures then reach only the log.
    std::shared_ptr<URLDownload> download(const std::string& url, std::string tag = "tag") {
        return URLDownload::initWithURLSenderSelectorTag(url, target, &Target::got, std::any(std::move(tag)));
    }
    // Same as download but with Target::failed as the failure selector, so failures land in
    // target->failures.
    std::shared_ptr<URLDownload> downloadHearingFailure(const std::string& url, std::string tag = "tag") {
        return URLDownload::initWithURLSenderSelectorTag(url, target, &Target::got, std::any(std::move(tag)),
                                                         &Target::failed);
    }
    // Pumps the main run loop until the shared download queue is empty, or gives up after the
    // given seconds and returns false.
    bool queueIdle(double seconds = 20) {
        return main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }, seconds);
    }

    platform::RunLoop& main = platform::RunLoop::main();
    std::shared_ptr<Target> target = std::make_shared<Target>();
};

// A 404 still counts as a delivery: the HTML error body arrives through the success callback like
// any other body.
TEST_F(URLDownloadTest, DeliversTheBodyWithItsDownloaderAndTagOnTheMainThreadWhateverTheStatus) {
    LoopbackHTTPServer server;
    server.route("/ok", HTTPServerResponse::text(200, "picture bytes"));
    server.route("/missing", HTTPServerResponse::text(404, "<h1>Not Found</h1>", "text/html"));
    download(server.url("/ok"), "first");
    download(server.url("/missing"), "second");
    // The deliveries are checked by index, which relies on the queue finishing the downloads in
    // the order they were started.
    ASSERT_TRUE(main.runUntil([&] { return target->deliveries.size() == 2; }, 20));
    EXPECT_EQ(target->deliveries[0].body, "picture bytes");
    EXPECT_EQ(target->deliveries[0].tag, "first");
    EXPECT_EQ(target->deliveries[1].body, "<h1>Not Found</h1>");
    EXPECT_EQ(target->deliveries[1].tag, "second");
    for (const auto& d : target->deliveries) {
        EXPECT_TRUE(d.onMainThread);
        EXPECT_TRUE(d.downloaderIsTheOne);
    }
}

TEST_F(URLDownloadTest, TheFailureSelectorHearsFailuresAndRefusalsButNotSuccesses) {
    // The port of a server destroyed at the end of the block; nothing listens there afterwards, so
    // a connection to it is refused.
    int port;
    {
        LoopbackHTTPServer gone;
        port = gone.port();
    }
    LoopbackHTTPServer server;
    server.route("/ok", HTTPServerResponse::text(200, "fine"));
    downloadHearingFailure(server.url("/ok"), "ok");
    // Fails at connect time, after the download has started.
    downloadHearingFailure("http://127.0.0.1:" + std::to_string(port) + "/a", "refused connection");
    // A file address is turned away before any connection is made, yet it still reaches the
    // failure selector.
    downloadHearingFailure("file:///etc/hosts", "refused address");
    // The queue is drained first and the two failure callbacks are awaited separately afterwards,
    // with a 5 s limit.
    ASSERT_TRUE(queueIdle());
    ASSERT_TRUE(main.runUntil([&] { return target->failures.size() == 2; }, 5));
    // The refusals come in start order, and the successful "ok" download does not appear among
    // them.
    EXPECT_EQ(target->failures, (std::vector<std::string>{"refused connection", "refused address"}));
    ASSERT_EQ(target->deliveries.size(), 1u);
    EXPECT_EQ(target->deliveries[0].tag, "ok");
}

// A space becomes %20, a valid %XX escape is kept as it is, and any "%" not followed by two hex
// digits becomes %25; for example "%zz%4" gives "%25zz%254". Raw UTF-8 bytes are percent-encoded
// the same way as the already-escaped query.
TEST_F(URLDownloadTest, AddressesAreEscapedKeepingValidEscapes) {
    struct Case {
        std::string written, sent;
    } cases[] = {
        {"/a b", "/a%20b"},
        {"/a%20b c", "/a%20b%20c"},     // an escape already there stays one
        {"/100%", "/100%25"},            // a "%" that is no escape is escaped
        {"/%zz%4", "/%25zz%254"},
        {"/caf\xC3\xA9?q=%C3%A9", "/caf%C3%A9?q=%C3%A9"},
    };
    LoopbackHTTPServer server;
    // The fallback answers every path with 200, so each case produces exactly one request and one
    // delivery.
    server.setFallback([](const testsupport::HTTPServerRequest&) { return HTTPServerResponse::text(200, "x"); });
    for (const auto& c : cases) download(server.url(c.written));
    ASSERT_TRUE(main.runUntil([&] { return target->deliveries.size() == std::size(cases); }, 20));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    // The requests are paired with the cases by index, which relies on the one-at-a-time queue
    // keeping the send order.
    for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].target, cases[i].sent) << cases[i].written;
}

TEST_F(URLDownloadTest, OnlyWebAddressesAreFetched) {
    struct Case {
        const char* address;
        bool fetched;
    } cases[] = {
        {"http://127.0.0.1/a.png", true},   {"HTTPS://127.0.0.1/a.png", true}, {"file:///etc/hosts", false},
        {"file://localhost/etc/hosts", false}, {"ftp://127.0.0.1/a", false},    {"/relative/a.png", false},
        {"javascript:alert(1)", false},      {"", false},
    };
    // http and https are accepted whatever the case of the scheme; file, ftp, relative, javascript
    // and empty addresses are all refused.
    for (const auto& c : cases) EXPECT_EQ(URLDownload::canDownloadAddress(c.address), c.fetched) << c.address;

    // The capture starts before the download so the refusal message is caught.
    platform::testing::LogCapture log;
    // Holding only a weak reference means expiry shows that the download code itself let go of the
    // refused downloader.
    std::weak_ptr<URLDownload> refused = download("file:///etc/hosts");
    ASSERT_TRUE(queueIdle());
    EXPECT_TRUE(main.runUntil([&] { return refused.expired(); }, 5)) << "the refused downloader is released";
    EXPECT_TRUE(log.contains("failed to create a connection for the downloader"));
    EXPECT_TRUE(target->deliveries.empty());
}

TEST_F(URLDownloadTest, AFailedDownloadIsLoggedNotDeliveredAndReleased) {
    int port;
    {
        LoopbackHTTPServer gone;
        port = gone.port();
    }
    platform::testing::LogCapture log;
    // The weak reference lets the test see the failed downloader being released once the
    // connection error has been handled.
    std::weak_ptr<URLDownload> failed = download("http://127.0.0.1:" + std::to_string(port) + "/thumb.png");
    ASSERT_TRUE(queueIdle());
    EXPECT_TRUE(main.runUntil([&] { return failed.expired(); }, 5));
    EXPECT_TRUE(log.contains("Connection failed! Error - "));
    EXPECT_TRUE(target->deliveries.empty());
}

// The manual clock drives the idle timeout, so the 10 s limit is tested without waiting in real
// time.
TEST_F(URLDownloadTest, TenSecondsOfSilenceEndTheDownloadAndItsConnection) {
    platform::testing::ManualClock clock;
    PiecemealServer server;
    // The header promises 100 bytes but only 5 follow, so the download stays open and waits for
    // more data.
    server.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst");
    std::weak_ptr<URLDownload> silent = downloadHearingFailure(server.url("/slow.png"), "silent");
    // Both waits are needed so that the request has been made and the 5 bytes have gone out before
    // the clock moves.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(server.waitUntilSent());
    // Captures only what is logged from here on, which is the timeout's failure message.
    platform::testing::LogCapture log;
    // 9.5 s is still under the 10 s limit, so the download must still be alive after the run loop
    // is pumped.
    clock.advance(9.5);
    main.runUntil([] { return false; }, 0.2);
    // The one queued operation is this download, still running.
    EXPECT_EQ(URLDownload::downloadQueue().operationCount(), 1u) << "not given up before 10 s of silence";
    // The bytes may reach the download a moment after the first step of the clock, which
    // would restart its 10 s from there: 20 s covers both.
    clock.advance(10.5);
    ASSERT_TRUE(queueIdle());
    EXPECT_TRUE(log.contains("Connection failed! Error - "));
    EXPECT_TRUE(target->deliveries.empty());
    // Silence is reported to the failure selector just as a failed connection is.
    EXPECT_EQ(target->failures, std::vector<std::string>{"silent"});
    EXPECT_TRUE(main.runUntil([&] { return silent.expired(); }, 5));
}

// Each piece arrives 8 s after the previous one, under the 10 s limit, while the whole download
// takes 16 s; a timeout counted from the start would end it, so a delivery shows the limit
// restarts with each piece of data.
TEST_F(URLDownloadTest, ASlowButLivelyDownloadIsDeliveredWholeAfterMoreThanTenSeconds) {
    platform::testing::ManualClock clock;
    PiecemealServer server;
    // Content-Length is 9 and 3 bytes are sent now, so the download waits for the other 6.
    server.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc");
    download(server.url("/slow.png"));
    ASSERT_TRUE(server.waitForRequests(1));
    for (const char* piece : {"def", "ghi"}) {
        ASSERT_TRUE(server.waitUntilSent());
        // Lets the piece just sent reach the download before the clock moves, so its arrival time
        // is taken before the 8 s jump.
        main.runUntil([] { return false; }, 0.2);
        clock.advance(8);
        server.send(piece);
    }
    ASSERT_TRUE(main.runUntil([&] { return target->deliveries.size() == 1; }, 20));
    EXPECT_EQ(target->deliveries[0].body, "abcdefghi");
}

// Nothing is sent at first, so the first download stays open and holds the queue.
TEST_F(URLDownloadTest, DownloadsRunOneAtATimeAndCancellingTheQueueStopsTheRunningOne) {
    PiecemealServer server;
    downloadHearingFailure(server.url("/first.png"), "first");
    downloadHearingFailure(server.url("/second.png"), "second");
    ASSERT_TRUE(server.waitForRequests(1));
    // Leaves time for a second request to arrive if the queue did start both downloads.
    main.runUntil([] { return false; }, 0.3);
    EXPECT_EQ(server.requests(), 1) << "the second waits for the first";
    // The running download and the waiting one both count as queued operations.
    EXPECT_EQ(URLDownload::downloadQueue().operationCount(), 2u);

    URLDownload::downloadQueue().cancelAllOperations();
    ASSERT_TRUE(queueIdle(10)) << "the running download's connection was cancelled";
    // The response goes out only after the cancel, so any callback now would come from a
    // connection that should already be closed.
    server.send("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
    main.runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(target->deliveries.empty());
    EXPECT_TRUE(target->failures.empty()) << "a cancel is no failure";
}

// The target is gone before the response arrives; the test expects the request still to be made,
// the queue to drain, and nothing to fail.
TEST_F(URLDownloadTest, ATargetThatIsGoneIsNotCalled) {
    LoopbackHTTPServer server;
    server.route("/a.png", HTTPServerResponse::text(200, "x"));
    download(server.url("/a.png"));
    // Drops the fixture's reference while the download is still pending.
    target.reset();
    ASSERT_TRUE(queueIdle());
    EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
