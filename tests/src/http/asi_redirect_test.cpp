// Redirects: what the next request keeps, how far a chain goes, and what never follows a
// redirect (another scheme, the caller's credentials on another server).
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using asitest::RecordingDelegate;
using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

class ASIRedirects : public asitest::ASITest {};

// One row of the redirect table: the status the server answers with, whether the request uses RFC
// 2616 redirect behaviour, and what the request after the redirect must look like.
struct RedirectCase {
    int status;
    // Passed to setShouldUseRFC2616RedirectBehaviour; in the table it changes only 301 and 302,
    // which keep POST and the body with it set and turn into a bodyless GET without it, while 303
    // always becomes GET and 307 always keeps POST.
    bool rfc2616;
    const char* method;   // of the request after the redirect
    // Whether the second request carries "a=1" and a Content-Length header; in every row it is
    // true exactly when the method stays POST.
    bool keepsBody;
};

class ASIRedirectTable : public asitest::ASITest, public ::testing::WithParamInterface<RedirectCase> {};

// Each row starts as a POST of "a=1" to /from/here, so the server log must hold exactly two
// requests: that POST, then whatever the client sent after following the redirect.
TEST_P(ASIRedirectTable, FollowsWithTheMethodAndBodyTheStatusAllows) {
    const RedirectCase& c = GetParam();
    LoopbackHTTPServer server;
    // A relative Location resolves against the URL that answered.
    server.route("/from/here", HTTPServerResponse::redirect(c.status, "../landing?x=1"));
    // Traced from /from/here: the last segment is dropped, giving /from/, and ".." climbs to /, so
    // the request lands on /landing?x=1, which this route answers.
    server.route("/landing", HTTPServerResponse::text(200, "landed"));

    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/from/here")));
    request->setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
    request->appendPostData(platform::dataFromString("a=1"));
    // A synchronous start runs the whole chain, both requests, before returning, so every check
    // below sees the final state.
    request->startSynchronous();

    ASSERT_FALSE(request->error().isSet()) << request->error().description();
    EXPECT_EQ(request->responseString(), "landed");
    // url() ends up at the redirect target with its query, while originalURL() keeps the address
    // the request was created with.
    EXPECT_EQ(request->url()->absoluteString(), server.url("/landing?x=1"));
    EXPECT_EQ(request->originalURL()->absoluteString(), server.url("/from/here"));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[1].method, c.method);
    EXPECT_EQ(log[1].body, c.keepsBody ? "a=1" : "");
    // When the body is dropped its Content-Length goes too, so the GET carries no length for a
    // body it does not send.
    EXPECT_EQ(log[1].header("Content-Length").has_value(), c.keepsBody);
    // The follow-up request gets the client's default headers again, User-Agent and
    // Accept-Encoding: gzip, not only what the first request had.
    EXPECT_TRUE(log[1].header("User-Agent").has_value());
    EXPECT_EQ(log[1].header("Accept-Encoding"), "gzip");
}

INSTANTIATE_TEST_SUITE_P(Statuses, ASIRedirectTable,
                         ::testing::Values(RedirectCase{301, false, "GET", false}, RedirectCase{302, false, "GET", false},
                                           RedirectCase{303, false, "GET", false}, RedirectCase{307, false, "POST", true},
                                           RedirectCase{301, true, "POST", true}, RedirectCase{302, true, "POST", true},
                                           RedirectCase{303, true, "GET", false}, RedirectCase{307, true, "POST", true}),
                         [](const auto& info) {
                             // Names are the status, with "_rfc2616" added for the RFC rows (for
                             // example "301" and "301_rfc2616"), since each status appears twice
                             // and gtest needs distinct names.
                             return std::to_string(info.param.status) + (info.param.rfc2616 ? "_rfc2616" : "");
                         });

// Two chains on one server: /hop1 to /hop6 takes five redirects and is followed, /long1 to /long7
// would take six and fails.
TEST_F(ASIRedirects, FiveAreFollowedAndTheSixthFails) {
    LoopbackHTTPServer server;
    // For i from 1 to 5 each /hopi redirects to /hop(i+1), so /hop5 points at /hop6, which answers
    // 200.
    for (int i = 1; i <= 5; ++i)
        server.route("/hop" + std::to_string(i), HTTPServerResponse::redirect(302, "/hop" + std::to_string(i + 1)));
    server.route("/hop6", HTTPServerResponse::text(200, "end"));
    for (int i = 1; i <= 6; ++i)
        server.route("/long" + std::to_string(i), HTTPServerResponse::redirect(302, "/long" + std::to_string(i + 1)));
    server.route("/long7", HTTPServerResponse::text(200, "never"));

    auto five = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/hop1")));
    auto delegate = std::make_shared<RecordingDelegate>();
    five->setDelegate(delegate);
    five->startSynchronous();
    EXPECT_EQ(five->responseString(), "end");
    EXPECT_EQ(five->redirectCount(), 5);
    // "started" is heard once per request sent, six for five redirects, yet "finished" only once
    // for the whole chain.
    EXPECT_EQ(delegate->count("started"), 6u);
    EXPECT_EQ(delegate->count("finished"), 1u);

    auto six = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/long1")));
    six->startSynchronous();
    EXPECT_EQ(six->error().code, asi_error::kTooMuchRedirection);
    EXPECT_EQ(six->error().localizedDescription(), "The request failed because it redirected too many times");
    auto log = server.requests();
    // /long6 is the last path requested: its redirect to /long7 is the sixth, and it is refused
    // instead of followed.
    EXPECT_EQ(log.back().path, "/long6");
}

// A redirect to a file or ftp URL, or to an http URL with no host, is not followed; each ends the
// request as kUnableToCreateRequest.
TEST_F(ASIRedirects, OnlyToTheWebsOwnSchemes) {
    LoopbackHTTPServer server;
    server.route("/to-file", HTTPServerResponse::redirect(302, "file:///etc/passwd"));
    server.route("/to-other", HTTPServerResponse::redirect(301, "ftp://127.0.0.1/x"));
    server.route("/to-nowhere", HTTPServerResponse::redirect(302, "http://"));
    for (const char* path : {"/to-file", "/to-other", "/to-nowhere"}) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url(path)));
        request->startSynchronous();
        EXPECT_EQ(request->error().code, asi_error::kUnableToCreateRequest) << path;
        EXPECT_EQ(request->error().localizedDescription(), "Unable to create request (bad url?)");
    }
}

TEST_F(ASIRedirects, TheCallersAuthorizationStaysWithTheOriginalServer) {
    LoopbackHTTPServer origin;
    LoopbackHTTPServer elsewhere;
    // /away sends the request to the other server on its own port, /home stays on the origin
    // through a relative Location; both use 307 so the method and body are kept.
    origin.route("/away", HTTPServerResponse::redirect(307, elsewhere.url("/landing")));
    origin.route("/home", HTTPServerResponse::redirect(307, "/landing"));
    origin.route("/landing", HTTPServerResponse::text(200, "ok"));
    elsewhere.route("/landing", HTTPServerResponse::text(200, "ok"));

    for (const char* path : {"/away", "/home"}) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(origin.url(path)));
        // The header value is compared below only as an opaque string.
        request->addRequestHeader("Authorization", "Basic dXNlcjpzZWNyZXQ=");
        request->appendPostData(platform::dataFromString("body"));
        request->startSynchronous();
        ASSERT_FALSE(request->error().isSet()) << request->error().description();
    }
    // Only the /away chain reaches the second server.
    ASSERT_EQ(elsewhere.requestCount(), 1u);
    HTTPServerRequest moved = elsewhere.requests()[0];
    EXPECT_EQ(moved.method, "POST");
    EXPECT_EQ(moved.body, "body");
    // The method and body cross to the other server with the redirect, the caller's Authorization
    // header does not.
    EXPECT_FALSE(moved.header("Authorization").has_value());

    auto stayed = origin.requests();
    ASSERT_EQ(stayed.size(), 3u);  // /away, /home, /landing
    // Third in the origin log is /home's redirect target; it stayed on the same server, so the
    // header came along.
    EXPECT_EQ(stayed[2].path, "/landing");
    EXPECT_EQ(stayed[2].header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

}  // namespace
