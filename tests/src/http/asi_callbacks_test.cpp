// What reaches a request's delegate and queue, in which order, on which thread; and
// cancellation, which is reported exactly once.
#include "tests/src/http/asi_test_support.h"
#include "platform/ui/application.h"
#include "tests/support/net/loopback_http_server.h"

using asitest::RecordingDelegate;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Each test builds its own server, because some tests need a closed port or stalled responses.
class ASICallbacks : public asitest::ASITest {};

TEST_F(ASICallbacks, ArriveOnTheMainThreadInOrder) {
    LoopbackHTTPServer server;
    server.route("/feed", HTTPServerResponse::text(200, "<rss/>"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto queue = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/feed")));
    request->setDelegate(delegate);
    request->setQueue(queue);
    request->startAsynchronous();

    // Wait on the delegate, then settle so that the queue's copies of the callbacks have run
    // before the two event lists are compared.
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    asitest::settle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "headers", "finished"}));
    EXPECT_EQ(queue->events, delegate->events);
    EXPECT_TRUE(delegate->allOnMainThread);
    EXPECT_EQ(delegate->requests.front(), request);
    EXPECT_EQ(request->responseStatusCode(), 200);
    // The status message is the whole status line, not only the reason phrase.
    EXPECT_EQ(request->responseStatusMessage(), "HTTP/1.1 200 OK");
    EXPECT_EQ(request->responseString(), "<rss/>");
    EXPECT_TRUE(request->complete());
    EXPECT_FALSE(request->inProgress());
    EXPECT_TRUE(request->isFinished());
}

// The server lives only inside the inner block, so its port is taken once and released before the
// request is made.
TEST_F(ASICallbacks, AFailedConnectionReportsItsStartFirst) {
    int closedPort;
    {
        LoopbackHTTPServer gone;
        closedPort = gone.port();
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    auto queue = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    request->setDelegate(delegate);
    request->setQueue(queue);
    request->startAsynchronous();

    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    asitest::settle();
    // Even a connection that fails reports "started" before "failed", to the delegate and the
    // queue alike.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(queue->events, delegate->events);
    EXPECT_TRUE(delegate->allOnMainThread);
    EXPECT_EQ(request->error().code, asi_error::kConnectionFailure);
}

TEST_F(ASICallbacks, TheNetworkActivityIndicatorShowsWhileAnyRequestRuns) {
    LoopbackHTTPServer server;
    HTTPServerResponse held = HTTPServerResponse::text(200, "x");
    // With stallAfter at 0 the route holds each response until releaseStalls, so all three
    // requests stay running together.
    held.stallAfter = 0;
    server.route("/held", held);
    auto app = platform::Application::sharedApplication();
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    std::vector<std::shared_ptr<ASIHTTPRequest>> requests;
    for (int i = 0; i < 3; ++i) {
        delegates.push_back(std::make_shared<RecordingDelegate>());
        requests.push_back(ASIHTTPRequest::requestWithURL(asitest::url(server.url("/held?" + std::to_string(i)))));
        requests.back()->setDelegate(delegates.back());
        requests.back()->startAsynchronous();
    }
    // All three requests must have reached the server before the indicator is checked, or the
    // check could run before the network started.
    ASSERT_TRUE(server.waitForRequests(3));
    asitest::settle();
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());

    server.releaseStalls();
    for (const auto& delegate : delegates) ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    asitest::settle();
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
    // The indicator goes off only after the last of the three finishes, and isNetworkInUse agrees.
    EXPECT_FALSE(ASIHTTPRequest::isNetworkInUse());
}

TEST_F(ASICallbacks, DataGoesToADelegateThatTakesItAndNotIntoTheResponse) {
    LoopbackHTTPServer server;
    std::string body = asitest::pattern(300000);
    server.route("/big", HTTPServerResponse::text(200, body));
    auto delegate = std::make_shared<RecordingDelegate>();
    // A delegate that wants the data is handed the body as it arrives, so the response keeps none
    // of it.
    delegate->wantsData = true;
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/big")));
    request->setDelegate(delegate);
    request->startAsynchronous();

    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_EQ(delegate->sequence(), (std::vector<std::string>{"started", "headers", "data", "finished"}));
    EXPECT_EQ(delegate->received, body);
    // The delegate received the whole body, and the request's own response data is empty.
    EXPECT_EQ(asitest::text(request->responseData()), "");
}

// A delegate of another class does not answer the chosen selector and gets nothing.
class FeedFetcher : public RecordingDelegate {
public:
    // The finish selector the test chooses; only a FeedFetcher has this method.
    void feedArrived(const std::shared_ptr<ASIHTTPRequest>&) { ++arrivals; }
    int arrivals = 0;
};

TEST_F(ASICallbacks, ChosenSelectorsReachOnlyDelegatesThatAnswerThem) {
    LoopbackHTTPServer server;
    server.route("/feed", HTTPServerResponse::text(200, "x"));
    auto fetcher = std::make_shared<FeedFetcher>();
    auto other = std::make_shared<RecordingDelegate>();
    auto queue = std::make_shared<RecordingDelegate>();
    // Both requests get FeedFetcher's finish selector and no start selector; one has a FeedFetcher
    // as its delegate and the other a plain RecordingDelegate.
    for (std::shared_ptr<RecordingDelegate> delegate : {std::shared_ptr<RecordingDelegate>(fetcher), other}) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/feed")));
        request->setDelegate(delegate);
        request->setQueue(queue);
        request->setDidFinishSelector(ASIRequestSelector::method(&FeedFetcher::feedArrived));
        request->setDidStartSelector({});
        request->startAsynchronous();
    }
    // The wait is on the queue, which still hears "finished" for both requests, because the
    // delegates record no "finished" once the selector is replaced.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return queue->count("finished") == 2; }, 30));
    EXPECT_EQ(fetcher->arrivals, 1);
    // Both delegates record only "headers": "started" was cleared and "finished" went to the
    // chosen selector, which only the fetcher answers.
    EXPECT_EQ(fetcher->events, (std::vector<std::string>{"headers"}));
    EXPECT_EQ(other->events, (std::vector<std::string>{"headers"}));
}

TEST_F(ASICallbacks, ADelegateThatIsGoneGetsNothing) {
    LoopbackHTTPServer server;
    server.route("/feed", HTTPServerResponse::text(200, "x"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto queue = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/feed")));
    request->setDelegate(delegate);
    request->setQueue(queue);
    request->startAsynchronous();
    // Releasing the only outside reference destroys the delegate, and the request then runs on
    // without it.
    delegate.reset();  // not kept alive by the request

    ASSERT_TRUE(asitest::waitUntilDone(*queue));
    // The queue still learns that the request finished, even though the delegate is gone.
    EXPECT_TRUE(queue->finished());
}

TEST_F(ASICallbacks, CancelIsReportedExactlyOnceAndNothingFollows) {
    LoopbackHTTPServer server;
    HTTPServerResponse stalled = HTTPServerResponse::text(200, asitest::pattern(100000));
    // The header and the first 5000 body bytes are sent, then the response stalls, so the request
    // is caught mid-body when it is cancelled.
    stalled.stallAfter = 5000;  // the header and the first bytes, then nothing
    server.route("/slow", stalled);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/slow")));
    request->setDelegate(delegate);
    request->startAsynchronous();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return delegate->count("headers") == 1; }, 30));

    request->cancel();
    EXPECT_EQ(delegate->events.back(), "failed");  // at once: cancel came from the main thread
    EXPECT_EQ(delegate->error.domain, kASIHTTPRequestErrorDomain);
    EXPECT_EQ(delegate->error.code, asi_error::kCancelled);
    EXPECT_EQ(delegate->error.localizedDescription(), "The request was cancelled");

    // Releasing the stall and cancelling a second time add no events: the single "failed" stays
    // the last thing the delegate hears.
    server.releaseStalls();
    request->cancel();
    asitest::settle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "headers", "failed"}));
    EXPECT_TRUE(request->isFinished());
}

TEST_F(ASICallbacks, CancellingAFinishedRequestDoesNothing) {
    LoopbackHTTPServer server;
    server.route("/feed", HTTPServerResponse::text(200, "x"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/feed")));
    request->setDelegate(delegate);
    request->startAsynchronous();
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));

    // Cancelling a request that has already finished neither reports a failure nor sets an error.
    request->cancel();
    asitest::settle();
    EXPECT_EQ(delegate->count("failed"), 0u);
    EXPECT_FALSE(request->error().isSet());
}

TEST_F(ASICallbacks, ARequestCancelledBeforeItRunsFinishesWithoutSending) {
    LoopbackHTTPServer server;
    server.route("/feed", HTTPServerResponse::text(200, "x"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/feed")));
    request->setDelegate(delegate);
    // Cancelling before the request has run reports "failed" at once, on this thread.
    request->cancel();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"failed"}));

    // Running the cancelled request on a one-worker operation queue lets it finish without sending
    // anything and without reporting a second time.
    platform::OperationQueue queue(1);
    queue.addOperation(request);
    queue.waitUntilAllOperationsAreFinished();
    asitest::settle();
    EXPECT_TRUE(request->isFinished());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ASICallbacks, AHEADRequestReportsOnlyItsFailureAndThatToTheMainRequest) {
    LoopbackHTTPServer server;
    server.route("/page", HTTPServerResponse::text(200, "x"));
    HTTPServerResponse dropped = HTTPServerResponse::text(200, "x");
    dropped.closeAfter = 0;
    server.route("/dropped", dropped);

    for (const char* path : {"/page", "/dropped"}) {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto main = ASIHTTPRequest::requestWithURL(asitest::url(server.url(path)));
        main->setDelegate(delegate);
        // The HEAD request points back at its main request and reports through it: a success
        // reaches nobody, while a failure reaches the main request's delegate, naming the main
        // request and setting the error on it.
        auto head = main->HEADRequest();
        EXPECT_EQ(head->requestMethod(), "HEAD");
        EXPECT_EQ(head->mainRequest(), main);
        head->startSynchronous();
        asitest::settle();
        if (std::string(path) == "/page") {
            EXPECT_TRUE(delegate->events.empty());
            EXPECT_FALSE(head->error().isSet());
        } else {
            ASSERT_EQ(delegate->events, (std::vector<std::string>{"failed"}));
            EXPECT_EQ(delegate->requests.front(), main);
            EXPECT_EQ(main->error().code, asi_error::kConnectionFailure);
        }
    }
}

}  // namespace
