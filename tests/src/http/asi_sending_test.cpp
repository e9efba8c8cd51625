// What goes out: the body (in memory, from a file, compressed) and the method it implies,
// the headers, synchronous runs on any thread, TLS and proxies.
#include <sys/stat.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/loopback_proxy.h"
#include "tests/support/net/test_certificate.h"

using asitest::RecordingDelegate;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Every path the test does not route answers 200 "ok" through the fallback, so a test can send
// anywhere and then read what arrived from server.requests().
class ASISending : public asitest::ASITest {
protected:
    ASISending() { server.setFallback([](const auto&) { return HTTPServerResponse::text(200, "ok"); }); }
    LoopbackHTTPServer server;
};

TEST_F(ASISending, ABodyMakesABodylessMethodAPost) {
    struct Case {
        const char* method;
        const char* sent;
    };
    // A body turns GET, DELETE and HEAD into POST, while PUT stays PUT; the Content-Length "7" is
    // the byte count of "a=1&b=2".
    for (Case c : {Case{"GET", "POST"}, Case{"DELETE", "POST"}, Case{"HEAD", "POST"}, Case{"PUT", "PUT"}}) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/form")));
        request->setRequestMethod(c.method);
        request->appendPostData(platform::dataFromString("a=1&b=2"));
        request->startSynchronous();
        // requests().back() is this iteration's request, since each synchronous start completes
        // before the next one.
        auto sent = server.requests().back();
        EXPECT_EQ(sent.method, c.sent) << c.method;
        EXPECT_EQ(sent.body, "a=1&b=2") << c.method;
        EXPECT_EQ(sent.header("Content-Length"), "7") << c.method;
    }
}

// An empty appended body counts as no body: DELETE is not turned into POST and no Content-Length
// goes out.
TEST_F(ASISending, AnEmptyBodyKeepsTheMethodAndAddsNoLength) {
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/x")));
    request->setRequestMethod("DELETE");
    request->appendPostData({});
    request->startSynchronous();
    auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_FALSE(sent.header("Content-Length").has_value());
}

TEST_F(ASISending, ABodyFromAPrivateFile) {
    std::string photo = asitest::pattern(600000);
    // The source file is written inside the test's fresh sandbox home, so each run starts without
    // it.
    std::string source = platform::joinPath(home.home(), "Documents/photo.jpg");
    ASSERT_TRUE(platform::writeFileAtomically(source, photo));
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/upload")));
    // Streaming from disk makes the request build one body file from the in-memory part and the
    // file; postBodyFilePath names that file before the request starts.
    request->setShouldStreamPostDataFromDisk(true);
    request->appendPostData(platform::dataFromString("--head--"));
    request->appendPostDataFromFile(source);

    std::string file = request->postBodyFilePath();
    // Everything before the last slash must be the sandbox's temporary directory: the body file
    // sits directly in it.
    EXPECT_EQ(file.substr(0, file.rfind('/')), platform::Sandbox::temporaryDirectory());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner may read or write the body file, permission bits 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    request->startSynchronous();
    ASSERT_FALSE(request->error().isSet()) << request->error().description();
    EXPECT_EQ(server.requests().back().body, "--head--" + photo);
    // postLength is the 8 bytes of "--head--" plus the 600000 of the file, 600008.
    EXPECT_EQ(request->postLength(), photo.size() + 8);
    EXPECT_FALSE(platform::fileExists(file));  // the request made it, the request removes it
}

TEST_F(ASISending, ACompressedBody) {
    std::string text = asitest::pattern(50000);
    // Compression is checked both for a body held in memory and for one streamed from disk.
    for (bool fromDisk : {false, true}) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/upload")));
        request->setShouldStreamPostDataFromDisk(fromDisk);
        request->setShouldCompressRequestBody(true);
        request->appendPostData(platform::dataFromString(text));
        request->startSynchronous();
        auto sent = server.requests().back();
        EXPECT_EQ(sent.header("Content-Encoding"), "gzip") << fromDisk;
        // The server received gzip bytes; decompressing them with the client's own helper must
        // give back the original text.
        EXPECT_EQ(asitest::text(ASIHTTPRequest::uncompressZippedData(platform::dataFromString(sent.body))), text) << fromDisk;
        // Content-Length counts the compressed bytes actually sent, not the 50000 of the text.
        EXPECT_EQ(sent.header("Content-Length"), std::to_string(sent.body.size())) << fromDisk;
    }
}

// On the main thread the delegate's callbacks are delivered before startSynchronous returns, so
// the event list is complete without running the loop afterwards.
TEST_F(ASISending, SynchronousOnTheMainThreadReportsInline) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/x")));
    request->setDelegate(delegate);
    request->startSynchronous();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "headers", "finished"}));
    EXPECT_EQ(request->runLoopMode(), kASIHTTPRequestRunLoopMode);
    EXPECT_FALSE(request->inProgress());
    EXPECT_EQ(request->responseString(), "ok");
}

// From a worker thread the callbacks are delivered on the main thread, so the main loop is run by
// waitUntilDone before the worker is joined.
TEST_F(ASISending, SynchronousOnAnotherThreadReportsOnTheMainThread) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/x")));
    request->setDelegate(delegate);
    // Atomic because the worker writes it and the main thread reads it.
    std::atomic<bool> returned{false};
    auto worker = platform::Thread::start("worker", [&] {
        request->startSynchronous();
        returned = true;
    });
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    worker->join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(delegate->allOnMainThread);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "headers", "finished"}));
}

TEST_F(ASISending, HeadersTheCallerSetsAndTheOnesAdded) {
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/x")));
    request->addRequestHeader("X-Feed", "one");
    // A second header of the same name replaces the first: "two" arrives, not both values.
    request->addRequestHeader("X-Feed", "two");
    request->setUseHTTPVersionOne(true);
    request->startSynchronous();
    auto sent = server.requests().back();
    EXPECT_EQ(sent.header("X-Feed"), "two");
    EXPECT_EQ(sent.version, "HTTP/1.0");
    // The User-Agent is made from the sandbox's bundle and system details, not set by the caller.
    EXPECT_EQ(sent.header("User-Agent"), "Varnex Tests 1.0 (iPhone; iPhone OS 3.1.3; en_US_POSIX)");
}

// With no credentials anywhere, a 401 challenge ends the request as failed with kAuthentication,
// after the delegate has seen the response headers.
TEST_F(ASISending, AChallengeNobodyCanAnswerFailsAsAuthenticationNeeded) {
    server.route("/private", HTTPServerResponse::basicChallenge("Feeds"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/private")));
    request->setDelegate(delegate);
    request->startSynchronous();
    EXPECT_EQ(request->responseStatusCode(), 401);
    EXPECT_EQ(request->error().code, asi_error::kAuthentication);
    EXPECT_EQ(request->error().localizedDescription(), "Authentication needed");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "headers", "failed"}));
}

// A chunked reply has no length: the request starts with accurate progress, turns it off on seeing
// the reply, keeps contentLength at 0 and still counts all 3000 bytes read.
TEST_F(ASISending, AResponseOfUnknownLengthSwitchesToSimpleProgress) {
    HTTPServerResponse chunked = HTTPServerResponse::text(200, asitest::pattern(3000));
    chunked.framing = HTTPServerResponse::Framing::Chunked;
    server.route("/chunked", chunked);
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/chunked")));
    EXPECT_TRUE(request->showAccurateProgress());
    request->startSynchronous();
    EXPECT_FALSE(request->showAccurateProgress());
    EXPECT_EQ(request->contentLength(), 0u);
    EXPECT_EQ(request->totalBytesRead(), 3000u);
}

TEST_F(ASISending, ARequestWithoutAURLFails) {
    // No URL fails at start with the same code as a redirect to an unusable address.
    auto request = ASIHTTPRequest::requestWithURL(std::nullopt);
    request->startSynchronous();
    EXPECT_EQ(request->error().code, asi_error::kUnableToCreateRequest);
}

// --- TLS and proxies --------------------------------------------------------------------------

TEST_F(ASISending, CertificatesAreCheckedUnlessTurnedOff) {
    // The server presents the test certificate, which the default trust does not accept, so the
    // first request fails.
    LoopbackHTTPServer secure({.tls = true});
    secure.route("/x", HTTPServerResponse::text(200, "secret"));

    auto checked = ASIHTTPRequest::requestWithURL(asitest::url(secure.url("/x")));
    checked->startSynchronous();
    EXPECT_EQ(checked->error().code, asi_error::kConnectionFailure);
    EXPECT_EQ(checked->error().localizedDescription(),
              "A connection failure occurred: SSL problem (possibly a bad/expired/self-signed certificate)");
    // The connection failure also carries the underlying TLS error.
    ASSERT_TRUE(underlyingError(checked->error()).has_value());

    {
        // The override trusts the test certificate only inside this block, so the third request
        // relies on turning validation off.
        testsupport::CAFileOverride trust(testsupport::TestCertificate::shared().certificatePath());
        auto trusted = ASIHTTPRequest::requestWithURL(asitest::url(secure.url("/x")));
        trusted->startSynchronous();
        EXPECT_EQ(trusted->responseString(), "secret");
    }

    auto unchecked = ASIHTTPRequest::requestWithURL(asitest::url(secure.url("/x")));
    unchecked->setValidatesSecureCertificate(false);
    unchecked->startSynchronous();
    EXPECT_EQ(unchecked->responseString(), "secret");
}

// One proxy serves three kinds: a plain URL goes as a GET with the absolute URL, an https URL is
// tunnelled with CONNECT to host and port, and the SOCKS type connects through SOCKS5; an empty
// type means an HTTP proxy.
TEST_F(ASISending, GoesThroughTheProxyItIsGivenOfEachKind) {
    testsupport::LoopbackProxy proxy;
    LoopbackHTTPServer secure({.tls = true});
    secure.route("/x", HTTPServerResponse::text(200, "secure"));
    // Needed for the https case, whose TLS runs end to end through the tunnel.
    testsupport::CAFileOverride trust(testsupport::TestCertificate::shared().certificatePath());
    struct Case {
        std::string url;
        std::string type;
        std::string line;  // what the proxy saw
        std::string body;
    };
    std::string port = std::to_string(server.port()), securePort = std::to_string(secure.port());
    for (const Case& c : {Case{server.url("/x"), "", "GET " + server.url("/x") + " HTTP/1.1", "ok"},
                          Case{secure.url("/x"), "", "CONNECT 127.0.0.1:" + securePort + " HTTP/1.1", "secure"},
                          Case{server.url("/x"), platform::kProxyTypeSOCKS, "SOCKS5 127.0.0.1:" + port, "ok"}}) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(c.url));
        request->setProxyHost("127.0.0.1");
        request->setProxyPort(proxy.port());
        request->setProxyType(c.type);
        request->startSynchronous();
        EXPECT_EQ(request->responseString(), c.body) << c.line << ": " << request->error().description();
        ASSERT_FALSE(proxy.requestLines().empty());
        // The proxy's last request line shows how this iteration went through it.
        EXPECT_EQ(proxy.requestLines().back(), c.line);
    }
}

// Setting a proxy auto-configuration URL makes the request fail as
// kInternalErrorWhileBuildingRequest before anything is sent.
TEST_F(ASISending, AProxyAutoConfigurationScriptIsNeverRun) {
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/x")));
    request->setPACurl(asitest::url(server.url("/proxy.pac")));
    request->startSynchronous();
    EXPECT_EQ(request->error().code, asi_error::kInternalErrorWhileBuildingRequest);
    EXPECT_EQ(request->error().localizedDescription(), "Unable to obtain information on proxy servers needed for request");
    EXPECT_EQ(server.requestCount(), 0u);  // neither the script nor the page was fetched
}

}  // namespace
