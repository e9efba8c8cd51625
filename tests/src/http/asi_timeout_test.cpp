// Time-outs on the manual clock: a request that hears nothing for longer than its
// time-out fails with code 2 (a request still sending a body gets half as long again),
// after the retries it was allowed.
#include "platform/foundation/clock.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using asitest::RecordingDelegate;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Every test's request goes to /silent, where the server takes the request but never answers
// (stallAfter 0). The destructor lets the held answers go before the server member itself is
// destroyed.
class ASITimeOuts : public asitest::ASITest {
protected:
    ASITimeOuts() {
        HTTPServerResponse silent = HTTPServerResponse::text(200, "late");
        silent.stallAfter = 0;  // the request arrives; no answer comes
        server.route("/silent", silent);
    }
    ~ASITimeOuts() override { server.releaseStalls(); }

    // Only builds the request for /silent and sets its delegate. Each test applies its own
    // time-out, retry or body settings and then starts the request itself.
    std::shared_ptr<ASIHTTPRequest> start(std::shared_ptr<RecordingDelegate> delegate) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/silent")));
        request->setDelegate(delegate);
        return request;
    }

    // Time moves only through advance(), so a time-out can fire only at the points where a test
    // advances this clock.
    platform::testing::ManualClock clock;
    LoopbackHTTPServer server;
};

TEST_F(ASITimeOuts, AGetThatHearsNothingForItsTimeOutFails) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = start(delegate);
    EXPECT_EQ(request->timeOutSeconds(), 10.0);
    request->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));

    // Exactly the 10 s time-out has now passed in silence. That is not longer than the time-out,
    // so the request must still be running.
    clock.advance(10);
    asitest::settle();
    EXPECT_FALSE(delegate->done());

    // The extra half second takes the silence past 10 s, so the request fails, and it reports that
    // failure only once.
    clock.advance(0.5);
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_EQ(delegate->error.code, asi_error::kTimedOut);
    EXPECT_EQ(delegate->error.localizedDescription(), "The request timed out");
    EXPECT_EQ(delegate->count("failed"), 1u);
}

TEST_F(ASITimeOuts, APostGetsHalfAsLongAgain) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = start(delegate);
    request->appendPostData(platform::dataFromString("name=value"));
    request->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    // The first status tick sees the body sent, which counts as activity.
    clock.advance(0.25);
    asitest::settle();

    // A body makes the time-out 10 × 1.5 = 15 s, counted from the activity seen at 0.25 s. After
    // 14.5 s of silence it still waits, and one more second (15.5 s) makes it fail.
    clock.advance(14.5);
    asitest::settle();
    EXPECT_FALSE(delegate->done());

    clock.advance(1);
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_EQ(delegate->error.code, asi_error::kTimedOut);
}

TEST_F(ASITimeOuts, RetriesAsOftenAsAllowedThenFails) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = start(delegate);
    request->setNumberOfTimesToRetryOnTimeout(2);
    request->startAsynchronous();
    // Three attempts are made: the first and the two retries allowed. Each 11 s advance passes the
    // 10 s time-out, and the following attempt must reach the server as a new request before the
    // delegate hears of any failure.
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(server.waitForRequests(attempt));
        EXPECT_FALSE(delegate->failed());
        clock.advance(11);
    }
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_EQ(delegate->error.code, asi_error::kTimedOut);
    EXPECT_EQ(request->retryCount(), 2);
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(delegate->count("started"), 3u);
}

TEST_F(ASITimeOuts, ATimeOutOfZeroNeverFires) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = start(delegate);
    request->setTimeOutSeconds(0);
    request->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    // With a time-out of zero, an hour of silence does not end the request. Only cancel() does,
    // and it reports kCancelled at once, with no wait.
    clock.advance(3600);
    asitest::settle();
    EXPECT_FALSE(delegate->done());
    request->cancel();
    EXPECT_EQ(delegate->error.code, asi_error::kCancelled);
}

}  // namespace
