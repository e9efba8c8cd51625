// Kept-alive connections: reused only when the server allows more than 5 requests, for as
// long as it says; never for an HTTP/1.0 answer without "keep-alive"; and a kept
// connection the server dropped is retried once on a new one, but a response cut after
// it began is a failure, never sent again.
#include "platform/foundation/clock.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Each test gets its own loopback server, whose per-request connection numbers reveal whether a
// connection was reused.
class ASIKeepAlive : public asitest::ASITest {
protected:
    // Runs one request to completion, flags any error together with its path, and returns the
    // request so the test can read its connection details afterwards.
    std::shared_ptr<ASIHTTPRequest> fetch(const std::string& path) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url(path)));
        request->startSynchronous();
        EXPECT_FALSE(request->error().isSet()) << path << ": " << request->error().description();
        return request;
    }
    // The server's connection number of each request, in order.
    std::vector<std::size_t> connections() const {
        std::vector<std::size_t> out;
        // Each recorded request carries the server-side connection it arrived on, so two equal
        // numbers mean the second request reused the first one's connection.
        for (const auto& r : server.requests()) out.push_back(r.connection);
        return out;
    }

    LoopbackHTTPServer server;
};

// One response shape, and whether the next request should share the connection the first one used.
struct KeepAliveCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> rawStatusLine;  // an HTTP/1.0 answer
    bool reused;
};

class ASIKeepAliveRule : public ASIKeepAlive, public ::testing::WithParamInterface<KeepAliveCase> {};

TEST_P(ASIKeepAliveRule, DecidesWhetherTheNextRequestSharesTheConnection) {
    const KeepAliveCase& c = GetParam();
    HTTPServerResponse response = HTTPServerResponse::text(200, "ok");
    for (const auto& [n, v] : c.headers) response.header(n, v);
    // For the HTTP/1.0 case the whole reply is built as raw text, with the same headers repeated
    // and a Content-Length of 2 to match the body "ok".
    if (c.rawStatusLine) {
        std::string head = *c.rawStatusLine + "\r\nContent-Length: 2\r\n";
        for (const auto& [n, v] : c.headers) head += n + ": " + v + "\r\n";
        response.raw = head + "\r\nok";
    }
    server.route("/a", response);
    auto first = fetch("/a");
    auto second = fetch("/a");
    auto ids = connections();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0] == ids[1], c.reused);
    // The client's own verdict on the first request must agree with what the server saw.
    EXPECT_EQ(first->connectionCanBeReused(), c.reused);
    EXPECT_EQ(first->requestID().has_value(), true);
    // Every request gets its own ID, even when two of them share a connection.
    EXPECT_NE(first->requestID(), second->requestID());
}

// No Keep-Alive header allows reuse; max=5 does not but max=6 does, so the limit must be more than
// 5; a timeout with no max counts as no reuse; a plain HTTP/1.0 answer never allows it.
INSTANTIATE_TEST_SUITE_P(
    Responses, ASIKeepAliveRule,
    ::testing::Values(KeepAliveCase{"no_keep_alive_header", {}, std::nullopt, true},
                      KeepAliveCase{"max_5", {{"Keep-Alive", "timeout=15, max=5"}}, std::nullopt, false},
                      KeepAliveCase{"max_6", {{"Keep-Alive", "timeout=15, max=6"}}, std::nullopt, true},
                      KeepAliveCase{"no_max", {{"Keep-Alive", "timeout=15"}}, std::nullopt, false},
                      KeepAliveCase{"http_1_0", {}, "HTTP/1.0 200 OK", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ASIKeepAlive, AnIdleConnectionLastsAsLongAsTheServerSays) {
    // The manual clock passes the 15-second timeout without waiting: 14 seconds on, the connection
    // is still shared, and 16 seconds after that, 30 in all, a new one is opened.
    platform::testing::ManualClock clock;
    server.route("/a", HTTPServerResponse::text(200, "ok").header("Keep-Alive", "timeout=15, max=100"));
    auto first = fetch("/a");
    EXPECT_EQ(first->persistentConnectionTimeoutSeconds(), 15.0);
    clock.advance(14);
    auto second = fetch("/a");
    EXPECT_EQ(second->connectionID(), first->connectionID());
    clock.advance(16);
    fetch("/a");
    auto ids = connections();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
}

TEST_F(ASIKeepAlive, ALostKeptConnectionIsRetriedOnceOnANewOne) {
    server.route("/a", HTTPServerResponse::text(200, "ok"));
    fetch("/a");
    // The server drops the idle connection without the client noticing, so the next request first
    // tries the stale one.
    server.closeIdleConnections();
    auto again = fetch("/a");
    // One resend shows in retryCount, and the server recorded just two requests, so the try on the
    // dropped connection never arrived as a request.
    EXPECT_EQ(again->retryCount(), 1);
    EXPECT_EQ(again->responseString(), "ok");
    auto ids = connections();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(ASIKeepAlive, OnlyOnce) {
    server.route("/a", HTTPServerResponse::text(200, "ok"));
    HTTPServerResponse dropped = HTTPServerResponse::text(200, "never");
    dropped.closeAfter = 0;  // read the request, then hang up without a word
    server.route("/dropped", dropped);
    fetch("/a");
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/dropped")));
    request->startSynchronous();
    EXPECT_EQ(request->error().code, asi_error::kConnectionFailure);
    EXPECT_EQ(request->error().localizedDescription(), "A connection failure occurred");
    // The resend fails as well but is not tried again, so retryCount stays at 1.
    EXPECT_EQ(request->retryCount(), 1);
    EXPECT_EQ(server.requestCount(), 3u);  // /a, then /dropped on the kept connection and on a new one
}

TEST_F(ASIKeepAlive, NotAttemptedWhenTurnedOff) {
    server.route("/a", HTTPServerResponse::text(200, "ok"));
    for (int i = 0; i < 2; ++i) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/a")));
        request->setShouldAttemptPersistentConnection(false);
        request->startSynchronous();
        // With persistence off, each request reports connection ID 0 and the server sees two
        // different connections.
        EXPECT_EQ(request->connectionID(), 0);
    }
    auto ids = connections();
    EXPECT_NE(ids[0], ids[1]);
}

struct CutResponse {
    const char* name;
    bool onKeptConnection;
    std::size_t cutAfter;  // bytes of the response sent before the connection closes
};

class ASICutResponse : public ASIKeepAlive, public ::testing::WithParamInterface<CutResponse> {};

TEST_P(ASICutResponse, IsAFailureAndNeverSentAgain) {
    const CutResponse& c = GetParam();
    server.route("/a", HTTPServerResponse::text(200, "ok"));
    HTTPServerResponse cut = HTTPServerResponse::text(200, asitest::pattern(5000));
    cut.closeAfter = c.cutAfter;
    server.route("/post", cut);
    if (c.onKeptConnection) fetch("/a");
    // Counted after the optional warm-up request, so the final check counts only the POST's own
    // attempts.
    std::size_t before = server.requestCount();

    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/post")));
    request->setRequestMethod("POST");
    request->appendPostData(platform::Data{'x'});
    request->startSynchronous();
    EXPECT_EQ(request->error().code, asi_error::kConnectionFailure);
    // A cut on a fresh connection, or any cut once the answer has begun, is not resent: the server
    // sees exactly one POST.
    EXPECT_EQ(request->retryCount(), 0);
    EXPECT_EQ(server.requestCount(), before + 1);
}

// cutAfter counts response bytes: 5 stops inside the head, 100 inside the 5000-byte body, and 0
// sends nothing; zero appears only on a new connection, since on a kept one it would be the
// retried drop tested above.
INSTANTIATE_TEST_SUITE_P(Cuts, ASICutResponse,
                         ::testing::Values(CutResponse{"mid_body_on_a_new_connection", false, 100},
                                           CutResponse{"mid_head_on_a_new_connection", false, 5},
                                           CutResponse{"nothing_on_a_new_connection", false, 0},
                                           CutResponse{"mid_body_on_a_kept_connection", true, 100},
                                           CutResponse{"mid_head_on_a_kept_connection", true, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
