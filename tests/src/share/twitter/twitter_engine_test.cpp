// The Twitter engine against a loopback API server: every operation's request, the
// client headers and credentials, the reply handling (success, 304, 401, a generic reply
// taken at its head, a malformed reply), closing connections, challenges and images.
#include <gmock/gmock.h>

#include <functional>

#include "platform/foundation/base64.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/ui/image.h"
#include "src/share/twitter/data_base64.h"
#include "src/share/twitter/rv_twitter_engine.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/temp_home.h"

namespace {

using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// Logs each delegate callback as one string: its kind, the request identifier, and either the
// error's domain and code or the count of the received value. A test can then compare the whole
// sequence with one vector.
struct Recorder : RVTwitterEngineDelegate {
    std::vector<std::string> calls;
    void requestSucceeded(const std::string& id) override { calls.push_back("succeeded " + id); }
    void requestFailedWithError(const std::string& id, const platform::Error& e) override {
        calls.push_back("failed " + id + " " + e.domain + " " + std::to_string(e.code));
    }
    void statusesReceivedForRequest(const platform::Value& v, const std::string& id) override {
        calls.push_back("statuses " + id + " " + std::to_string(v.count()));
    }
    void directMessagesReceivedForRequest(const platform::Value& v, const std::string& id) override {
        calls.push_back("messages " + id + " " + std::to_string(v.count()));
    }
    void userInfoReceivedForRequest(const platform::Value& v, const std::string& id) override {
        calls.push_back("users " + id + " " + std::to_string(v.count()));
    }
    void miscInfoReceivedForRequest(const platform::Value& v, const std::string& id) override {
        calls.push_back("misc " + id + " " + std::to_string(v.count()));
    }
    void imageReceivedForRequest(const std::shared_ptr<platform::Image>& image, const std::string& id) override {
        calls.push_back("image " + id + (image ? " decoded" : " none"));
    }
};

// Each test gets a fresh loopback server, recorder and engine, so request counts and recorded
// calls start from zero.
class TwitterEngineTest : public platform::testing::TempHomeTest {
protected:
    LoopbackHTTPServer server;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<RVTwitterEngine> engine;

    void SetUp() override {
        // The API host setting names the loopback server's port, so API requests go to this
        // server.
        platform::Settings::setHostValue(kTwitterAPIHostSetting.name, "127.0.0.1:" + std::to_string(server.port()));
        engine = RVTwitterEngine::twitterEngineWithDelegate(recorder);
        // Secure connections are turned off so the engine speaks plain HTTP, which the loopback
        // server serves.
        engine->setUsesSecureConnection(false);
        // Any path without a route gets a small XML 200 reply.
        server.setFallback([](const HTTPServerRequest&) { return HTTPServerResponse::text(200, "<ok>1</ok>", "text/xml"); });
    }

    // Runs the loop until the delegate has heard `count` calls.
    bool waitForCalls(std::size_t count) {
        // Returns whether the condition came true within the 20-second limit, so callers can
        // ASSERT on it.
        return platform::RunLoop::current().runUntil([&] { return recorder->calls.size() >= count; }, 20);
    }
    // Runs the loop until the server has had `count` requests.
    bool waitForRequests(std::size_t count) {
        return platform::RunLoop::current().runUntil([&] { return server.requestCount() >= count; }, 20);
    }
    // Pass the running total of requests expected, as in lastRequest(2) for a test's second call.
    // The newest request is returned.
    HTTPServerRequest lastRequest(std::size_t count = 1) {
        EXPECT_TRUE(waitForRequests(count));
        return server.requests().back();
    }
};

TEST_F(TwitterEngineTest, EveryOperationSendsItsRequest) {
    using Op = std::function<RVTwitterIdentifier(RVTwitterEngine&)>;
    const std::string long40(40, 'x');
    // Shows how arguments become requests. Zero pages, zero ids and empty optionals are left out
    // of the query. A count of zero on the followed timeline becomes count=20. Names are
    // percent-encoded, slashes included. An empty delivery method is sent as "none". 4294967297 is
    // 2^32 + 1, so the id must not be cut to 32 bits. A POST with arguments repeats them in its
    // body and adds source. A path-only POST has "?source=rvtwitterengine" as its whole body.
    struct Case {
        Op op;
        const char* line;  // method and target
        const char* body;
    } cases[] = {
        {[](auto& e) { return e.sendUpdate("hi there"); }, "POST /statuses/update.xml?status=hi%20there",
         "status=hi%20there&source=rvtwitterengine"},
        {[](auto& e) { return e.sendUpdateInReplyTo("a&b", 77); },
         "POST /statuses/update.xml?status=a%26b&in_reply_to_status_id=77",
         "status=a%26b&in_reply_to_status_id=77&source=rvtwitterengine"},
        {[](auto& e) { return e.deleteUpdate(5); }, "POST /statuses/destroy/5.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.markUpdateAsFavorite(6, true); }, "POST /favorites/create/6.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.markUpdateAsFavorite(6, false); }, "POST /favorites/destroy/6.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.getUpdate(4294967297); }, "GET /statuses/show/4294967297.xml", ""},
        {[](auto& e) { return e.getFeaturedUsers(); }, "GET /statuses/featured.xml", ""},
        {[](auto& e) { return e.getFollowersIncludingCurrentStatus(false); }, "GET /statuses/followers.xml?lite=true", ""},
        {[](auto& e) { return e.getFollowersIncludingCurrentStatus(true); }, "GET /statuses/followers.xml", ""},
        {[](auto& e) { return e.getRecentlyUpdatedFriendsForStartingAtPage(std::nullopt, 2); },
         "GET /statuses/friends.xml?page=2", ""},
        {[](auto& e) { return e.getRecentlyUpdatedFriendsForStartingAtPage("bob", 0); }, "GET /statuses/friends/bob.xml", ""},
        {[](auto& e) { return e.getUserInformationForEmail("a@b.c"); }, "GET /users/show.xml?email=a%40b.c", ""},
        {[](auto& e) { return e.getUserInformationFor("../../x?y"); }, "GET /users/show/..%2F..%2Fx%3Fy.xml", ""},
        {[](auto& e) { return e.getDirectMessagesSinceIDStartingAtPage(9, 3); },
         "GET /direct_messages.xml?since_id=9&page=3", ""},
        {[](auto& e) { return e.getDirectMessagesSinceStartingAtPage(platform::Date{1219842525}, 0); },
         "GET /direct_messages.xml?since=Wed%2C%2027%20Aug%202008%2013%3A08%3A45%20GMT", ""},
        {[](auto& e) { return e.getSentDirectMessagesSinceIDStartingAtPage(0, 1); }, "GET /direct_messages/sent.xml?page=1", ""},
        {[](auto& e) { return e.getSentDirectMessagesSinceStartingAtPage(std::nullopt, 0); }, "GET /direct_messages/sent.xml", ""},
        {[](auto& e) { return e.sendDirectMessageTo("yo", "bob"); }, "POST /direct_messages/new.xml?text=yo&user=bob",
         "text=yo&user=bob&source=rvtwitterengine"},
        {[](auto& e) { return e.deleteDirectMessage(8); }, "POST /direct_messages/destroy/8.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.getFavoriteUpdatesForStartingAtPage("bob", 2); }, "GET /favorites/bob.xml?page=2", ""},
        {[](auto& e) { return e.getFavoriteUpdatesForStartingAtPage(std::nullopt, 0); }, "GET /favorites.xml", ""},
        {[](auto& e) { return e.getRepliesStartingAtPage(4); }, "GET /statuses/replies.xml?page=4", ""},
        {[](auto& e) { return e.getPublicTimelineSinceID(12); }, "GET /statuses/public_timeline.xml?since_id=12", ""},
        {[](auto& e) { return e.getUserUpdatesArchiveStartingAtPage(0); }, "GET /account/archive.xml", ""},
        {[](auto& e) { return e.getUserTimelineForSinceIDStartingAtPageCount("bob", 1, 2, 3); },
         "GET /statuses/user_timeline/bob.xml?since_id=1&page=2&count=3", ""},
        {[](auto& e) { return e.getUserTimelineForSinceStartingAtPageCount(std::nullopt, std::nullopt, 2, 0); },
         "GET /statuses/user_timeline.xml?page=2", ""},
        {[](auto& e) { return e.getUserTimelineForSinceCount(std::nullopt, std::nullopt, 5); },
         "GET /statuses/user_timeline.xml?count=5", ""},
        {[](auto& e) { return e.getFollowedTimelineForSinceIDStartingAtPageCount(std::nullopt, 0, 0, 0); },
         "GET /statuses/friends_timeline.xml?count=20", ""},
        {[](auto& e) { return e.getFollowedTimelineForSinceStartingAtPageCount("bob", std::nullopt, 1, 7); },
         "GET /statuses/friends_timeline/bob.xml?page=1&count=7", ""},
        {[](auto& e) { return e.getFollowedTimelineForSinceStartingAtPage(std::nullopt, std::nullopt, 0); },
         "GET /statuses/friends_timeline.xml?count=20", ""},
        {[](auto& e) { return e.getDowntimeSchedule(); }, "GET /help/downtime_schedule.xml", ""},
        {[](auto& e) { return e.testService(); }, "GET /help/test.xml", ""},
        {[](auto& e) { return e.block("bob"); }, "POST /blocks/create/bob.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.unblock("bob"); }, "POST /blocks/destroy/bob.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.enableUpdatesFor("bob"); }, "POST /friendships/create/bob.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.disableUpdatesFor("bob"); }, "POST /friendships/destroy/bob.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.enableNotificationsFor("bob"); }, "POST /notifications/follow/bob.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.disableNotificationsFor("bob"); }, "POST /notifications/leave/bob.xml", "?source=rvtwitterengine"},
        {[](auto& e) { return e.isUserReceivingUpdatesFor("a", "b"); }, "GET /friendships/exists.xml?user_a=a&user_b=b", ""},
        {[](auto& e) { return e.setNotificationsDeliveryMethod(""); },
         "POST /account/update_delivery_device.xml?device=none", "?source=rvtwitterengine"},
        {[long40](auto& e) { return e.setLocation(long40); },
         "POST /account/update_location.xml?location=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         "location=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx&source=rvtwitterengine"},
        {[](auto& e) { return e.getRateLimitStatus(); }, "GET /account/rate_limit_status.xml", ""},
        {[](auto& e) { return e.endUserSession(); }, "GET /account/end_session", ""},
        {[](auto& e) { return e.checkUserCredentials(); }, "GET /account/verify_credentials.xml", ""},
    };
    // The server keeps every request, so each case waits for one more than before and reads the
    // last one.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        RVTwitterIdentifier id = c.op(*engine);
        // An empty identifier would mean the engine started no request.
        ASSERT_TRUE(id) << c.line;
        ASSERT_TRUE(waitForRequests(++seen)) << c.line;
        HTTPServerRequest request = server.requests().back();
        EXPECT_EQ(request.method + " " + request.target, c.line);
        EXPECT_EQ(request.body, c.body) << c.line;
    }
    // Replies from the fallback may still be in flight. Closing every connection brings the count
    // to zero for the checks below.
    engine->closeAllConnections();

    // A required argument missing makes no request.
    EXPECT_FALSE(engine->sendUpdate(std::nullopt));
    EXPECT_FALSE(engine->sendDirectMessageTo("x", std::nullopt));
    EXPECT_FALSE(engine->getUserInformationFor(std::nullopt));
    EXPECT_FALSE(engine->setLocation(std::nullopt));
    EXPECT_EQ(engine->numberOfConnections(), 0u);
}

TEST_F(TwitterEngineTest, AnUpdateIsCutTo140CharactersNeverHalfACharacter) {
    // 141 letters are cut to 140.
    std::string text(141, 'a');
    engine->sendUpdate(text);
    EXPECT_EQ(lastRequest().body, "status=" + std::string(140, 'a') + "&source=rvtwitterengine");

    // 139 letters and a character outside the basic plane (two units): it would be split.
    std::string astral = std::string(139, 'b') + "\xF0\x9F\x98\x80";
    engine->sendUpdate(astral);
    // 139 letters plus the two-unit character would make 141 units, and cutting at 140 would split
    // the pair. So the whole character is dropped and 139 letters remain.
    EXPECT_EQ(lastRequest(2).body, "status=" + std::string(139, 'b') + "&source=rvtwitterengine");
}

TEST_F(TwitterEngineTest, ClientHeadersAndOneLineBasicCredentials) {
    // "user:password" is 40 + 1 + 60 = 101 bytes, which encode to 136 base64 characters.
    std::string user(40, 'u'), password(60, 'p');  // long enough for a line break at 80
    engine->setUsernamePassword(user, password);
    engine->getRateLimitStatus();
    HTTPServerRequest request = lastRequest();
    EXPECT_EQ(request.header("X-Twitter-Client"), "RVTwitterEngine");
    EXPECT_EQ(request.header("X-Twitter-Client-Version"), "1.0");
    EXPECT_EQ(request.header("X-Twitter-Client-URL"), kTwitterClientURLSetting.defaultValue);
    // The credentials must still be found in the one Authorization header, so the encoded text
    // carries no line break.
    EXPECT_TRUE(LoopbackHTTPServer::hasBasicCredentials(request, user, password));
    EXPECT_EQ(RVTwitterEngine::version(), "1.0.8");
}

// 304 counts as success with zero statuses. 401 and 500 give only a failure, in domain HTTP with
// the status code. An unclosed XML element first succeeds at the HTTP level and then fails in the
// parser's domain. An empty 200 body gives success alone.
TEST_F(TwitterEngineTest, RepliesReachTheDelegateByKind) {
    struct Case {
        std::function<RVTwitterIdentifier(RVTwitterEngine&)> op;
        const char* path;
        HTTPServerResponse reply;
        std::vector<std::string> calls;  // "ID" stands for the identifier
    } cases[] = {
        {[](auto& e) { return e.getUpdate(1); }, "/statuses/show/1.xml",
         HTTPServerResponse::text(200, "<status><id>1</id></status>"), {"succeeded ID", "statuses ID 1"}},
        {[](auto& e) { return e.getPublicTimelineSinceID(0); }, "/statuses/public_timeline.xml",
         HTTPServerResponse::text(304, ""), {"succeeded ID", "statuses ID 0"}},
        {[](auto& e) { return e.getFeaturedUsers(); }, "/statuses/featured.xml",
         HTTPServerResponse::text(401, "<hash><error>no</error></hash>"), {"failed ID HTTP 401"}},
        {[](auto& e) { return e.getDirectMessagesSinceIDStartingAtPage(0, 0); }, "/direct_messages.xml",
         HTTPServerResponse::text(200, "<statuses><status><id>1</id></statuses>"),
         {"succeeded ID", "failed ID NSXMLParserErrorDomain 76"}},
        {[](auto& e) { return e.getRateLimitStatus(); }, "/account/rate_limit_status.xml",
         HTTPServerResponse::text(200, "<hash><remaining_hits>3</remaining_hits></hash>"), {"succeeded ID", "misc ID 1"}},
        {[](auto& e) { return e.getUserInformationFor("bob"); }, "/users/show/bob.xml",
         HTTPServerResponse::text(200, "<user><id>1</id></user>"), {"succeeded ID", "users ID 1"}},
        {[](auto& e) { return e.testService(); }, "/help/test.xml", HTTPServerResponse::text(500, ""),
         {"failed ID HTTP 500"}},
        {[](auto& e) { return e.getUpdate(2); }, "/statuses/show/2.xml", HTTPServerResponse::text(200, ""),
         {"succeeded ID"}},
    };
    // The paths are all different, so every route is registered before the first request.
    for (auto& c : cases) server.route(c.path, c.reply);
    for (auto& c : cases) {
        recorder->calls.clear();
        RVTwitterIdentifier id = c.op(*engine);
        ASSERT_TRUE(id) << c.path;
        ASSERT_TRUE(waitForCalls(c.calls.size())) << c.path;
        // The loop runs another 50 ms, so any extra callback would show up in the comparison.
        platform::RunLoop::current().runUntil([] { return false; }, 0.05);
        std::vector<std::string> expected;
        // The first "ID" in each expected string is replaced by the real identifier.
        for (std::string call : c.calls) expected.push_back(call.replace(call.find("ID"), 2, *id));
        EXPECT_EQ(recorder->calls, expected) << c.path;
        // Each finished request releases its connection.
        EXPECT_EQ(engine->numberOfConnections(), 0u) << c.path;
    }
}

TEST_F(TwitterEngineTest, AGenericRequestSucceedsAtItsHeadWithoutReadingItsBody) {
    // The 1 MiB body would stall after 200 bytes. Success is reported after only the head is read,
    // and the connection is dropped.
    HTTPServerResponse endless = HTTPServerResponse::text(200, std::string(1 << 20, 'x'));
    endless.stallAfter = 200;  // the head and a little of the body, then nothing
    server.route("/account/end_session", endless);
    RVTwitterIdentifier id = engine->endUserSession();
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"succeeded " + *id}));
    EXPECT_EQ(engine->numberOfConnections(), 0u);
    // Lets the stalled reply go on once the checks are done.
    server.releaseStalls();
}

TEST_F(TwitterEngineTest, ClosingConnectionsSilencesThem) {
    // stallAfter of 0 means the server sends nothing, so both requests stay open.
    HTTPServerResponse stalled = HTTPServerResponse::text(200, "<statuses></statuses>");
    stalled.stallAfter = 0;
    server.route("/statuses/show/1.xml", stalled);
    server.route("/statuses/show/2.xml", stalled);
    RVTwitterIdentifier a = engine->getUpdate(1), b = engine->getUpdate(2);
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(engine->numberOfConnections(), 2u);
    EXPECT_THAT(engine->connectionIdentifiers(), ::testing::UnorderedElementsAre(*a, *b));
    engine->closeConnection(*a);
    EXPECT_EQ(engine->numberOfConnections(), 1u);
    engine->closeAllConnections();
    EXPECT_EQ(engine->numberOfConnections(), 0u);
    server.releaseStalls();
    // The loop runs 100 ms after the stalls are released. The closed connections must report
    // nothing in that time.
    platform::RunLoop::current().runUntil([] { return false; }, 0.1);
    EXPECT_TRUE(recorder->calls.empty());
}

// The API host answers its Digest challenge with the set credentials. The image server has the
// same address but another port, and it gets a 401 because no credentials are ever sent to it.
TEST_F(TwitterEngineTest, CredentialsAnswerChallengesOnlyFromTheAPIHost) {
    // Both servers challenge with Digest, so the preemptive Basic header is not enough.
    auto digestRoute = [](const HTTPServerRequest& r) {
        if (LoopbackHTTPServer::hasDigestCredentials(r, "reader", "secret", "api", "n0nce"))
            return HTTPServerResponse::text(200, "<user><id>1</id></user>");
        return HTTPServerResponse::digestChallenge("api", "n0nce");
    };
    server.route("/users/show/bob.xml", digestRoute);
    LoopbackHTTPServer images;
    images.route("/a.png", digestRoute);
    engine->setUsernamePassword("reader", "secret");

    RVTwitterIdentifier api = engine->getUserInformationFor("bob");
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"succeeded " + *api, "users " + *api + " 1"}));

    recorder->calls.clear();
    RVTwitterIdentifier image = engine->getImageAtURL(images.url("/a.png"));
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"failed " + *image + " HTTP 401"}));
    // Not even a preemptive Basic header reaches the image server.
    for (const HTTPServerRequest& r : images.requests()) EXPECT_FALSE(r.header("Authorization"));
}

TEST_F(TwitterEngineTest, ImagesArePlainRequestsDecodedForTheDelegate) {
    // Base64 text of an image, served as image/png so the engine decodes it for the delegate.
    const char* kPixel = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    server.route("/pics/a%20b.png",
                 HTTPServerResponse::text(200, platform::stringFromData(*platform::base64Decode(kPixel)), "image/png"));
    engine->setUsernamePassword("reader", "secret");
    // The space in the path is sent percent-encoded. Image requests carry no credentials or client
    // headers, even with a username set.
    RVTwitterIdentifier id = engine->getImageAtURL(server.url("/pics/a b.png"));
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"succeeded " + *id, "image " + *id + " decoded"}));
    HTTPServerRequest request = server.requests().back();
    EXPECT_EQ(request.target, "/pics/a%20b.png");
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_FALSE(request.header("X-Twitter-Client"));
}

TEST_F(TwitterEngineTest, APIDomainFallsBackToTheSetting) {
    // A domain that is set is returned as is. An empty one falls back to the host setting, here
    // the loopback server.
    engine->setAPIDomain("example.org");
    EXPECT_EQ(engine->APIDomain(), "example.org");
    engine->setAPIDomain("");
    EXPECT_EQ(engine->APIDomain(), "127.0.0.1:" + std::to_string(server.port()));
    // An empty token drops the source from POSTs, so the path-only delete that otherwise carries
    // "?source=rvtwitterengine" is sent with an empty body.
    engine->setClientNameVersionURLToken("N", "2", "u", "");
    engine->deleteUpdate(1);
    EXPECT_EQ(lastRequest().body, "");
}

TEST(TwitterBase64Test, LineLengthsAndLenientReading) {
    struct Case {
        std::string bytes;
        std::size_t lineLength;
        const char* encoded;
    } cases[] = {
        {"foobar", 0, "Zm9vYmFy"},
        {"foobar", 4, "Zm9v\nYmFy\n"},
        {"foobar", 6, "Zm9vYmFy\n"},           // a group that reaches the length ends the line
        {"foob", 8, "Zm9vYg==\n"},
        {std::string(60, 'x'), 80, "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\n"},
        {"", 80, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64EncodingWithLineLength(platform::dataFromString(c.bytes), c.lineLength), c.encoded) << c.bytes;
        // Each encoding must decode back to the original bytes.
        EXPECT_EQ(platform::stringFromData(dataWithBase64EncodedString(c.encoded)), c.bytes) << c.encoded;
    }
    // Characters outside the alphabet ("*", CR, LF) are skipped, and reading stops at the first
    // "=", ignoring what follows.
    EXPECT_EQ(platform::stringFromData(dataWithBase64EncodedString("Zm9v*YmF\r\ny=ignored")), "foobar");
    // Padding is optional: "Zm9vYg" decodes to "foob".
    EXPECT_EQ(platform::stringFromData(dataWithBase64EncodedString("Zm9vYg")), "foob");
    // One leftover character carries fewer than 8 bits, so it adds no byte.
    EXPECT_EQ(platform::stringFromData(dataWithBase64EncodedString("Zm9vY")), "foo");
}

}  // namespace
