// The network queue against the loopback server: nothing runs before go, at most four at
// once, HEAD requests first for accurate progress, one-step progress otherwise, the rest
// cancelled on a failure, and "queue finished" reported once.
#include <chrono>
#include <future>

#include "platform/foundation/exception.h"
#include "src/http/asi_network_queue.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// The queue's delegate: counts what the queue tells it.
class QueueWatcher : public asitest::RecordingDelegate {
public:
    // The queue calls these through the selectors the fixture sets; each one only counts, and
    // failures keep their error codes in arrival order so a test can tell which came first.
    void queueFinished(const std::shared_ptr<ASINetworkQueue>&) { ++queueFinishedCount; }
    void oneStarted(const std::shared_ptr<ASIHTTPRequest>&) { ++started; }
    void oneFinished(const std::shared_ptr<ASIHTTPRequest>&) { ++finishedCount; }
    void oneFailed(const std::shared_ptr<ASIHTTPRequest>& r) { failures.push_back(r->error().code); }

    int queueFinishedCount = 0;
    int started = 0;
    int finishedCount = 0;
    std::vector<long> failures;
};

// Records every value it is given, so a test can check the initial reset to 0 as well as each
// step.
class ProgressBar : public ASIProgressDelegate {
public:
    void setProgress(float p) override { values.push_back(p); }
    std::vector<float> values;
};

class ASINetworkQueueTest : public asitest::ASITest {
protected:
    // All four callbacks are wired to the shared watcher before any request is added, so none can
    // be missed.
    ASINetworkQueueTest() {
        queue->setDelegate(watcher);
        queue->setQueueDidFinishSelector(ASINetworkQueue::QueueSelector::method(&QueueWatcher::queueFinished));
        queue->setRequestDidStartSelector(ASIRequestSelector::method(&QueueWatcher::oneStarted));
        queue->setRequestDidFinishSelector(ASIRequestSelector::method(&QueueWatcher::oneFinished));
        queue->setRequestDidFailSelector(ASIRequestSelector::method(&QueueWatcher::oneFailed));
    }

    std::shared_ptr<ASIHTTPRequest> add(const std::string& url) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(url));
        // Persistent connections are off, so each queued request opens its own connection.
        request->setShouldAttemptPersistentConnection(false);
        queue->addOperation(request);
        return request;
    }

    bool waitForQueue() {
        // Pumps the main run loop for up to 30 seconds until the queue reports finished, then
        // settles so that late callbacks land before the counts are checked; returns false on a
        // timeout.
        bool done = platform::RunLoop::main().runUntil([&] { return watcher->queueFinishedCount > 0; }, 30);
        asitest::settle();
        return done;
    }

    static HTTPServerResponse stalled(const std::string& body) {
        auto r = HTTPServerResponse::text(200, body);
        // A response set up like this holds until releaseStalls, keeping its request in progress
        // meanwhile.
        r.stallAfter = 1;
        return r;
    }

    LoopbackHTTPServer server;
    std::shared_ptr<QueueWatcher> watcher = std::make_shared<QueueWatcher>();
    std::shared_ptr<ASINetworkQueue> queue = ASINetworkQueue::queue();
};

TEST_F(ASINetworkQueueTest, NothingRunsUntilGo) {
    server.route("/a", HTTPServerResponse::text(200, "a"));
    auto request = add(server.url("/a"));
    // Adding counts the request at once, but without go it does not start, even after the run loop
    // settles.
    EXPECT_EQ(queue->requestsCount(), 1);
    asitest::settle();
    EXPECT_FALSE(request->inProgress());
    queue.reset();  // never sent go: its request is cancelled, not sent
    asitest::settle();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(request->error().code, asi_error::kCancelled);
}

TEST_F(ASINetworkQueueTest, OnlyRequestsMayBeAdded) {
    // addOperation throws on anything that is not a request, and the rejected operation is counted
    // neither as a request nor as an operation.
    try {
        queue->addOperation(std::make_shared<platform::BlockOperation>([] {}));
        FAIL() << "expected an exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "AttemptToAddInvalidRequest");
        EXPECT_EQ(e.reason(), "Attempted to add an object that was not an ASIHTTPRequest to an ASINetworkQueue");
    }
    EXPECT_EQ(queue->requestsCount(), 0);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(ASINetworkQueueTest, RunsAtMostFourAtOnceAndFinishesOnce) {
    for (int i = 0; i < 6; ++i) server.route("/r" + std::to_string(i), stalled("body" + std::to_string(i)));
    std::vector<std::shared_ptr<ASIHTTPRequest>> requests;
    for (int i = 0; i < 6; ++i) requests.push_back(add(server.url("/r" + std::to_string(i))));
    queue->go();
    // Six stalled requests against a limit of four: once four reach the server, the other two wait
    // for a free slot.
    ASSERT_TRUE(server.waitForRequests(4));
    asitest::settle();
    int running = 0;
    // inProgress is a bool, so summing it counts the requests still running.
    for (const auto& r : requests) running += r->inProgress();
    EXPECT_EQ(running, 4);
    EXPECT_EQ(server.requestCount(), 4u);  // the others wait for a slot

    server.releaseStalls();
    // Later requests may stall again: keep letting them go until the queue is done.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            server.releaseStalls();
            return watcher->queueFinishedCount > 0;
        },
        30));
    asitest::settle();
    // All six started and finished, yet the finished callback fired once, and the queue holds no
    // requests afterwards.
    EXPECT_EQ(watcher->started, 6);
    EXPECT_EQ(watcher->finishedCount, 6);
    EXPECT_EQ(watcher->queueFinishedCount, 1);
    EXPECT_EQ(queue->requestsCount(), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(requests[i]->responseString(), "body" + std::to_string(i));
}

TEST_F(ASINetworkQueueTest, AccurateProgressAsksForSizesWithHEADRequestsFirst) {
    server.route("/three", HTTPServerResponse::text(200, asitest::pattern(3000)));
    server.route("/five", HTTPServerResponse::text(200, asitest::pattern(5000)));
    auto bar = std::make_shared<ProgressBar>();
    auto own = std::make_shared<ProgressBar>();
    // Accurate progress is switched on before the requests are added; a later test shows that a
    // request added after go gets no HEAD request.
    queue->setShowAccurateProgress(true);
    queue->setDownloadProgressDelegate(bar);
    auto three = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/three")));
    three->setDownloadProgressDelegate(own);
    queue->addOperation(three);
    add(server.url("/five"));
    EXPECT_EQ(own->values, (std::vector<float>{0.0f}));  // reset when added, not when started
    EXPECT_EQ(queue->requestsCount(), 2);

    queue->go();
    ASSERT_TRUE(waitForQueue());
    // Each GET went out after the HEAD request for its address.
    auto received = server.requests();
    // Two HEAD and two GET requests arrive; only the order for each path is fixed, since the
    // requests run side by side.
    ASSERT_EQ(received.size(), 4u);
    auto position = [&](const std::string& method, const std::string& path) {
        for (std::size_t i = 0; i < received.size(); ++i)
            if (received[i].method == method && received[i].path == path) return int(i);
        return -1;
    };
    for (const char* path : {"/three", "/five"}) {
        EXPECT_GE(position("HEAD", path), 0) << path;
        EXPECT_GT(position("GET", path), position("HEAD", path)) << path;
    }
    // The totals come from the HEAD sizes: 3000 + 5000 = 8000 bytes, all of them downloaded, so
    // the bar ends at 1.
    EXPECT_EQ(queue->totalBytesToDownload(), 8000u);
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 8000u);
    EXPECT_FLOAT_EQ(bar->values.back(), 1.0f);
    EXPECT_EQ(own->values.back(), 1.0f);
    EXPECT_EQ(watcher->started, 2);  // HEAD requests report nothing of their own
    EXPECT_EQ(watcher->queueFinishedCount, 1);
}

TEST_F(ASINetworkQueueTest, AGetAddedAfterGoGetsNoHEADRequest) {
    server.route("/late", HTTPServerResponse::text(200, "late"));
    queue->setShowAccurateProgress(true);
    queue->go();
    // Added after go, it goes straight out as a GET, with no HEAD request first.
    add(server.url("/late"));
    ASSERT_TRUE(waitForQueue());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST_F(ASINetworkQueueTest, WithoutAccurateProgressEachRequestIsOneStep) {
    for (const char* path : {"/1", "/2", "/3"}) server.route(path, HTTPServerResponse::text(200, "x"));
    auto bar = std::make_shared<ProgressBar>();
    queue->setDownloadProgressDelegate(bar);
    for (const char* path : {"/1", "/2", "/3"}) add(server.url(path));
    // Without accurate progress each request counts as one unit each way, so three requests give a
    // total of 3, and each finish moves the bar by a third: 0, 1/3, 2/3, 1.
    EXPECT_EQ(queue->totalBytesToDownload(), 3u);
    EXPECT_EQ(queue->totalBytesToUpload(), 3u);
    queue->go();
    ASSERT_TRUE(waitForQueue());
    ASSERT_EQ(bar->values.size(), 4u);
    EXPECT_FLOAT_EQ(bar->values[0], 0.0f);  // reset when the delegate was set
    EXPECT_FLOAT_EQ(bar->values[1], 1.0f / 3);
    EXPECT_FLOAT_EQ(bar->values[2], 2.0f / 3);
    EXPECT_FLOAT_EQ(bar->values[3], 1.0f);
}

TEST_F(ASINetworkQueueTest, AFailureCancelsTheRestAndTheQueueFinishesOnce) {
    std::string closed;
    {
        // The server is destroyed at the end of this block, leaving a URL with nothing listening,
        // so a request to it fails to connect.
        LoopbackHTTPServer gone;
        closed = gone.url("/nothing");  // nobody listens there any more
    }
    server.route("/wait1", stalled("1"));
    server.route("/wait2", stalled("2"));
    auto first = add(server.url("/wait1"));
    auto second = add(server.url("/wait2"));
    auto failing = add(closed);
    queue->go();
    ASSERT_TRUE(waitForQueue());
    // The stalls are released only after the queue has finished, so the two waiting requests
    // cannot have finished by themselves.
    server.releaseStalls();

    EXPECT_EQ(watcher->queueFinishedCount, 1);
    // The real connection failure comes first, then one cancellation for each waiting request, all
    // through the failure callback.
    ASSERT_EQ(watcher->failures.size(), 3u);
    EXPECT_EQ(watcher->failures[0], asi_error::kConnectionFailure);
    EXPECT_EQ(watcher->failures[1], asi_error::kCancelled);
    EXPECT_EQ(watcher->failures[2], asi_error::kCancelled);
    EXPECT_EQ(first->error().code, asi_error::kCancelled);
    EXPECT_EQ(second->error().code, asi_error::kCancelled);
    EXPECT_EQ(queue->requestsCount(), 0);
}

TEST_F(ASINetworkQueueTest, WithoutCancelOnFailureTheOthersGoOn) {
    std::string closed;
    {
        LoopbackHTTPServer gone;
        closed = gone.url("/nothing");
    }
    server.route("/ok", HTTPServerResponse::text(200, "ok"));
    // With cancelling off, the failed request is reported while the other still completes, and the
    // queue still finishes once.
    queue->setShouldCancelAllRequestsOnFailure(false);
    add(closed);
    auto ok = add(server.url("/ok"));
    queue->go();
    ASSERT_TRUE(waitForQueue());
    EXPECT_EQ(watcher->failures, (std::vector<long>{asi_error::kConnectionFailure}));
    EXPECT_EQ(watcher->finishedCount, 1);
    EXPECT_EQ(ok->responseString(), "ok");
    EXPECT_EQ(watcher->queueFinishedCount, 1);
}

TEST_F(ASINetworkQueueTest, AThreadAddsRequestsWhileTheMainThreadWaitsForIt) {
    server.route("/a", HTTPServerResponse::text(200, "a"));
    auto plain = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/a")));
    auto watched = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/a")));
    auto bar = std::make_shared<ProgressBar>();
    watched->setUploadProgressDelegate(bar);
    // A worker thread adds the requests while the main thread is blocked waiting on it, so
    // addOperation must return without the main thread or the wait times out.
    auto adding = std::async(std::launch::async, [&] {
        queue->addOperation(plain);
        queue->addOperation(watched);
    });
    // The main thread blocks here, as a caller waiting for its worker would.
    bool addedWithoutTheMainThread = adding.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(addedWithoutTheMainThread);
    if (!addedWithoutTheMainThread)  // let the stuck thread go, so the test can end
        platform::RunLoop::main().runUntil([&] { return adding.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30);
    adding.get();
    EXPECT_EQ(queue->requestsCount(), 2);
    EXPECT_TRUE(bar->values.empty());  // posted to the main thread, not waited for
    asitest::settle();
    // Once the run loop settles, the posted reset arrives as a single 0.
    EXPECT_EQ(bar->values, (std::vector<float>{0.0f}));
    queue->go();
    ASSERT_TRUE(waitForQueue());
    EXPECT_EQ(watcher->finishedCount, 2);
}

TEST_F(ASINetworkQueueTest, ResetForgetsTheDelegateAndSuspendsACopyKeepsTheSettings) {
    queue->setShowAccurateProgress(true);
    queue->setShouldCancelAllRequestsOnFailure(false);
    queue->setUserInfo(platform::Value::dictionary({{"batch", 7}}));
    // The copy keeps the delegate, the settings and the user info, starts suspended, and allows
    // four at once.
    auto copy = queue->copyWithZone();
    EXPECT_EQ(copy->delegate(), watcher);
    EXPECT_TRUE(copy->showAccurateProgress());
    EXPECT_FALSE(copy->shouldCancelAllRequestsOnFailure());
    EXPECT_EQ(copy->userInfo(), queue->userInfo());
    EXPECT_TRUE(copy->isSuspended());
    EXPECT_EQ(copy->maxConcurrentOperationCount(), 4);

    queue->go();
    // reset suspends the queue even after go and clears both the delegate and the finish selector.
    queue->reset();
    EXPECT_TRUE(queue->isSuspended());
    EXPECT_FALSE(queue->delegate());
    EXPECT_FALSE(queue->queueDidFinishSelector());
}

}  // namespace
