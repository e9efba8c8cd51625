/*
 * Exercises HTTPReadStream end to end against a LoopbackHTTPServer on 127.0.0.1. Each test routes
 * canned or echoing responses and builds a request with nettest::get. It then either drives the
 * stream to completion with nettest::run, or schedules it on the current RunLoop and steps the
 * loop with runUntil to inspect a state partway through. The StreamRecord gathers the events,
 * body, header and error that the assertions check, while server.requests() and connectionCount()
 * show what reached the wire. Trickle, a local InputStream, feeds request bodies at most three
 * bytes per read and can hold bytes back until resume().
 */
#include "platform/net/http_read_stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/foundation/thread.h"
#include "platform/net/stream_errors.h"
#include "tests/platform/net/stream_runner.h"
#include "tests/support/net/loopback_http_server.h"

using platform::HTTPReadStream;
using platform::StreamEvent;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Builds a deterministic body of n letters so that a received body can be compared byte for byte
// with a second call using the same n.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // For example, i=0 gives 'a', i=1 gives 7 so 'h', and i=251 gives (1757+1)%26=16 so 'q'. The
    // i/251 term shifts the sequence by one letter every 251 bytes, so a body longer than 251
    // bytes does not simply repeat every 26 bytes, and a lost or doubled run of 26 bytes still
    // changes the string.
    for (std::size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

// One row of the framing table; name becomes the generated test name through the lambda at the end
// of INSTANTIATE_TEST_SUITE_P.
struct BodyCase {
    const char* name;
    HTTPServerResponse::Framing framing;
    std::size_t chunkSize;
    std::size_t length;
};

class BodyFraming : public ::testing::TestWithParam<BodyCase> {};

// Each framing must deliver exactly the generated body and finish with EndEncountered rather than
// an error.
TEST_P(BodyFraming, DeliversTheWholeBodyThenEnds) {
    const BodyCase& c = GetParam();
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, pattern(c.length));
    r.framing = c.framing;
    r.chunkSize = c.chunkSize;
    server.route("/body", r);

    auto stream = HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/body")));
    auto record = nettest::run(stream);
    // The error description is printed only when the stream failed to end, which is the case where
    // it explains the failure.
    ASSERT_TRUE(record.ended) << record.error.description();
    EXPECT_EQ(record.status(), 200);
    EXPECT_EQ(record.body, pattern(c.length));
    // An empty body produces no first bytes, so there is no header-before-bytes moment to check.
    if (c.length > 0) {
        EXPECT_TRUE(record.headerAtFirstBytes);
    }
    // The event list must open with OpenCompleted and close with EndEncountered, so no data event
    // may precede the open or follow the end.
    EXPECT_EQ(record.events.front(), StreamEvent::OpenCompleted);
    EXPECT_EQ(record.events.back(), StreamEvent::EndEncountered);
}

INSTANTIATE_TEST_SUITE_P(
    Framings, BodyFraming,
    ::testing::Values(BodyCase{"identity", HTTPServerResponse::Framing::ContentLength, 0, 300000},
                      BodyCase{"chunked", HTTPServerResponse::Framing::Chunked, 777, 100000},
                      BodyCase{"chunked_one", HTTPServerResponse::Framing::Chunked, 0, 5000},
                      BodyCase{"close_delimited", HTTPServerResponse::Framing::CloseDelimited, 0, 2500000},
                      BodyCase{"empty_identity", HTTPServerResponse::Framing::ContentLength, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers 204, 304, a 401 challenge and a HEAD request: each must end right after its header with
// an empty body and no HasBytesAvailable event, even though the HEAD route has a body.
TEST(HTTPReadStream, ResponsesWithoutBodyEndWithTheirHeader) {
    LoopbackHTTPServer server;
    server.route("/no-content", HTTPServerResponse::text(204, ""));
    server.route("/not-modified", HTTPServerResponse::text(304, ""));
    server.route("/challenge", HTTPServerResponse::basicChallenge("Feeds"));
    server.route("/page", HTTPServerResponse::text(200, "ignored for HEAD"));
    struct Case {
        std::string path, method;
        int status;
    };
    for (const Case& c : {Case{"/no-content", "GET", 204}, Case{"/not-modified", "GET", 304},
                          Case{"/challenge", "GET", 401}, Case{"/page", "HEAD", 200}}) {
        auto record = nettest::run(HTTPReadStream::createForHTTPRequest(nettest::get(server.url(c.path), c.method)));
        EXPECT_TRUE(record.ended) << c.path;
        EXPECT_EQ(record.status(), c.status) << c.path;
        EXPECT_EQ(record.body, "") << c.path;
        EXPECT_EQ(std::count(record.events.begin(), record.events.end(), StreamEvent::HasBytesAvailable), 0);
    }
    // The loop's records go out of scope with each pass, so the challenge route is fetched again
    // to read the WWW-Authenticate header, which is looked up here in lower case.
    auto challenge = nettest::run(HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/challenge"))));
    EXPECT_EQ(challenge.header->headerFieldValue("www-authenticate"), "Basic realm=\"Feeds\"");
}

// The server sends 100 and 102 heads before the real one; the stream must report only the final
// 200 and its body.
TEST(HTTPReadStream, InterimResponsesAreSkipped) {
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, "final");
    r.interim = {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\n"};
    server.route("/", r);
    auto record = nettest::run(HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/"))));
    EXPECT_EQ(record.status(), 200);
    EXPECT_EQ(record.body, "final");
    // X-A appears only in the 102 interim head, so its absence shows interim header fields are not
    // merged into the final header.
    EXPECT_FALSE(record.header->headerFieldValue("X-A"));
}

// Of the three headers sent, header("Host") finds Host and indexes 1 and 2 hold the other two, so
// Host must come first; the set order is kept after it.
TEST(HTTPReadStream, SendsRequestWithHostAndHeadersInOrderAndKeepsSetCookiesApart) {
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, "ok");
    r.header("Set-Cookie", "a=1; Path=/").header("Set-Cookie", "b=2; Expires=Wed, 09 Jun 2038 10:18:14 GMT");
    server.route("/h", r);
    auto request = nettest::get(server.url("/h?x=1"));
    request.setHeaderFieldValue("X-First", "1");
    request.setHeaderFieldValue("Accept-Encoding", "gzip");
    // Setting "x-first" replaces the value but keeps the first spelling and position, which the
    // check on sent.headers[1] relies on.
    request.setHeaderFieldValue("x-first", "2");  // same name: replaced in place
    auto record = nettest::run(HTTPReadStream::createForHTTPRequest(request));

    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.target, "/h?x=1");
    EXPECT_EQ(sent.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(sent.headers.size(), 3u);
    EXPECT_EQ(sent.headers[1], (std::pair<std::string, std::string>{"X-First", "2"}));
    EXPECT_EQ(sent.headers[2].first, "Accept-Encoding");
    // Both Set-Cookie fields stay separate values; the second holds a comma inside its Expires
    // date, so joining them with commas would not split back correctly.
    EXPECT_EQ(record.header->headerFieldValues("set-cookie").size(), 2u);
    EXPECT_EQ(record.header->responseStatusLine(), "HTTP/1.1 200 OK");
}

// A value carrying CR LF must not start a new request header line.
TEST(HTTPReadStream, LineBreaksInHeaderValuesCannotAddHeaders) {
    LoopbackHTTPServer server;
    auto request = nettest::get(server.url("/"));
    request.setHeaderFieldValue("X-Name", "a\r\nInjected: yes");
    nettest::run(HTTPReadStream::createForHTTPRequest(request));
    auto sent = server.requests().at(0);
    EXPECT_FALSE(sent.header("Injected"));
    // Each of CR and LF becomes one space, hence the two spaces between "a" and "Injected".
    EXPECT_EQ(sent.header("X-Name"), "a  Injected: yes");
}

// An input stream that hands out at most 3 bytes a read; with a pause point it has "no
// bytes yet" there until resume() (as a throttled body does until its wake-up).
class Trickle : public platform::InputStream {
public:
    // pauseAt defaults to SIZE_MAX, an offset that is never reached, so the stream then never
    // pauses.
    explicit Trickle(std::string d, std::size_t pauseAt = SIZE_MAX) : data_(std::move(d)), pauseAt_(pauseAt) {}
    void open() override { status_ = platform::StreamStatus::Open; }
    void close() override { status_ = platform::StreamStatus::Closed; }
    platform::StreamStatus streamStatus() const override { return status_; }
    platform::Error streamError() const override { return {}; }
    long read(std::uint8_t* b, std::size_t n) override {
        // At the pause point a read returns 0, the "no bytes yet" answer, without touching the
        // buffer.
        if (offset_ == pauseAt_) return 0;
        // The read stops at the pause offset, for example with data of 10 bytes and pauseAt 4,
        // reads return 3, 1, then 0 until resume(), then 3 and 3. When no pause is set, pauseAt_ -
        // offset_ is huge and never limits the read.
        std::size_t k = std::min({n, std::size_t(3), data_.size() - offset_, pauseAt_ - offset_});
        std::copy_n(data_.data() + offset_, k, b);
        offset_ += k;
        // The status turns AtEnd only once the last byte has been handed out, so the consumer sees
        // the end right after its final read.
        if (offset_ == data_.size()) status_ = platform::StreamStatus::AtEnd;
        return long(k);
    }
    // Reports false at the pause point so the consumer stops asking until resume() signals again.
    bool hasBytesAvailable() const override { return offset_ < data_.size() && offset_ != pauseAt_; }
    // Clears the pause and raises HasBytesAvailable, since a consumer that stopped at the pause
    // would otherwise never read again.
    void resume() {
        pauseAt_ = SIZE_MAX;
        sendEvent(platform::StreamEvent::HasBytesAvailable);
    }

private:
    std::string data_;
    std::size_t offset_ = 0;
    std::size_t pauseAt_;
    platform::StreamStatus status_ = platform::StreamStatus::NotOpen;
};

// A 10000-byte POST body pauses after 4000 bytes; the stream must send exactly those 4000 and then
// wait, without finishing the request, until the body signals more.
TEST(HTTPReadStream, ABodyWithNoBytesYetPausesTheSendingUntilItSaysSo) {
    LoopbackHTTPServer server;
    server.route("/echo", [](const auto& req) { return HTTPServerResponse::echo(req); });
    std::string body = pattern(10000);
    auto request = nettest::get(server.url("/echo"), "POST");
    request.setHeaderFieldValue("Content-Length", std::to_string(body.size()));
    auto trickle = std::make_shared<Trickle>(body, 4000);
    auto stream = HTTPReadStream::createForStreamedHTTPRequest(request, trickle);
    nettest::StreamRecord record;
    nettest::attach(stream, record);
    auto& loop = platform::RunLoop::current();
    stream->scheduleInRunLoop(loop, platform::kDefaultMode);
    stream->open();
    // Polls the stream's sent-byte counter for up to 20 seconds until it reaches the pause offset.
    ASSERT_TRUE(loop.runUntil([&] { return stream->requestBytesWritten() == 4000; }, 20));
    loop.runUntil([] { return false; }, 0.05);  // the socket would take more at once
    EXPECT_EQ(stream->requestBytesWritten(), 4000u);
    EXPECT_FALSE(record.done());

    trickle->resume();
    ASSERT_TRUE(loop.runUntil([&] { return record.done(); }, 20));
    EXPECT_TRUE(record.ended);
    EXPECT_EQ(server.requests().at(0).body, body);
    // Detaches the client so no later event reaches the callback that attach installed on this
    // local record.
    stream->setClient(nullptr);
}

// Request bodies come through four paths here, and server.requests() indexes 0 to 3 follow their
// order.
TEST(HTTPReadStream, StreamsRequestBodyFromShortReadsAndCountsBytesSent) {
    LoopbackHTTPServer server;
    server.route("/echo", [](const auto& req) { return HTTPServerResponse::echo(req); });
    std::string body = pattern(10000);

    auto withLength = nettest::get(server.url("/echo"), "POST");
    withLength.setHeaderFieldValue("Content-Length", std::to_string(body.size()));
    auto stream = HTTPReadStream::createForStreamedHTTPRequest(withLength, std::make_shared<Trickle>(body));
    auto record = nettest::run(stream);
    EXPECT_EQ(server.requests().at(0).body, body);
    // requestBytesWritten counts body bytes only, so it equals the 10000-byte body.
    EXPECT_EQ(stream->requestBytesWritten(), body.size());

    // Without a length the body goes out chunked.
    auto chunked = HTTPReadStream::createForStreamedHTTPRequest(nettest::get(server.url("/echo"), "PUT"),
                                                               std::make_shared<Trickle>(body));
    nettest::run(chunked);
    EXPECT_EQ(server.requests().at(1).body, body);
    // With no Content-Length on the PUT, the stream frames the body itself as chunked, which the
    // server's echo must undo.
    EXPECT_EQ(server.requests().at(1).header("Transfer-Encoding"), "chunked");

    // A file streams from disk.
    char path[] = "/tmp/varnex-body-XXXXXX";
    // mkstemp replaces the XXXXXX with a unique suffix in path, which is later passed to the file
    // stream and removed.
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // The whole body must be written in one call, or the file would hold less than the
    // Content-Length the request announces.
    ASSERT_EQ(::write(fd, body.data(), body.size()), long(body.size()));
    ::close(fd);
    auto fromFile = nettest::get(server.url("/echo"), "PUT");
    fromFile.setHeaderFieldValue("Content-Length", std::to_string(body.size()));
    nettest::run(HTTPReadStream::createForStreamedHTTPRequest(fromFile, platform::InputStream::inputStreamWithFileAtPath(path)));
    std::remove(path);
    EXPECT_EQ(server.requests().at(2).body, body);

    // Bytes set on the message carry their length.
    auto bytes = nettest::get(server.url("/echo"), "POST");
    bytes.setBody(platform::dataFromString("a=1&b=2"));
    nettest::run(HTTPReadStream::createForHTTPRequest(bytes));
    EXPECT_EQ(server.requests().at(3).body, "a=1&b=2");
    // "a=1&b=2" is 7 bytes, so a body set as bytes makes the stream add Content-Length: 7 itself.
    EXPECT_EQ(server.requests().at(3).header("Content-Length"), "7");
}

// Streams with persistence turned on that share a stream ID hand one connection from one request
// to the next.
TEST(HTTPReadStream, SameStreamIDReusesOneConnection) {
    LoopbackHTTPServer server;
    server.route("/a", HTTPServerResponse::text(200, "first"));
    server.route("/b", HTTPServerResponse::text(200, "second"));
    auto make = [&](const std::string& path, std::int64_t id) {
        auto s = HTTPReadStream::createForHTTPRequest(nettest::get(server.url(path)));
        s->setShouldAttemptPersistentConnection(true);
        s->setStreamID(id);
        return s;
    };
    auto first = make("/a", 1);
    EXPECT_EQ(nettest::run(first).body, "first");
    auto second = make("/b", 1);
    EXPECT_EQ(nettest::run(second).body, "second");
    EXPECT_TRUE(second->connectionWasReused());
    // Closing the first stream after the second has taken its connection must not close that
    // connection, since the third request still reuses it and the count stays at 1.
    first->close();  // after the take-over: leaves the connection alone
    auto third = make("/a", 1);
    EXPECT_EQ(nettest::run(third).body, "first");
    EXPECT_EQ(server.connectionCount(), 1u);

    // Another id, or no persistence, opens its own connection.
    EXPECT_EQ(nettest::run(make("/a", 2)).body, "first");
    EXPECT_EQ(server.connectionCount(), 2u);
    EXPECT_EQ(nettest::run(HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/a")))).body, "first");
    EXPECT_EQ(server.connectionCount(), 3u);
}

// When the stream that last used a pooled connection is closed while that connection sits idle,
// the connection is closed with it, so the next stream with ID 7 must connect afresh and the
// server sees 2 connections.
TEST(HTTPReadStream, ClosingTheParkingStreamClosesItsIdleConnection) {
    LoopbackHTTPServer server;
    server.route("/a", HTTPServerResponse::text(200, "x"));
    auto first = HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/a")));
    first->setShouldAttemptPersistentConnection(true);
    first->setStreamID(7);
    nettest::run(first);
    first->close();
    auto second = HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/a")));
    second->setShouldAttemptPersistentConnection(true);
    second->setStreamID(7);
    nettest::run(second);
    EXPECT_FALSE(second->connectionWasReused());
    EXPECT_EQ(server.connectionCount(), 2u);
}

// A response with keep-alive off and a close-delimited response both end their connection, so none
// is pooled. Two requests on each of the two routes give 4 connections.
TEST(HTTPReadStream, ConnectionsThatMayNotBeReusedAreNotPooled) {
    LoopbackHTTPServer server;
    HTTPServerResponse closing = HTTPServerResponse::text(200, "x");
    closing.keepAlive = false;
    server.route("/close", closing);
    HTTPServerResponse delimited = HTTPServerResponse::text(200, "y");
    delimited.framing = HTTPServerResponse::Framing::CloseDelimited;
    server.route("/delimited", delimited);
    for (const char* path : {"/close", "/delimited"}) {
        for (int i = 0; i < 2; ++i) {
            auto s = HTTPReadStream::createForHTTPRequest(nettest::get(server.url(path)));
            s->setShouldAttemptPersistentConnection(true);
            s->setStreamID(3);
            nettest::run(s);
            EXPECT_FALSE(s->connectionWasReused()) << path;
        }
    }
    EXPECT_EQ(server.connectionCount(), 4u);
}

// The server drops the idle pooled connection behind the stream's back; the next stream still
// picks it from the pool and fails rather than reconnecting.
TEST(HTTPReadStream, DroppedIdlePooledConnectionGivesConnectionLost) {
    LoopbackHTTPServer server;
    server.route("/a", HTTPServerResponse::text(200, "x"));
    auto make = [&] {
        auto s = HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/a")));
        s->setShouldAttemptPersistentConnection(true);
        s->setStreamID(11);
        return s;
    };
    // As the previous test shows, closing this stream would close the idle connection itself, so
    // it stays open to keep the connection pooled.
    auto first = make();  // kept open: it holds the idle connection
    nettest::run(first);
    server.closeIdleConnections();
    auto reused = make();
    auto record = nettest::run(reused);
    EXPECT_TRUE(reused->connectionWasReused());
    ASSERT_TRUE(record.failed);
    EXPECT_EQ(record.error.domain, platform::kCFNetworkErrorDomain);
    EXPECT_EQ(record.error.code, -1005);
    // A new connection then works.
    EXPECT_EQ(nettest::run(make()).body, "x");
}

// raw is sent verbatim as the server's reply; code and domain are the error the stream must
// report.
struct BrokenCase {
    const char* name;
    std::string raw;
    long code;
    const char* domain;
};

class BrokenPeer : public ::testing::TestWithParam<BrokenCase> {};

// Each malformed or cut-short reply must end in ErrorOccurred with the listed domain and code.
TEST_P(BrokenPeer, GivesAClearError) {
    LoopbackHTTPServer server;
    HTTPServerResponse r;
    r.raw = GetParam().raw;
    server.route("/", r);
    auto record = nettest::run(HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/"))));
    ASSERT_TRUE(record.failed);
    EXPECT_EQ(record.error.domain, GetParam().domain);
    EXPECT_EQ(record.error.code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, BrokenPeer,
    ::testing::Values(
        BrokenCase{"garbage_status_line", "SMTP ready\r\n\r\n", -1, platform::kHTTPStreamErrorDomain},
        BrokenCase{"bad_status_code", "HTTP/1.1 2x0 OK\r\n\r\n", -1, platform::kHTTPStreamErrorDomain},
        BrokenCase{"endless_header", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a'), -1,
                   platform::kHTTPStreamErrorDomain},
        BrokenCase{"too_many_fields", "HTTP/1.1 200 OK\r\n" + [] {
                       std::string s;
                       for (int i = 0; i < 20000; ++i) s += "X-" + std::to_string(i) + ": v\r\n";
                       return s;
                   }(), -1, platform::kHTTPStreamErrorDomain},
        BrokenCase{"header_without_colon", "HTTP/1.1 200 OK\r\nnonsense\r\n\r\n", -1, platform::kHTTPStreamErrorDomain},
        BrokenCase{"bad_content_length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -1,
                   platform::kHTTPStreamErrorDomain},
        BrokenCase{"conflicting_lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello",
                   -1, platform::kHTTPStreamErrorDomain},
        BrokenCase{"chunk_size_overflow",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffffffff\r\nab", -1,
                   platform::kHTTPStreamErrorDomain},
        BrokenCase{"chunk_size_not_hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", -1,
                   platform::kHTTPStreamErrorDomain},
        BrokenCase{"truncated_chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", -1005,
                   platform::kCFNetworkErrorDomain},
        BrokenCase{"truncated_identity", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", -1005,
                   platform::kCFNetworkErrorDomain},
        BrokenCase{"closed_before_response", "", -1005, platform::kCFNetworkErrorDomain},
        BrokenCase{"truncated_head", "HTTP/1.1 200 OK\r\nContent-Le", -1005, platform::kCFNetworkErrorDomain}),
    [](const auto& info) { return std::string(info.param.name); });

// A 200000-byte body cut by a reset after 5000 bytes must fail, not end.
TEST(HTTPReadStream, ResetMidBodyGivesAnError) {
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, pattern(200000));
    r.resetAfter = 5000;
    server.route("/", r);
    auto record = nettest::run(HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/"))));
    ASSERT_TRUE(record.failed);
    // Either error is accepted; the POSIX code 54 is the value platformErrno gives for ECONNRESET
    // in the platform tests.
    EXPECT_TRUE((record.error.domain == platform::kPOSIXErrorDomain && record.error.code == 54) ||
                (record.error.domain == platform::kCFNetworkErrorDomain && record.error.code == -1005))
        << record.error.description();
}

// After 1000 bytes the server stops sending; the stream must neither end nor fail while it waits.
TEST(HTTPReadStream, StalledPeerKeepsTheStreamOpenUntilReleased) {
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, pattern(50000));
    r.stallAfter = 1000;
    server.route("/", r);
    auto stream = HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/")));
    nettest::StreamRecord record;
    nettest::attach(stream, record);
    stream->scheduleInRunLoop(platform::RunLoop::current(), platform::kDefaultMode);
    stream->open();
    auto& loop = platform::RunLoop::current();
    ASSERT_TRUE(loop.runUntil([&] { return !record.body.empty(); }, 20));
    // Runs the loop 50 ms with a never-true condition so a wrongly delivered end or error would
    // show up.
    loop.runUntil([] { return false; }, 0.05);
    EXPECT_FALSE(record.done());
    server.releaseStalls();
    ASSERT_TRUE(loop.runUntil([&] { return record.done(); }, 20));
    EXPECT_EQ(record.body, pattern(50000));
}

// A 3 MiB chunked body is read while the stream is taken off the run loop every five data events
// and put back later; no byte may be lost or repeated.
TEST(HTTPReadStream, UnschedulingAndReschedulingLosesNoData) {
    LoopbackHTTPServer server;
    std::string body = pattern(3 * 1024 * 1024);
    HTTPServerResponse r = HTTPServerResponse::text(200, body);
    r.framing = HTTPServerResponse::Framing::Chunked;
    r.chunkSize = 100000;
    server.route("/", r);
    auto stream = HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/")));
    nettest::StreamRecord record;
    // Reads a little per event and takes the stream off the loop every few events.
    auto& loop = platform::RunLoop::current();
    int events = 0;
    bool offLoop = false;
    stream->setClient([&](HTTPReadStream& s, StreamEvent e) {
        if (e == StreamEvent::HasBytesAvailable) {
            // Reads at most 10000 bytes per event, less than a 100000-byte chunk, so data stays
            // buffered when the stream is unscheduled.
            std::uint8_t buf[10000];
            long n = s.read(buf, sizeof buf);
            if (n > 0) record.body.append(reinterpret_cast<char*>(buf), std::size_t(n));
            // Every fifth HasBytesAvailable unschedules from inside the callback, so unscheduling
            // is exercised during event delivery.
            if (++events % 5 == 0) {
                s.unscheduleFromRunLoop(loop, platform::kDefaultMode);
                offLoop = true;
            }
        }
        if (e == StreamEvent::EndEncountered) record.ended = true;
        if (e == StreamEvent::ErrorOccurred) record.failed = true;
    });
    stream->scheduleInRunLoop(loop, platform::kDefaultMode);
    stream->open();
    while (!record.done()) {
        // Returns when the client has just unscheduled or the stream has finished; the 20-second
        // limit catches a stream that stalls.
        ASSERT_TRUE(loop.runUntil([&] { return offLoop || record.done(); }, 20));
        if (offLoop) {
            // Spends 1 ms with the stream off the loop so more bytes arrive that no event reports,
            // then reschedules it.
            loop.runUntil([] { return false; }, 0.001);
            offLoop = false;
            stream->scheduleInRunLoop(loop, platform::kDefaultMode);
        }
    }
    EXPECT_TRUE(record.ended);
    EXPECT_EQ(record.body.size(), body.size());
    // Compares with EXPECT_TRUE so that a mismatch does not print both 3 MiB strings.
    EXPECT_TRUE(record.body == body);
}

// A stream closed on another thread while its server is stalled must deliver no further events and
// report Closed.
TEST(HTTPReadStream, CloseFromAnotherThreadEndsAllEvents) {
    LoopbackHTTPServer server;
    HTTPServerResponse r = HTTPServerResponse::text(200, pattern(10000));
    r.stallAfter = 2000;
    server.route("/", r);
    auto stream = HTTPReadStream::createForHTTPRequest(nettest::get(server.url("/")));
    nettest::StreamRecord record;
    nettest::attach(stream, record);
    auto& loop = platform::RunLoop::current();
    stream->scheduleInRunLoop(loop, platform::kDefaultMode);
    stream->open();
    ASSERT_TRUE(loop.runUntil([&] { return !record.body.empty(); }, 20));
    // join makes the close finish before the event count is taken, so any later event shows up as
    // a difference.
    std::thread([stream] { stream->close(); }).join();
    std::size_t seen = record.events.size();
    // Releasing the stall sends the remaining bytes, which must not reach the closed stream's
    // client.
    server.releaseStalls();
    loop.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(record.events.size(), seen);
    EXPECT_EQ(stream->streamStatus(), platform::StreamStatus::Closed);
}

// An ftp URL is refused by the HTTP stream itself with an HTTP stream domain error; there is no
// server in this test.
TEST(HTTPReadStream, InvalidTargetsFailWithoutTraffic) {
    auto stream = HTTPReadStream::createForHTTPRequest(nettest::get("ftp://127.0.0.1/file"));
    auto record = nettest::run(stream);
    ASSERT_TRUE(record.failed);
    EXPECT_EQ(record.error.domain, platform::kHTTPStreamErrorDomain);
}

// A just-closed loopback port refuses the connection, reported as POSIX 61, the value
// platformErrno gives for ECONNREFUSED in the platform tests.
TEST(HTTPReadStream, RefusedConnectionReportsThePlatformErrno) {
    int port;
    {
        LoopbackHTTPServer server;  // a port that was just free and is closed again
        port = server.port();
    }
    auto record = nettest::run(
        HTTPReadStream::createForHTTPRequest(nettest::get("http://127.0.0.1:" + std::to_string(port) + "/")));
    ASSERT_TRUE(record.failed);
    EXPECT_EQ(record.error.domain, platform::kPOSIXErrorDomain);
    EXPECT_EQ(record.error.code, 61);
}

}  // namespace
