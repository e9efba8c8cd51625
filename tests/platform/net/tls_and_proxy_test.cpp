/*
 * Checks HTTPReadStream over TLS and through HTTP and SOCKS proxies, each against loopback
 * servers. Every test builds a server, sometimes a proxy, runs a stream to completion with
 * nettest::run, and then compares the record with what the server or proxy logged. A
 * CAFileOverride trusts the test certificate for as long as it exists, so its position in a test
 * decides which runs see the certificate as trusted.
 */
#include <gtest/gtest.h>

#include "platform/net/http_read_stream.h"
#include "platform/net/stream_errors.h"
#include "tests/platform/net/stream_runner.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/loopback_proxy.h"
#include "tests/support/net/test_certificate.h"

using platform::HTTPReadStream;
using testsupport::CAFileOverride;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;
using testsupport::LoopbackProxy;
using testsupport::TestCertificate;

namespace {

// True only for the OS-status domain with a code from -9818 through -9800 inclusive; for example,
// -9810 passes and -9819 does not.
bool isTLSFailure(const platform::Error& e) {
    return e.domain == platform::kOSStatusErrorDomain && e.code >= -9818 && e.code <= -9800;
}

std::shared_ptr<HTTPReadStream> stream(const std::string& url) {
    return HTTPReadStream::createForHTTPRequest(nettest::get(url));
}

TEST(TLS, SelfSignedCertificateFailsValidationUnlessTrusted) {
    LoopbackHTTPServer server({.tls = true});
    server.route("/", HTTPServerResponse::text(200, "secret"));

    // Runs before any trust override, so the self-signed chain is rejected during the handshake
    // and the server never counts a request.
    auto untrusted = nettest::run(stream(server.url("/")));
    ASSERT_TRUE(untrusted.failed);
    EXPECT_TRUE(isTLSFailure(untrusted.error)) << untrusted.error.description();
    EXPECT_EQ(server.requestCount(), 0u);

    // From here to the end of the test the certificate is trusted, so the second run against the
    // same server succeeds.
    CAFileOverride trust(TestCertificate::shared().certificatePath());
    auto trusted = nettest::run(stream(server.url("/")));
    ASSERT_TRUE(trusted.ended) << trusted.error.description();
    EXPECT_EQ(trusted.body, "secret");
    EXPECT_TRUE(server.requests().at(0).secure);
}

TEST(TLS, ValidationCanBeTurnedOff) {
    LoopbackHTTPServer server({.tls = true});
    server.route("/", HTTPServerResponse::text(200, "open"));
    auto s = stream(server.url("/"));
    // With chain validation off the untrusted certificate is accepted, so this test needs no trust
    // override.
    s->setValidatesCertificateChain(false);
    EXPECT_EQ(nettest::run(s).body, "open");
}

TEST(TLS, CertificateMustNameTheHostAndBeCurrent) {
    TestCertificate otherHost({.commonName = "other.test", .subjectAltNames = {"DNS:other.test"}});
    TestCertificate expired({.validFromSeconds = -7200, .validUntilSeconds = -3600});
    struct Case {
        const TestCertificate* cert;
        long code;
    };
    // Each case trusts its own certificate and gets its own server, so the failure comes from the
    // wrong host name or the past validity window, and each case expects its own error code.
    for (const Case& c : {Case{&otherHost, platform::ssl_error::kCertChainInvalid},
                          Case{&expired, platform::ssl_error::kCertExpired}}) {
        LoopbackHTTPServer server({.tls = true, .certificate = c.cert});
        CAFileOverride trust(c.cert->certificatePath());
        auto record = nettest::run(stream(server.url("/")));
        ASSERT_TRUE(record.failed);
        EXPECT_EQ(record.error.domain, platform::kOSStatusErrorDomain);
        EXPECT_EQ(record.error.code, c.code) << record.error.description();
    }
}

TEST(TLS, PersistentConnectionsAreReusedOverTLS) {
    CAFileOverride trust(TestCertificate::shared().certificatePath());
    LoopbackHTTPServer server({.tls = true});
    server.route("/", HTTPServerResponse::text(200, "x"));
    std::vector<std::shared_ptr<HTTPReadStream>> streams;
    // Three requests run one after another, all with persistent connections and stream ID 1, and
    // each stream is kept in streams; a connection count of one shows that all three shared a
    // single TLS connection.
    for (int i = 0; i < 3; ++i) {
        auto s = stream(server.url("/"));
        s->setShouldAttemptPersistentConnection(true);
        s->setStreamID(1);
        EXPECT_EQ(nettest::run(s).body, "x");
        streams.push_back(s);
    }
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(Proxy, HTTPSGoesThroughACONNECTTunnel) {
    CAFileOverride trust(TestCertificate::shared().certificatePath());
    LoopbackHTTPServer server({.tls = true});
    server.route("/feed", HTTPServerResponse::text(200, "tunnelled"));
    LoopbackProxy proxy;
    auto s = stream(server.url("/feed"));
    // Only the HTTPS proxy is set. The proxy logs exactly one CONNECT naming host and port, while
    // the server receives the plain path, so the request itself travelled inside the tunnel.
    s->setHTTPProxy({.httpsProxyHost = "127.0.0.1", .httpsProxyPort = proxy.port()});
    auto record = nettest::run(s);
    ASSERT_TRUE(record.ended) << record.error.description();
    EXPECT_EQ(record.body, "tunnelled");
    std::string authority = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(proxy.requestLines(), std::vector<std::string>{"CONNECT " + authority + " HTTP/1.1"});
    EXPECT_EQ(server.requests().at(0).target, "/feed");
}

TEST(Proxy, PlainHTTPUsesAbsoluteFormThroughTheProxy) {
    LoopbackHTTPServer server;
    server.route("/feed", HTTPServerResponse::text(200, "proxied"));
    LoopbackProxy proxy;
    auto s = stream(server.url("/feed?a=1"));
    // For plain HTTP the request line sent to the proxy carries the full URL, query included.
    s->setHTTPProxy({.httpProxyHost = "127.0.0.1", .httpProxyPort = proxy.port()});
    EXPECT_EQ(nettest::run(s).body, "proxied");
    EXPECT_EQ(proxy.requestLines().at(0), "GET " + server.url("/feed?a=1") + " HTTP/1.1");
}

TEST(Proxy, RefusedTunnelIsTheResponseSoItsChallengeCanBeAnswered) {
    CAFileOverride trust(TestCertificate::shared().certificatePath());
    LoopbackHTTPServer server({.tls = true});
    server.route("/", HTTPServerResponse::text(200, "behind proxy"));
    LoopbackProxy proxy({.requireCredentials = std::make_pair(std::string("pu"), std::string("pp"))});

    auto refused = stream(server.url("/"));
    refused->setHTTPProxy({.httpsProxyHost = "127.0.0.1", .httpsProxyPort = proxy.port()});
    // The proxy's 407 comes back as an ended stream with a status and header, not as a failure, so
    // the caller can read the challenge and answer it.
    auto challenge = nettest::run(refused);
    ASSERT_TRUE(challenge.ended) << challenge.error.description();
    EXPECT_EQ(challenge.status(), 407);
    EXPECT_EQ(challenge.header->headerFieldValue("Proxy-Authenticate"), "Basic realm=\"loopback proxy\"");

    auto request = nettest::get(server.url("/"));
    // The second attempt carries the proxy header; the server's first logged request is this one,
    // and it arrives without the header.
    request.setHeaderFieldValue("Proxy-Authorization", "Basic cHU6cHA=");
    auto accepted = HTTPReadStream::createForHTTPRequest(request);
    accepted->setHTTPProxy({.httpsProxyHost = "127.0.0.1", .httpsProxyPort = proxy.port()});
    EXPECT_EQ(nettest::run(accepted).body, "behind proxy");
    // The credentials went to the proxy only.
    EXPECT_FALSE(server.requests().at(0).header("Proxy-Authorization"));
}

TEST(Proxy, SOCKS5CarriesHTTPS) {
    CAFileOverride trust(TestCertificate::shared().certificatePath());
    LoopbackHTTPServer server({.tls = true});
    server.route("/", HTTPServerResponse::text(200, "socks"));
    LoopbackProxy proxy;
    auto s = stream(server.url("/"));
    // The proxy logs the target as host and port, which shows that the TLS connection was carried
    // through it.
    s->setSOCKSProxy("127.0.0.1", proxy.port());
    EXPECT_EQ(nettest::run(s).body, "socks");
    EXPECT_EQ(proxy.requestLines().at(0), "SOCKS5 127.0.0.1:" + std::to_string(server.port()));
}

}  // namespace
