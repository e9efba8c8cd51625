// The shared bandwidth account on the manual clock: usage windows and their average,
// wake-up times, the quarter-of-the-limit read caps of responses and bodies, a throttled
// loopback download and upload that pause between windows, and the mobile-network rule.
#include "platform/foundation/clock.h"
#include "platform/foundation/singletons.h"
#include "platform/net/network_reachability.h"
#include "src/http/asi_input_stream.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/loopback_tcp_server.h"

using asitest::RecordingDelegate;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Records the size of every read the request makes (each reaches it as one piece).
class PieceRecorder : public RecordingDelegate {
public:
    PieceRecorder() { wantsData = true; }
    void requestDidReceiveData(const std::shared_ptr<ASIHTTPRequest>& r, const platform::Data& data) override {
        pieces.push_back(data.size());
        RecordingDelegate::requestDidReceiveData(r, data);
    }
    std::vector<std::size_t> pieces;
};

class ASIThrottling : public asitest::ASITest {
protected:
    ~ASIThrottling() override { ASIHTTPRequest::setMaxBandwidthPerSecond(0); }
    platform::testing::ManualClock clock;
};

TEST_F(ASIThrottling, NoLimitMeansNoThrottling) {
    ASIHTTPRequest::setMaxBandwidthPerSecond(0);
    ASIHTTPRequest::measureBandwidthUsage();
    ASIHTTPRequest::incrementBandwidthUsedInLastSecond(1'000'000);
    ASIHTTPRequest::measureBandwidthUsage();
    EXPECT_FALSE(ASIHTTPRequest::isBandwidthThrottled());

    // A whole body arrives without the clock moving: nothing was held back.
    LoopbackHTTPServer server;
    server.route("/big", HTTPServerResponse::text(200, asitest::pattern(200000)));
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/big")));
    request->startSynchronous();
    EXPECT_EQ(request->totalBytesRead(), 200000u);
}

TEST_F(ASIThrottling, AnOverBudgetWindowSleepsForTheExcessAfterItsEnd) {
    ASIHTTPRequest::setMaxBandwidthPerSecond(1000);
    ASIHTTPRequest::measureBandwidthUsage();  // opens a window ending a second from now
    double windowEnd = clock.now() + 1;
    ASIHTTPRequest::incrementBandwidthUsedInLastSecond(3000);
    ASIHTTPRequest::measureBandwidthUsage();
    EXPECT_TRUE(ASIHTTPRequest::isBandwidthThrottled());
    EXPECT_TRUE(ASIHTTPRequest::isReadingPausedByThrottle());

    clock.advance(windowEnd + 1.999 - clock.now());
    EXPECT_TRUE(ASIHTTPRequest::isReadingPausedByThrottle());
    clock.advance(0.001);  // 2 s after the window's end
    EXPECT_FALSE(ASIHTTPRequest::isReadingPausedByThrottle());
}

TEST_F(ASIThrottling, WindowsKeepAShortHistoryAndItsAverage) {
    // Each step: bytes counted, then seconds until the next measurement.
    struct Step {
        unsigned long bytes;
        double advance;
        unsigned long average;  // after measuring at the end of the step
    };
    const std::vector<Step> steps = {
        {600, 0, 600},    // the first measurement files the bytes so far and opens a window
        {300, 1.0, 600},  // the window has not ended (it ends exactly now): still 600
        {0, 0.5, 300},    // ended half a second ago: the oldest window drops out, 300 is filed
        {0, 1.5, 0},      // a window with nothing counted empties the history
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        ASIHTTPRequest::incrementBandwidthUsedInLastSecond(steps[i].bytes);
        clock.advance(steps[i].advance);
        ASIHTTPRequest::measureBandwidthUsage();
        EXPECT_EQ(ASIHTTPRequest::averageBandwidthUsedPerSecond(), steps[i].average);
    }
}

TEST_F(ASIThrottling, BodyReadsAreCutToAQuarterOfTheLimitAndWhatTheWindowHasLeft) {
    ASIHTTPRequest::setMaxBandwidthPerSecond(4000);
    ASIHTTPRequest::measureBandwidthUsage();
    struct Case {
        unsigned long alreadyCounted;
        long expected;
        bool sleepsUntilWindowEnd;
    };
    const std::vector<Case> cases = {
        {0, 1000, false},     // a quarter of the limit
        {1000, 1000, false},
        {3500, 500, false},   // only what the window has left
        {3999, 1, false},
        {4000, 0, true},      // exhausted: no bytes yet, and a wake-up at the window's end
        {9000, 0, true},
    };
    std::vector<std::uint8_t> buffer(16384);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alreadyCounted);
        platform::testing::relaunch();  // a fresh account
        ASIHTTPRequest::setMaxBandwidthPerSecond(4000);
        ASIHTTPRequest::measureBandwidthUsage();
        ASIHTTPRequest::incrementBandwidthUsedInLastSecond(c.alreadyCounted);
        auto body = ASIInputStream::inputStreamWithDataRequest(platform::Data(20000, 'b'), {});
        body->open();
        EXPECT_EQ(body->read(buffer.data(), buffer.size()), c.expected);
        ASIHTTPRequest::measureBandwidthUsage();
        EXPECT_EQ(ASIHTTPRequest::isReadingPausedByThrottle(), c.sleepsUntilWindowEnd || c.alreadyCounted + c.expected > 4000);
    }

    // Without a limit a body read is not cut, and the bytes read are still counted.
    platform::testing::relaunch();
    auto body = ASIInputStream::inputStreamWithDataRequest(platform::Data(20000, 'b'), {});
    body->open();
    EXPECT_EQ(body->read(buffer.data(), buffer.size()), 16384);
    ASIHTTPRequest::measureBandwidthUsage();
    EXPECT_EQ(ASIHTTPRequest::averageBandwidthUsedPerSecond(), 16384u);
}

// A download limited to 4,000 bytes a second reads at most a quarter of what its window has
// left at a time, stops once the window is spent, and goes on only when the clock passes the
// wake-up time.
TEST_F(ASIThrottling, AThrottledDownloadPausesBetweenWindows) {
    constexpr unsigned long kLimit = 4000;
    LoopbackHTTPServer server;
    std::string body = asitest::pattern(10000);
    server.route("/slow", HTTPServerResponse::text(200, body));
    ASIHTTPRequest::setMaxBandwidthPerSecond(kLimit);
    ASIHTTPRequest::measureBandwidthUsage();

    auto delegate = std::make_shared<PieceRecorder>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/slow")));
    request->setDelegate(delegate);
    request->startAsynchronous();

    auto waitForPause = [&](std::size_t expectedSoFar) {
        EXPECT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return ASIHTTPRequest::isReadingPausedByThrottle() && delegate->received.size() >= expectedSoFar; }, 30));
        asitest::settle();
        asitest::settle();
        EXPECT_EQ(delegate->received.size(), expectedSoFar);  // and not a byte more while paused
    };
    // Each window holds the limit and the one byte that tips it over.
    waitForPause(kLimit + 1);
    clock.advance(1.001);
    waitForPause(2 * (kLimit + 1));
    clock.advance(1.001);
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_TRUE(delegate->finished());
    EXPECT_EQ(delegate->received, body);

    // No read took more than a quarter of what its window had left, and each window ended
    // in single bytes.
    std::size_t counted = 0;
    for (std::size_t piece : delegate->pieces) {
        std::size_t left = kLimit - std::min<std::size_t>(kLimit, counted);
        EXPECT_LE(piece, std::max<std::size_t>(1, left / 4)) << "after " << counted;
        counted = counted + piece == kLimit + 1 ? 0 : counted + piece;  // the window is spent: the next one starts
    }
}

// An upload limited to 4,000 bytes a second sends the window's allowance and then nothing
// until the clock passes the wake-up time, however much the socket would take.
TEST_F(ASIThrottling, AThrottledUploadPausesBetweenWindows) {
    constexpr unsigned long kLimit = 4000;
    constexpr std::size_t kBody = 10000;
    std::atomic<std::size_t> received{0};
    testsupport::LoopbackTCPServer server([&](testsupport::ServerConnection& c) {
        if (!c.readUntil("\r\n\r\n")) return;
        received = c.takeBuffered().size();
        while (received < kBody) {
            std::string more = c.readSome();
            if (more.empty()) return;
            received += more.size();
        }
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    ASIHTTPRequest::setMaxBandwidthPerSecond(kLimit);
    ASIHTTPRequest::measureBandwidthUsage();

    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url("http://127.0.0.1:" + std::to_string(server.port()) + "/up"));
    request->setDelegate(delegate);
    request->setRequestMethod("POST");
    request->appendPostData(platform::Data(kBody, 'u'));
    request->startAsynchronous();

    auto waitForPause = [&](std::size_t expectedSoFar) {
        EXPECT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return ASIHTTPRequest::isReadingPausedByThrottle() && received >= expectedSoFar; }, 30));
        asitest::settle();
        asitest::settle();
        EXPECT_EQ(received.load(), expectedSoFar);  // and not a byte more while paused
    };
    waitForPause(kLimit);
    clock.advance(1.001);
    waitForPause(2 * kLimit);
    clock.advance(1.001);
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_TRUE(delegate->finished()) << delegate->error.description();
    EXPECT_EQ(received.load(), kBody);
    EXPECT_EQ(request->responseString(), "ok");
}

TEST_F(ASIThrottling, TheMobileNetworkRuleLimitsOnlyWhileOnTheCarrierNetwork) {
    platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::Carrier);
    ASIHTTPRequest::setShouldThrottleBandwidthForWWAN(true);
    EXPECT_EQ(ASIHTTPRequest::maxBandwidthPerSecond(), 14800u);
    EXPECT_TRUE(ASIHTTPRequest::isBandwidthThrottled());

    platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::WiFi);
    EXPECT_TRUE(platform::RunLoop::main().runUntil([] { return !ASIHTTPRequest::isBandwidthThrottled(); }, 30));
    EXPECT_EQ(ASIHTTPRequest::maxBandwidthPerSecond(), 14800u);

    platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::Carrier);
    EXPECT_TRUE(platform::RunLoop::main().runUntil([] { return ASIHTTPRequest::isBandwidthThrottled(); }, 30));

    ASIHTTPRequest::setShouldThrottleBandwidthForWWAN(false);
    EXPECT_EQ(ASIHTTPRequest::maxBandwidthPerSecond(), 0u);
    EXPECT_FALSE(ASIHTTPRequest::isBandwidthThrottled());

    // A zero limit under the rule is no limit at all.
    ASIHTTPRequest::throttleBandwidthForWWANUsingLimit(0);
    EXPECT_FALSE(ASIHTTPRequest::isBandwidthThrottled());
    ASIHTTPRequest::setShouldThrottleBandwidthForWWAN(false);
    platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::WiFi);
}

}  // namespace
