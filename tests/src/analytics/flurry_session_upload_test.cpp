/*
 * Exercises the session upload path against a loopback HTTP server. The fixture points the
 * server-URL setting at the loopback route. It stores a started session, starts a new one, and
 * turns the main run loop while the new session's start-up upload carries the stored one. Tests
 * then check the request's method, header and decoded body. They also check which reply statuses
 * empty the stored list and mark the session sent, and how failed connections, held replies,
 * redirects and sessions stored mid-upload are handled. Settings, the stored-session list and the
 * test clock are shared between steps, and `collector` must point back at `server` before any
 * local server it names is destroyed.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/foundation/file_system.h"
#include "platform/foundation/notification_center.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/flurry_heart_beater.h"
#include "src/analytics/flurry_http_eater.h"
#include "tests/src/analytics/ads/ad_side_test.h"
#include "tests/src/analytics/upload_decoder.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;

class FlurrySessionUploadTest : public AnalyticsTest {
protected:
    // The setting is written before any test starts a session, so uploads reach `server` unless a
    // test changes the setting or calls setServerURL.
    FlurrySessionUploadTest() { platform::Settings::setHostValue(kFlurryServerURLSetting.name, server.url("/aap.do")); }

    // A started session stored, then a new one whose start-up upload carries it.
    // `beforeTheReply` runs once the second upload's request has arrived.
    std::shared_ptr<FlurrySession> uploadOneStoredSession(const std::function<void()>& beforeTheReply = {}) {
        // The first session's own start-up upload has to finish before it is saved; otherwise that
        // upload, not the second one, could carry it.
        auto first = start();
        EXPECT_TRUE(waitForStartUpUploads());
        first->saveSession();
        FlurryAPI::createAndSendSession();
        if (beforeTheReply) {
            // Two requests, because the first session's start-up upload is the first; waiting for
            // the second lets `beforeTheReply` run while that upload still waits for its answer.
            EXPECT_TRUE(requestsArrive(2, collector));
            beforeTheReply();
        }
        // Without a hook this is the only wait, so the second upload runs straight through to its
        // reply.
        EXPECT_TRUE(waitForStartUpUploads());
        // The returned session is the one the second upload was made for, whose internetAvailable
        // flag the tests read.
        return FlurrySession::currentSession();
    }

    // The main loop turns meanwhile: the upload's connection runs on it.
    bool requestsArrive(std::size_t count, testsupport::LoopbackHTTPServer* on = nullptr) {
        // A null `on` falls back to the fixture's own server.
        auto* s = on ? on : &server;
        // runUntil gives false when the count is not reached within the limit of 10, and the test
        // then fails instead of hanging.
        return platform::RunLoop::main().runUntil([&] { return s->requestCount() >= count; }, 10);
    }

    testsupport::LoopbackHTTPServer server;
    // Tests that bring a server of their own point this at it and set it back, so it never
    // outlives that server.
    testsupport::LoopbackHTTPServer* collector = &server;  // the one uploadOneStoredSession watches
};

TEST_F(FlurrySessionUploadTest, TheStartUpUploadPostsTheStoredSessionsAsOctets) {
    server.route("/aap.do", HTTPServerResponse::text(200, ""));
    uploadOneStoredSession();
    // Request 0 is the first session's start-up upload, which has nothing stored; request 1 is the
    // one carrying the saved session.
    ASSERT_EQ(server.requestCount(), 2u);
    HTTPServerRequest request = server.requests()[1];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/aap.do");
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    platform::Value message = decodeUploadMessage(platform::dataFromString(request.body));
    // The decoder answers a dictionary with "error" when the bytes do not parse; streaming the
    // text shows why.
    ASSERT_FALSE(message.contains("error")) << message["error"].stringValue();
    // No test here enables ads, so the flag is 0; the ad test that calls setAppCircleEnabled sees
    // 1.
    EXPECT_EQ(message["requestAds"].intValue(), 0);
    EXPECT_EQ(message["sessions"].count(), 1u);
}

TEST_F(FlurrySessionUploadTest, OnlyAReplyFrom200To399EmptiesTheStoredSessions) {
    struct Case {
        int status;
        bool success;
    } cases[] = {{199, false}, {400, false}, {500, false}, {200, true}, {399, true}};  // the sent marker stays once made
    for (const auto& c : cases) {
        // Clearing the stored list and relaunching gives each case a fresh start, since a sent
        // marker from an earlier case would otherwise stay.
        FlurrySession::setSavedSessions({});
        home.relaunch();
        testsupport::LoopbackHTTPServer peer;
        // The counter is shared and atomic because the handler copy keeps it alive and may run off
        // the test thread.
        auto count = std::make_shared<std::atomic<int>>(0);
        int status = c.status;
        peer.route("/aap.do", [count, status](const HTTPServerRequest&) {
            // Answering the first upload with 500 keeps it from setting the sent marker or the
            // internet flag before the case's own status is tried.
            return HTTPServerResponse::text(++*count == 1 ? 500 : status, "");  // the first upload carries nothing
        });
        platform::Settings::setHostValue(kFlurryServerURLSetting.name, peer.url("/aap.do"));
        collector = &peer;
        // A 1xx status is no final reply: the connection waits for one until its time-out.
        auto current = uploadOneStoredSession([&] {
            // Advancing 21 moves past the connection's time-out, so the 199 case ends as a failure
            // instead of waiting forever.
            if (c.status < 200) clock.advance(21);
        });
        EXPECT_EQ(peer.requestCount(), 2u) << c.status;
        // Tracing 400: the reply is final but outside 200–399, so the stored session stays,
        // nothing is marked sent and the current session records no internet.
        EXPECT_EQ(FlurrySession::savedSessions().empty(), c.success) << c.status;
        EXPECT_EQ(FlurrySession::sentSession(), c.success) << c.status;
        EXPECT_EQ(current->internetAvailable(), c.success) << c.status;
        // Set back before `peer` is destroyed at the end of this iteration.
        collector = &server;
    }
}

TEST_F(FlurrySessionUploadTest, NoConnectionOrNoReplyKeepsTheStoredSessions) {
    // Here the connection itself fails, so the upload never gets a reply of any kind.
    platform::Settings::setHostValue(kFlurryServerURLSetting.name, "http://127.0.0.1:9/aap.do");
    auto current = uploadOneStoredSession();
    EXPECT_EQ(FlurrySession::savedSessions().size(), 1u);
    EXPECT_FALSE(current->internetAvailable());

    auto silent = HTTPServerResponse::text(200, "");
    // A stall after zero bytes lets the request arrive while no reply is ever written.
    silent.stallAfter = 0;
    server.route("/aap.do", silent);
    // setServerURL changes the target at run time, after the setting was read for the first
    // session.
    FlurryAPI::setServerURL(server.url("/aap.do"));
    FlurryAPI::createAndSendSession();
    ASSERT_TRUE(requestsArrive(1));
    // Only the time-out ends the held connection, so the upload finishes as a failure.
    clock.advance(21);  // the connection's time-out
    EXPECT_TRUE(waitForStartUpUploads());
    EXPECT_EQ(FlurrySession::savedSessions().size(), 2u) << "the earlier session joined, as crashed";
    EXPECT_FALSE(FlurrySession::sentSession());
    // Held connections are let go before `server` is destroyed.
    server.releaseStalls();
}

TEST_F(FlurrySessionUploadTest, ARedirectIsFollowed) {
    // The redirect target is on the same server, so both requests are recorded there.
    server.route("/aap.do", HTTPServerResponse::redirect(302, server.url("/collect")));
    server.route("/collect", HTTPServerResponse::text(200, ""));
    uploadOneStoredSession();
    // An empty stored list shows the 200 from the redirected request counted as success.
    EXPECT_TRUE(FlurrySession::savedSessions().empty());
    EXPECT_EQ(server.requests().back().path, "/collect");
}

TEST_F(FlurrySessionUploadTest, ASessionStoredWhileTheUploadWaitsSurvivesItsSuccess) {
    auto count = std::make_shared<std::atomic<int>>(0);
    server.route("/aap.do", [count](const HTTPServerRequest&) {
        auto response = HTTPServerResponse::text(200, "");
        // Only the second request, the upload carrying the stored session, is held.
        if (++*count == 2) response.stallAfter = 0;
        return response;
    });
    uploadOneStoredSession([this] {
        // This session is not in the message already on its way, so a success must not remove it.
        FlurrySession::currentSession()->saveSession();  // stored while the upload waits
        // Releasing only after saving fixes the order: the store changes before the reply is
        // handled.
        server.releaseStalls();
    });
    EXPECT_EQ(FlurrySession::savedSessions().size(), 1u) << "only what was sent is removed";
    EXPECT_TRUE(FlurrySession::sentSession());
}

TEST_F(FlurrySessionUploadTest, AReplyWithAnAdBlockReachesTheParserWhenAdsAreAsked) {
    // The ad caches are set up before the delegate is attached, so the parser has somewhere to put
    // what it reads.
    flurry_ad_side::setUpCaches(kKey);
    auto delegate = std::make_shared<RecordingAdDelegate>();
    FlurryAdParser::instance()->setAdDelegate(delegate);
    // The reply body is an ad block of version 5 closed by its end-of-message marker, sent as
    // octets.
    server.route("/aap.do", HTTPServerResponse::text(200, testsupport::AdBlockWriter().version(5).endOfMessage().bytes(),
                                                     "application/octet-stream"));
    FlurryAPI::setAppCircleEnabled(true);
    start();
    ASSERT_TRUE(waitForStartUpUploads());
    EXPECT_EQ(FlurryAdParser::instance()->adParsingPhase(), 1);
    EXPECT_EQ(FlurryAdParser::instance()->versionId(), 5);
    EXPECT_THAT(delegate->heard, testing::ElementsAre("dataAvailable"));
    EXPECT_EQ(decodeUploadMessage(platform::dataFromString(server.requests()[0].body))["requestAds"].intValue(), 1);

    // The second upload cannot connect, so the parser learns the internet is gone and the delegate
    // hears dataUnavailable after dataAvailable.
    FlurryAPI::setServerURL("http://127.0.0.1:9/aap.do");
    FlurryAPI::createAndSendSession();
    ASSERT_TRUE(waitForStartUpUploads());
    EXPECT_FALSE(FlurryAdParser::instance()->internetAvailable());
    EXPECT_THAT(delegate->heard, testing::ElementsAre("dataAvailable", "dataUnavailable"));
}

TEST_F(FlurrySessionUploadTest, PauseAndEndUploadsLookAtNothing) {
    server.route("/aap.do", HTTPServerResponse::text(200, ""));
    auto current = uploadOneStoredSession();
    // The current session is added back, so the stored list again holds one entry besides the live
    // session.
    FlurrySession::addToSavedSessions(current);  // a copy in the stored list again
    // A 500 would keep sessions in the start-up path; here the counts show the pause and end
    // uploads do not act on their reply.
    server.route("/aap.do", HTTPServerResponse::text(500, ""));
    FlurryAPI::pauseSession();
    FlurryAPI::endSession();
    // Four requests: the two from uploadOneStoredSession, then one for the pause and one for the
    // end, each done by the time its call returns.
    ASSERT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(decodeUploadMessage(platform::dataFromString(server.requests()[2].body))["sessions"].count(), 2u)
        << "the pause sends the stored sessions and the current one";
    EXPECT_EQ(decodeUploadMessage(platform::dataFromString(server.requests()[3].body))["sessions"].count(), 1u)
        << "the end sends the stored ones";
    EXPECT_EQ(FlurrySession::savedSessions().size(), 2u) << "the ended session joined them";
}

TEST_F(FlurrySessionUploadTest, TheEndUploadWaitsForItsReplyWithoutTheStoreLock) {
    server.route("/aap.do", HTTPServerResponse::text(200, ""));
    uploadOneStoredSession();
    // Counting first lets the other thread wait for exactly the end upload's request.
    const std::size_t before = server.requestCount();
    HTTPServerResponse held = HTTPServerResponse::text(200, "");
    held.stallAfter = 0;
    server.route("/aap.do", held);
    // Another thread reaches for the lock while the end upload's reply is held.
    std::atomic<int> lockWasFree{-1};
    std::thread other([&] {
        if (server.waitForRequests(before + 1)) {
            // try_to_lock never blocks, so a lock held across the wait shows as owns_lock() false
            // instead of a deadlock.
            std::unique_lock lock(FlurrySession::sessionStoreLock(), std::try_to_lock);
            lockWasFree = lock.owns_lock();
        }
        // Released outside the check, so endSession returns even when the wait failed, and join
        // cannot hang.
        server.releaseStalls();
    });
    // endSession blocks on this thread until `other` releases the held reply.
    FlurryAPI::endSession();
    other.join();
    EXPECT_EQ(lockWasFree, 1);
    // One more request: the end upload is sent once and not retried.
    EXPECT_EQ(server.requestCount(), before + 1);
}

TEST(FlurryHTTPEaterTest, URLsAreBuiltFromTheirParts) {
    // A missing scheme becomes http, and port 0 or 80 is left out of the URL; a missing path
    // leaves no trailing slash. A query given as a string is used as is, and a dictionary is
    // joined as key=value pairs with &.
    struct Case {
        std::optional<std::string> scheme, host;
        int port;
        std::optional<std::string> path;
        platform::Value query;
        std::string expected;
    } cases[] = {
        {std::nullopt, "example.test", 0, "aap.do", {}, "http://example.test/aap.do"},
        {"https", "example.test", 80, std::nullopt, {}, "https://example.test"},
        {std::nullopt, "example.test", 8080, "a/b", "x=1", "http://example.test:8080/a/b?x=1"},
        {std::nullopt, "h", 0, "p", platform::Value::dictionary({{"a", "1"}, {"b", 2}}), "http://h/p?a=1&b=2"},
    };
    for (const auto& c : cases) {
        auto url = FlurryHTTPEater::urlWithProtocolHostPortPathQuery(c.scheme, c.host, c.port, c.path, c.query);
        // A null result would make the next line dereference nothing, so it stops the loop there.
        ASSERT_TRUE(url) << c.expected;
        EXPECT_EQ(url->absoluteString(), c.expected);
    }
}

// On the real clock: the main thread waits inside the pause upload, and the run loop
// turning there keeps the heartbeat going.
TEST(FlurryPauseUploadTest, ASilentServerHoldsThePauseFiveSecondsWithTheHeartbeatGoing) {
    // A temporary home keeps this test's stored sessions and settings apart from others'.
    platform::testing::TempHome home;
    auto count = std::make_shared<std::atomic<int>>(0);
    testsupport::LoopbackHTTPServer server;
    server.route("/aap.do", [count](const HTTPServerRequest&) {
        auto response = HTTPServerResponse::text(200, "");
        // The first request, the start-up upload, is answered; every later one is held, so the
        // pause upload gets no reply.
        if (++*count > 1) response.stallAfter = 0;
        return response;
    });
    platform::Settings::setHostValue(kFlurryServerURLSetting.name, server.url("/aap.do"));
    FlurryAPI::startSession("TESTKEY0123456789ABC");
    // The start-up upload has to end before the pause, or the pause's request would not be the
    // second.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return flurry_uploads::startUpUploadsInFlight() == 0; }, 30));
    int beats = 0;
    // The shared int only serves as the observer's owner token.
    auto owner = std::make_shared<int>(0);
    platform::NotificationCenter::defaultCenter().addObserver(owner, kFlurryHeartBeatNotification, nullptr,
                                                              [&](const platform::Notification&) { ++beats; });
    auto began = std::chrono::steady_clock::now();
    // pauseSession waits on the main thread until its own limit of about five seconds passes,
    // since the reply never comes.
    FlurryAPI::pauseSession();
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    server.releaseStalls();
    EXPECT_GE(waited, 4.9);
    // The long timeout would hold it 20 s: a slow machine adds to the 5 s, never that much.
    EXPECT_LT(waited, 19);
    // At least four heartbeats in about five seconds show the run loop kept turning during the
    // wait.
    EXPECT_GE(beats, 4);
    // Two requests: the start-up upload and the pause, with no retry.
    EXPECT_EQ(*count, 2);
}

}  // namespace
