/*
 * Tests URL loading end to end against a loopback HTTP server, a temporary file and a TLS server
 * whose certificate is not trusted by default. A Recorder delegate logs each callback, the body
 * and the thread it arrived on. Each test starts a connection and then pumps the current thread's
 * run loop until the recorder reports done. Tests then compare the callback sequence, the response
 * and the error with what the server was told to send. Stalling responses, a manual clock and
 * cancels from other threads cover timeouts and teardown.
 */
#include "platform/net/url_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/foundation/clock.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/timer.h"
#include "platform/net/http_cookie_storage.h"
#include "platform/net/stream_errors.h"
#include "tests/platform/net/stream_runner.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/test_certificate.h"
#include "tests/support/temp_home.h"

using platform::Data;
using platform::URLConnection;
using platform::URLRequest;
using platform::URLResponse;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Records every callback, with the thread it came on.
class Recorder : public platform::URLConnectionDelegate {
public:
    // Each call logs "send", or, for a redirect, the status code and the absolute target address.
    // The method hands the request back unchanged to follow the redirect, or returns nullopt to
    // refuse it when refuseRedirects is set.
    std::optional<URLRequest> connectionWillSendRequest(URLConnection&, const URLRequest& request,
                                                        const URLResponse* redirect) override {
        std::lock_guard lock(mutex);
        calls.push_back(redirect ? "redirect " + std::to_string(redirect->statusCode()) + " " +
                                       request.url().absoluteString()
                                 : "send");
        threads.push_back(std::this_thread::get_id());
        // A refused redirect is not an error: the redirect response itself is then delivered and
        // the load finishes, as the refusing case in the redirect test expects.
        if (redirect && refuseRedirects) return std::nullopt;
        return request;
    }
    void connectionDidReceiveResponse(URLConnection&, const URLResponse& r) override {
        std::lock_guard lock(mutex);
        calls.push_back("response");
        threads.push_back(std::this_thread::get_id());
        response = r;
        // Any body gathered before this response is dropped, so body only ever holds the data that
        // followed the last response.
        body.clear();
    }
    void connectionDidReceiveData(URLConnection&, const Data& d) override {
        std::lock_guard lock(mutex);
        // Runs of data callbacks are logged once, so a sequence check holds however many pieces
        // the body arrives in. A "send" entry always comes first, so calls is never empty here.
        if (calls.back() != "data") calls.push_back("data");
        threads.push_back(std::this_thread::get_id());
        body.append(d.begin(), d.end());
    }
    void connectionDidFinishLoading(URLConnection&) override {
        std::lock_guard lock(mutex);
        calls.push_back("finish");
        threads.push_back(std::this_thread::get_id());
        done = true;
    }
    void connectionDidFailWithError(URLConnection&, const platform::Error& e) override {
        std::lock_guard lock(mutex);
        calls.push_back("fail");
        threads.push_back(std::this_thread::get_id());
        error = e;
        done = true;
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    std::optional<URLResponse> response;
    std::string body;
    platform::Error error;
    // Set by both finish and fail, so it marks any end of a load. Run-loop predicates read it with
    // load().
    std::atomic<bool> done{false};
    // Read only inside connectionWillSendRequest; set it before the load starts.
    bool refuseRedirects = false;
};

// Ignoring the local cache makes every load reach the server, so server.requests() sees each one.
// The timeout is in seconds.
URLRequest requestFor(const std::string& address, double timeout = 60) {
    return URLRequest(nettest::url(address), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, timeout);
}

// Pumps the calling thread's run loop for at most 20 seconds. A timeout records a test failure but
// still returns the recorder, so later checks report what did arrive.
std::shared_ptr<Recorder> load(const URLRequest& request) {
    auto recorder = std::make_shared<Recorder>();
    URLConnection::connectionWithRequest(request, recorder);  // keeps itself alive
    EXPECT_TRUE(platform::RunLoop::current().runUntil([&] { return recorder->done.load(); }, 20));
    return recorder;
}

TEST(URLConnection, CallbacksArriveInOrderOnTheStartingThreadsLoop) {
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, std::string(200000, 'f'));
    // 200000 bytes in 4096-byte chunks is 49 chunks: 48 full ones and one of 3392 bytes. The
    // recorder still logs them as a single "data" entry.
    r.framing = HTTPServerResponse::Framing::Chunked;
    r.chunkSize = 4096;
    server.route("/feed", r);
    auto recorder = std::make_shared<Recorder>();
    std::thread::id workerId;
    auto worker = platform::Thread::start("feed worker", [&] {
        workerId = std::this_thread::get_id();
        URLConnection::connectionWithRequest(requestFor(server.url("/feed")), recorder);
        // Callbacks are delivered through the loop of the thread that started the connection, so
        // this worker has to run its own loop to receive them.
        platform::RunLoop::current().runUntil([&] { return recorder->done.load(); }, 20);
    });
    worker->join();
    ASSERT_TRUE(recorder->done);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"send", "response", "data", "finish"}));
    EXPECT_EQ(recorder->body.size(), 200000u);
    // With chunked framing no Content-Length is sent, so the expected length is reported as -1.
    EXPECT_EQ(recorder->response->expectedContentLength(), -1);  // chunked: unknown
    EXPECT_EQ(recorder->response->statusCode(), 200);
    EXPECT_EQ(recorder->response->MIMEType(), "text/plain");
    for (auto id : recorder->threads) EXPECT_EQ(id, workerId);
}

TEST(URLConnection, ReportsKnownLengthHeadersAndNon2xxBodies) {
    LoopbackHTTPServer server;
    server.route("/missing", HTTPServerResponse::text(404, "no such page", "text/html; charset=UTF-8"));
    auto recorder = load(requestFor(server.url("/missing")));
    EXPECT_EQ(recorder->calls.back(), "finish");
    EXPECT_EQ(recorder->response->statusCode(), 404);
    // "no such page" is 12 bytes, taken from Content-Length. A 404 still delivers its body and
    // ends in finish, not fail.
    EXPECT_EQ(recorder->response->expectedContentLength(), 12);
    // The charset parameter is reported lowercased, and MIMEType drops the parameters.
    EXPECT_EQ(recorder->response->textEncodingName(), "utf-8");
    EXPECT_EQ(recorder->response->MIMEType(), "text/html");
    EXPECT_EQ(recorder->body, "no such page");
}

// Loads in flight count from start to their end, whichever end it is (a cancel ends at
// once on the starting thread; a connection made and not started is none).
TEST(URLConnection, LoadsInFlightCountEachStartedConnectionUntilItEnds) {
    LoopbackHTTPServer server;
    server.route("/page", HTTPServerResponse::text(200, "page"));
    const std::size_t before = URLConnection::loadsInFlight();
    // Passing false creates the connection without starting it, so it does not count as in flight.
    auto unstarted = URLConnection::create(requestFor(server.url("/page")), std::make_shared<Recorder>(), false);
    EXPECT_EQ(URLConnection::loadsInFlight(), before);

    auto finishing = std::make_shared<Recorder>();
    auto failing = std::make_shared<Recorder>();
    URLConnection::connectionWithRequest(requestFor(server.url("/page")), finishing);
    // Nothing is expected to listen on loopback port 1, so this load ends in fail.
    URLConnection::connectionWithRequest(requestFor("http://127.0.0.1:1/closed"), failing);
    auto cancelled = URLConnection::connectionWithRequest(requestFor(server.url("/page")), std::make_shared<Recorder>());
    // Every started connection counts immediately, before the run loop turns once.
    EXPECT_EQ(URLConnection::loadsInFlight(), before + 3);
    cancelled->cancel();
    EXPECT_EQ(URLConnection::loadsInFlight(), before + 2);
    ASSERT_TRUE(platform::RunLoop::current().runUntil([&] { return finishing->done && failing->done; }, 20));
    EXPECT_EQ(URLConnection::loadsInFlight(), before);
    EXPECT_EQ(finishing->calls.back(), "finish");
    EXPECT_EQ(failing->calls.back(), "fail");
}

// A 100000-byte body stalls after its first 3000 bytes, so the worker's load is still open when
// the main thread cancels it.
TEST(URLConnection, CancelFromTheMainThreadStopsAWorkersConnection) {
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, std::string(100000, 'x'));
    r.stallAfter = 3000;
    server.route("/slow", r);
    auto recorder = std::make_shared<Recorder>();
    std::shared_ptr<URLConnection> connection;
    std::atomic<bool> started{false}, stop{false};
    auto worker = platform::Thread::start("download", [&] {
        connection = URLConnection::connectionWithRequest(requestFor(server.url("/slow")), recorder);
        started = true;
        platform::RunLoop::current().runUntil([&] { return stop.load(); }, 30);
    });
    auto& main = platform::RunLoop::current();
    ASSERT_TRUE(main.runUntil([&] {
        // The recorder is written on the worker thread, so the main thread reads it under its
        // mutex.
        std::lock_guard lock(recorder->mutex);
        return !recorder->body.empty();
    }, 20));
    // A timer on the main loop cancels it, as a feed screen's inactivity timer does.
    bool fired = false;
    // A one-shot timer with zero delay runs the cancel from the main loop's next pass, not inline.
    auto timer = platform::Timer::scheduled(0.0, false, [&](platform::Timer&) {
        connection->cancel();
        fired = true;
    });
    ASSERT_TRUE(main.runUntil([&] { return fired; }, 10));
    std::size_t calls;
    {
        std::lock_guard lock(recorder->mutex);
        calls = recorder->calls.size();
    }
    // Releasing the stall lets the server send the rest of the body. The 0.2 second pass gives any
    // late callback time to arrive, and the checks below expect none after the cancel.
    server.releaseStalls();
    main.runUntil([] { return false; }, 0.2);
    stop = true;
    worker->join();
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->calls.size(), calls);
    EXPECT_NE(recorder->calls.back(), "finish");
    EXPECT_FALSE(recorder->done);
}

// A worker that cancels its connection before it leaves cleans it up itself, even when a
// cancel from the main thread came first and left the clean-up to the worker's loop, which
// the worker no longer runs.
TEST(URLConnection, AWorkersOwnCancelCleansUpAfterACancelFromElsewhere) {
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, std::string(100000, 'x'));
    r.stallAfter = 3000;
    server.route("/slow", r);
    const std::size_t before = URLConnection::loadsInFlight();
    auto recorder = std::make_shared<Recorder>();
    std::shared_ptr<URLConnection> connection;
    std::atomic<bool> leftItsLoop{false}, cancelledElsewhere{false};
    // Written by the worker and read only after join, so it needs no atomic.
    std::size_t inFlightAfterOwnCancel = 0;
    auto worker = platform::Thread::start("download", [&] {
        connection = URLConnection::connectionWithRequest(requestFor(server.url("/slow")), recorder);
        platform::RunLoop::current().runUntil([&] {
            std::lock_guard lock(recorder->mutex);
            return !recorder->body.empty();
        }, 20);
        leftItsLoop = true;
        while (!cancelledElsewhere) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        connection->cancel();  // on its way out, without another pass of its loop
        inFlightAfterOwnCancel = URLConnection::loadsInFlight();
    });
    while (!leftItsLoop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    connection->cancel();  // from the main thread: the clean-up is posted to the worker's loop
    cancelledElsewhere = true;
    worker->join();
    // The count must already be back to before when the worker's own cancel returns, not only
    // after a later loop pass.
    EXPECT_EQ(inFlightAfterOwnCancel, before);
    EXPECT_EQ(URLConnection::loadsInFlight(), before);
    server.releaseStalls();
}

TEST(URLConnection, FollowsRedirectsAndOffersThemToTheDelegate) {
    LoopbackHTTPServer server;
    // A relative target resolves against the server's address. The delegate sees each redirect's
    // status and absolute target before the final response.
    server.route("/old", HTTPServerResponse::redirect(301, "/middle?x=1"));
    server.route("/middle", HTTPServerResponse::redirect(302, server.url("/new")));
    server.route("/new", HTTPServerResponse::text(200, "arrived"));
    auto recorder = load(requestFor(server.url("/old")));
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"send", "redirect 301 " + server.url("/middle?x=1"),
                                        "redirect 302 " + server.url("/new"), "response", "data", "finish"}));
    EXPECT_EQ(recorder->body, "arrived");
    EXPECT_EQ(recorder->response->url().absoluteString(), server.url("/new"));

    auto refusing = std::make_shared<Recorder>();
    // With redirects refused, the 301 itself becomes the response and the load still ends in
    // finish.
    refusing->refuseRedirects = true;
    URLConnection::connectionWithRequest(requestFor(server.url("/old")), refusing);
    platform::RunLoop::current().runUntil([&] { return refusing->done.load(); }, 20);
    EXPECT_EQ(refusing->response->statusCode(), 301);
    EXPECT_EQ(refusing->calls.back(), "finish");
}

// The POST goes to /form, and its 303 makes the follow-up request to /done a GET with no body and
// no Content-Type. requests().at(1) is that second request.
TEST(URLConnection, SeeOtherTurnsAPostIntoAGet) {
    LoopbackHTTPServer server;
    server.route("/form", HTTPServerResponse::redirect(303, "/done"));
    server.route("/done", [](const auto& req) { return HTTPServerResponse::echo(req); });
    auto request = requestFor(server.url("/form"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(platform::dataFromString("a=1"));
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    load(request);
    auto second = server.requests().at(1);
    EXPECT_EQ(second.method, "GET");
    EXPECT_EQ(second.body, "");
    EXPECT_FALSE(second.header("Content-Type"));
}

// A redirect to a file URL fails with an unsupported-URL error after the delegate has seen it. A
// self-redirect stops with too-many-redirects, naming /loop as the failing URL.
TEST(URLConnection, RedirectsLeadOnlyToHTTPAndNotForever) {
    LoopbackHTTPServer server;
    server.route("/to-file", HTTPServerResponse::redirect(302, "file:///etc/passwd"));
    server.route("/loop", HTTPServerResponse::redirect(302, "/loop"));
    auto file = load(requestFor(server.url("/to-file")));
    EXPECT_EQ(file->error.code, platform::url_error::kUnsupportedURL);
    EXPECT_EQ(file->body, "");
    // The delegate still hears of it first (it may take the address for a message).
    EXPECT_EQ(file->calls, (std::vector<std::string>{"send", "redirect 302 file:///etc/passwd", "fail"}));
    auto loop = load(requestFor(server.url("/loop")));
    EXPECT_EQ(loop->error.code, platform::url_error::kHTTPTooManyRedirects);
    EXPECT_EQ(loop->error.userInfo[platform::kErrorFailingURLStringKey].stringValue(), server.url("/loop"));
}

TEST(URLConnection, DecodesGzipAndDeflateAndRejectsCorruptBodies) {
    LoopbackHTTPServer server;
    std::string text(50000, 'z');
    server.route("/gzip", HTTPServerResponse::gzipped(text));
    server.route("/deflate", HTTPServerResponse::deflated(text));
    server.route("/corrupt", HTTPServerResponse::corruptGzip());
    for (const char* path : {"/gzip", "/deflate"}) {
        auto recorder = load(requestFor(server.url(path)));
        EXPECT_EQ(recorder->body, text) << path;
        // A decoded body's length differs from what was sent, so the expected length is -1 even
        // when a length was given.
        EXPECT_EQ(recorder->response->expectedContentLength(), -1) << path;
    }
    // Shows the default Accept-Encoding sent with the first request, the /gzip one.
    EXPECT_EQ(server.requests().at(0).header("Accept-Encoding"), "gzip, deflate");
    auto corrupt = load(requestFor(server.url("/corrupt")));
    EXPECT_EQ(corrupt->calls.back(), "fail");
    EXPECT_EQ(corrupt->error.domain, platform::kURLErrorDomain);
    EXPECT_EQ(corrupt->error.code, platform::url_error::kCannotDecodeContentData);
}

// The server sends 20 bytes and then goes silent. The load has a 30 second timeout, and time is
// moved on by the manual clock rather than by the wall clock.
TEST(URLConnection, SilenceLongerThanTheTimeOutFails) {
    platform::testing::ManualClock clock;
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, "never completes");
    r.stallAfter = 20;
    server.route("/stall", r);
    auto recorder = std::make_shared<Recorder>();
    URLConnection::connectionWithRequest(requestFor(server.url("/stall"), 30), recorder);
    auto& loop = platform::RunLoop::current();
    ASSERT_TRUE(loop.runUntil([&] { return server.requestCount() == 1; }, 20));
    // A short pass lets the connection take in the first bytes before the clock moves.
    loop.runUntil([] { return false; }, 0.05);
    // At 29 seconds, one short of the timeout, the load is still open. Two more seconds take it to
    // 31, past the timeout.
    clock.advance(29);
    EXPECT_FALSE(recorder->done);
    clock.advance(2);
    ASSERT_TRUE(loop.runUntil([&] { return recorder->done.load(); }, 5));
    EXPECT_EQ(recorder->error.code, platform::url_error::kTimedOut);
    EXPECT_EQ(recorder->error.localizedDescription(), "The request timed out.");
    EXPECT_EQ(recorder->error.userInfo[platform::kErrorFailingURLStringKey].stringValue(), server.url("/stall"));
    server.releaseStalls();
}

// The login response sets three cookies. Only session=abc comes back on the next request: the one
// for another domain and the one with Max-Age=0 are not sent.
TEST(URLConnection, SendsAndStoresCookiesUnlessTheRequestSaysNot) {
    platform::testing::TempHome home;
    LoopbackHTTPServer server;
    HTTPServerResponse login = HTTPServerResponse::text(200, "hi");
    login.header("Set-Cookie", "session=abc; Path=/")
        .header("Set-Cookie", "evil=1; Domain=example.com")
        .header("Set-Cookie", "old=1; Max-Age=0");
    server.route("/login", login);
    server.route("/page", [](const auto& req) { return HTTPServerResponse::echo(req); });
    load(requestFor(server.url("/login")));
    load(requestFor(server.url("/page")));
    EXPECT_EQ(server.requests().at(1).header("Cookie"), "session=abc");
    auto plain = requestFor(server.url("/page"));
    // With cookie handling off, no Cookie header is sent even though one is stored for this host.
    plain.setHTTPShouldHandleCookies(false);
    load(plain);
    EXPECT_FALSE(server.requests().at(2).header("Cookie"));
}

TEST(URLConnection, SendsTheBundlesUserAgentUnlessOneIsSet) {
    platform::testing::TempHome home;  // CFBundleName "VarnexTests", CFBundleVersion "1.0"
    LoopbackHTTPServer server;
    load(requestFor(server.url("/")));
    // The default agent is the bundle's name and version joined by a slash.
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "VarnexTests/1.0");
    auto own = requestFor(server.url("/"));
    own.setValueForHTTPHeaderField("Feed Reader 1.0", "User-Agent");
    load(own);
    EXPECT_EQ(server.requests().at(1).header("User-Agent"), "Feed Reader 1.0");
}

TEST(URLConnection, LoadsFileURLs) {
    // mkdtemp replaces the XXXXXX in place and returns null on failure.
    char dir[] = "/tmp/varnex-file-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    std::string path = std::string(dir) + "/feed.xml";
    std::ofstream(path) << std::string(150000, 'q');
    auto recorder = load(URLRequest(platform::URL::fileURLWithPath(path)));
    EXPECT_EQ(recorder->calls.back(), "finish");
    EXPECT_EQ(recorder->body, std::string(150000, 'q'));
    // For a file URL the expected length is the file size, and the MIME type comes from the .xml
    // extension.
    EXPECT_EQ(recorder->response->expectedContentLength(), 150000);
    EXPECT_EQ(recorder->response->MIMEType(), "application/xml");
    EXPECT_FALSE(recorder->response->isHTTP());
    auto missing = load(URLRequest(platform::URL::fileURLWithPath(std::string(dir) + "/none.xml")));
    EXPECT_EQ(missing->error.code, platform::url_error::kFileDoesNotExist);
    std::remove(path.c_str());
    ::rmdir(dir);
}

TEST(URLConnection, UntrustedCertificateFailsWithTheURLErrorAndItsCause) {
    LoopbackHTTPServer server({.tls = true});
    auto recorder = load(requestFor(server.url("/")));
    EXPECT_EQ(recorder->error.domain, platform::kURLErrorDomain);
    EXPECT_EQ(recorder->error.code, platform::url_error::kServerCertificateUntrusted);
    // The URL error keeps the certificate check's own error under the underlying-error key, in the
    // OS-status domain.
    EXPECT_EQ(recorder->error.userInfo[platform::kUnderlyingErrorKey]["domain"].stringValue(),
              platform::kOSStatusErrorDomain);
    // While this override lives, the test certificate is trusted, so the same server now loads to
    // finish.
    testsupport::CAFileOverride trust(testsupport::TestCertificate::shared().certificatePath());
    EXPECT_EQ(load(requestFor(server.url("/")))->calls.back(), "finish");
}

TEST(URLConnection, SynchronousSendOnABackgroundThread) {
    LoopbackHTTPServer server;
    server.route("/data", HTTPServerResponse::text(200, "sync body"));
    std::optional<Data> data;
    std::optional<URLResponse> response;
    platform::Error error;
    platform::Thread::start("sync", [&] {
        // The synchronous call returns the body, or nothing on failure, and fills the response and
        // error through the pointers.
        data = URLConnection::sendSynchronousRequest(requestFor(server.url("/data")), &response, &error);
    })->join();
    ASSERT_TRUE(data);
    EXPECT_EQ(platform::stringFromData(*data), "sync body");
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_FALSE(error.isSet());

    int closedPort;
    {
        // The port is taken from a server that is then destroyed, so nothing listens on it any
        // more.
        LoopbackHTTPServer gone;
        closedPort = gone.port();
    }
    auto failed = URLConnection::sendSynchronousRequest(
        requestFor("http://127.0.0.1:" + std::to_string(closedPort) + "/"), nullptr, &error);
    EXPECT_FALSE(failed);
    EXPECT_EQ(error.code, platform::url_error::kCannotConnectToHost);
}

TEST(URLConnection, ASynchronousSendGivesUpABodyPastItsCap) {
    LoopbackHTTPServer server;
    server.route("/fits", HTTPServerResponse::text(200, std::string(100, 'x')));
    server.route("/announced", HTTPServerResponse::text(200, std::string(101, 'x')));
    // No length, and the peer would not end: it stalls after twice the cap.
    auto endless = HTTPServerResponse::text(200, std::string(4096, 'x'));
    endless.framing = HTTPServerResponse::Framing::Chunked;
    endless.chunkSize = 10;
    endless.stallAfter = 400;
    server.route("/endless", endless);
    platform::Error error;
    // The fourth argument is the body cap in bytes: exactly 100 bytes is accepted.
    auto fits = URLConnection::sendSynchronousRequest(requestFor(server.url("/fits")), nullptr, &error, 100);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), 100u);
    for (const char* path : {"/announced", "/endless"}) {
        SCOPED_TRACE(path);
        // Both the 101-byte body and the unbounded one fail with connection-lost, naming the
        // failing URL.
        EXPECT_FALSE(URLConnection::sendSynchronousRequest(requestFor(server.url(path)), nullptr, &error, 100));
        EXPECT_EQ(error.code, platform::url_error::kNetworkConnectionLost);
        EXPECT_EQ(error.userInfo[platform::kErrorFailingURLStringKey].stringValue(), server.url(path));
    }
}

}  // namespace
