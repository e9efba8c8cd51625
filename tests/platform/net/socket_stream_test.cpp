#include "platform/net/socket_stream.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "platform/net/stream_errors.h"
#include "tests/support/net/loopback_tcp_server.h"
#include "tests/support/net/test_certificate.h"

using platform::SocketInputStream;
using platform::SocketOutputStream;
using platform::StreamEvent;
using testsupport::LoopbackTCPServer;
using testsupport::ServerConnection;

namespace {

// A line-based client over a socket pair, as a mail client drives one: it answers each
// server line, switching to TLS when the server agrees to STARTTLS.
struct LineClient : platform::StreamDelegate {
    std::shared_ptr<SocketInputStream> in;
    std::shared_ptr<SocketOutputStream> out;
    std::string buffer;
    std::vector<std::string> lines;
    std::vector<bool> secureAtLine;
    bool ended = false;
    bool failed = false;
    platform::Error error;
    std::function<void(LineClient&, const std::string&)> onLine;

    // A failed TLS upgrade may already have failed the pair by the time the next line is
    // written (the handshake can finish inside the call that starts it); the write then fails.
    long send(const std::string& text) {
        return out->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void streamHandleEvent(platform::Stream& stream, StreamEvent event) override {
        if (event == StreamEvent::HasBytesAvailable) {
            std::uint8_t chunk[1024];
            long n;
            while ((n = in->read(chunk, sizeof chunk)) > 0) buffer.append(reinterpret_cast<char*>(chunk), std::size_t(n));
            for (std::size_t nl; (nl = buffer.find("\r\n")) != std::string::npos;) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 2);
                lines.push_back(line);
                secureAtLine.push_back(in->isSecure());
                if (onLine) onLine(*this, line);
            }
        } else if (event == StreamEvent::EndEncountered) {
            ended = true;
        } else if (event == StreamEvent::ErrorOccurred) {
            failed = true;
            error = stream.streamError();
        }
    }
};

// The stage a test's peer waits on; moving it on wakes the peer. Made before the server,
// and the guard from releaseAtEnd() after it: when the test ends, even early, the guard
// lets the peer run to its end, so that the server's thread finishes.
class PeerStage {
public:
    explicit PeerStage(int last) : last_(last) {}
    void moveTo(int stage) {
        stage_ = stage;
        stage_.notify_all();
    }
    void waitWhile(int stage) const { stage_.wait(stage); }

    struct Guard {
        PeerStage& stage;
        ~Guard() { stage.moveTo(stage.last_); }
    };
    [[nodiscard]] Guard releaseAtEnd() { return {*this}; }

private:
    std::atomic<int> stage_{0};
    int last_;
};

void serveSTARTTLS(ServerConnection& c) {
    c.write("220 loopback ready\r\n");
    if (c.readLine() != "EHLO localhost") return;
    c.write("250-loopback\r\n250-STARTTLS\r\n250 OK\r\n");
    if (c.readLine() != "STARTTLS") return;
    c.write("220 go ahead\r\n");
    if (!c.startTLS()) return;
    auto line = c.readLine();
    c.write("250 secure hello: " + line.value_or("?") + "\r\n");
    if (c.readLine() != "QUIT") return;
    c.write("221 bye\r\n");
    c.shutdownWrite();
}

std::shared_ptr<LineClient> connect(int port) {
    auto client = std::make_shared<LineClient>();
    platform::SocketStream::getStreamsToHostNamed("127.0.0.1", port, &client->in, &client->out);
    client->in->setDelegate(client);
    client->out->setDelegate(client);
    auto& loop = platform::RunLoop::current();
    client->in->scheduleInRunLoop(loop, platform::kCommonModes);
    client->out->scheduleInRunLoop(loop, platform::kCommonModes);
    client->in->open();
    client->out->open();
    return client;
}

void speakSMTP(LineClient& c, const std::string& line) {
    if (line.rfind("220 loopback", 0) == 0) c.send("EHLO localhost\r\n");
    if (line == "250 OK") c.send("STARTTLS\r\n");
    if (line == "220 go ahead") {
        c.in->setSSLSettings({});
        c.out->setSSLSettings({});
        c.send("EHLO again\r\n");  // waits for the handshake
    }
    if (line.rfind("250 secure", 0) == 0) c.send("QUIT\r\n");
}

TEST(SocketStream, UpgradesToTLSInPlace) {
    testsupport::CAFileOverride trust(testsupport::TestCertificate::shared().certificatePath());
    LoopbackTCPServer server(serveSTARTTLS);
    auto client = connect(server.port());
    client->onLine = speakSMTP;
    ASSERT_TRUE(platform::RunLoop::current().runUntil([&] { return client->ended || client->failed; }, 20));
    EXPECT_FALSE(client->failed) << client->error.description();
    ASSERT_EQ(client->lines.size(), 7u);
    EXPECT_EQ(client->lines[5], "250 secure hello: EHLO again");
    EXPECT_EQ(client->lines[6], "221 bye");
    EXPECT_FALSE(client->secureAtLine[4]);  // "220 go ahead" came in the clear
    EXPECT_TRUE(client->secureAtLine[5]);
    EXPECT_EQ(client->in->streamStatus(), platform::StreamStatus::AtEnd);
}

TEST(SocketStream, UpgradeRefusesAnUntrustedCertificateUnlessValidationIsOff) {
    for (bool validate : {true, false}) {
        LoopbackTCPServer server(serveSTARTTLS);
        auto client = connect(server.port());
        client->onLine = [validate](LineClient& c, const std::string& line) {
            if (line == "220 go ahead") {
                c.in->setSSLSettings({.validatesCertificateChain = validate});
                c.send("EHLO again\r\n");
                return;
            }
            speakSMTP(c, line);
        };
        ASSERT_TRUE(platform::RunLoop::current().runUntil([&] { return client->ended || client->failed; }, 20));
        if (validate) {
            EXPECT_TRUE(client->failed);
            EXPECT_EQ(client->error.domain, platform::kOSStatusErrorDomain);
            EXPECT_EQ(client->lines.size(), 5u);  // nothing after "220 go ahead"
        } else {
            EXPECT_FALSE(client->failed) << client->error.description();
            EXPECT_EQ(client->lines.back(), "221 bye");
        }
    }
}

TEST(SocketStream, ConnectionRefusedIsAnErrorEvent) {
    int port;
    {
        LoopbackTCPServer gone([](ServerConnection&) {});
        port = gone.port();
    }
    auto client = connect(port);
    ASSERT_TRUE(platform::RunLoop::current().runUntil([&] { return client->failed; }, 20));
    EXPECT_EQ(client->error.domain, platform::kPOSIXErrorDomain);
    EXPECT_EQ(client->error.code, platform::posix_error::kConnectionRefused);
    EXPECT_EQ(client->out->streamStatus(), platform::StreamStatus::Error);
}

TEST(SocketStream, AWriteTheResetFailsIsHeardByBothHalvesAfterWhatThePeerSaid) {
    // The peer refuses and resets; the client writes before it has heard either, so the
    // write is what fails, and then the loop runs.
    PeerStage stage(1);
    LoopbackTCPServer server([&](ServerConnection& c) {
        stage.waitWhile(0);
        c.write("552 too big\r\n");
        c.reset();
    });
    auto release = stage.releaseAtEnd();
    auto client = connect(server.port());
    std::vector<std::pair<const platform::Stream*, StreamEvent>> events;
    auto keep = [&](platform::Stream& stream, StreamEvent event) {
        events.emplace_back(&stream, event);
        client->streamHandleEvent(stream, event);
    };
    client->in->setEventHandler(keep);
    client->out->setEventHandler(keep);
    auto& loop = platform::RunLoop::current();
    ASSERT_TRUE(loop.runUntil([&] { return client->out->hasSpaceAvailable() && events.size() >= 2; }, 20));
    loop.runUntil([] { return false; }, 0);
    stage.moveTo(1);
    ASSERT_TRUE(server.waitForFinished(1));
    events.clear();
    EXPECT_EQ(client->send("DATA\r\n"), -1);
    ASSERT_TRUE(loop.runUntil([&] { return events.size() >= 3; }, 20)) << "the error is heard at once";
    EXPECT_EQ(client->lines, std::vector<std::string>{"552 too big"}) << "what the peer said comes first";
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], std::pair(static_cast<const platform::Stream*>(client->in.get()), StreamEvent::HasBytesAvailable));
    EXPECT_EQ(events[1], std::pair(static_cast<const platform::Stream*>(client->in.get()), StreamEvent::ErrorOccurred));
    EXPECT_EQ(events[2], std::pair(static_cast<const platform::Stream*>(client->out.get()), StreamEvent::ErrorOccurred));
    EXPECT_EQ(client->error.domain, platform::kPOSIXErrorDomain);
}

// The client's own socket to a loopback port (found by its peer's address).
int clientSocketTo(int port) {
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port)
            return fd;
    }
    return -1;
}

TEST(SocketStream, AWriteThatFillsTheBufferExactlyHearsWhenThereIsRoomAgain) {
    // With a small socket buffer the client fills the socket and the stream; the peer
    // reads all of it and stops, so the stream drains and says it has room; the client
    // then fills the stream again with writes that fit, the last one exactly, and the peer
    // reads on.
    PeerStage stage(2);
    std::atomic<std::size_t> allowed{0}, received{0};
    LoopbackTCPServer server([&](ServerConnection& c) {
        int small = 16 * 1024;
        ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        stage.waitWhile(0);
        while (received < allowed) received += c.readSome().size();
        stage.waitWhile(1);
        for (std::string chunk; !(chunk = c.readSome()).empty();) received += chunk.size();
    });
    auto release = stage.releaseAtEnd();
    auto client = connect(server.port());
    int spaceEvents = 0;
    client->out->setEventHandler([&](platform::Stream&, StreamEvent e) { spaceEvents += e == StreamEvent::HasSpaceAvailable; });
    auto& loop = platform::RunLoop::current();
    ASSERT_TRUE(loop.runUntil([&] { return spaceEvents == 1; }, 20));
    int socket = clientSocketTo(server.port());
    ASSERT_GE(socket, 0);
    int small = 16 * 1024;
    ASSERT_EQ(::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);

    std::vector<std::uint8_t> chunk(256 * 1024, 'w');
    std::size_t written = 0;
    auto fill = [&](std::size_t size) {
        for (long n; client->out->hasSpaceAvailable(); written += std::size_t(n)) ASSERT_GT(n = client->out->write(chunk.data(), size), 0);
    };
    fill(chunk.size());  // the socket, then the stream's own buffer
    allowed = written;
    stage.moveTo(1);
    ASSERT_TRUE(loop.runUntil([&] { return spaceEvents == 2 && received == written; }, 20));
    // One byte short of the stream's buffer fits; the socket takes what it can of it, and
    // single bytes then fill the rest exactly.
    ASSERT_EQ(client->out->write(chunk.data(), chunk.size() - 1), long(chunk.size() - 1));
    fill(1);
    stage.moveTo(2);
    EXPECT_TRUE(loop.runUntil([&] { return spaceEvents == 3; }, 20)) << "room again is announced";
    client->out->close();
    client->in->close();
}

TEST(SocketStream, LargeWritesArriveWhole) {
    std::string received;
    LoopbackTCPServer server([&](ServerConnection& c) {
        while (true) {
            std::string chunk = c.readSome();
            if (chunk.empty()) break;
            received += chunk;
        }
    });
    auto client = connect(server.port());
    std::string payload(3 * 1024 * 1024, 'w');
    std::size_t sent = 0;
    client->out->setEventHandler([&](platform::Stream&, StreamEvent e) {
        if (e != StreamEvent::HasSpaceAvailable) return;
        while (sent < payload.size()) {
            long n = client->out->write(reinterpret_cast<const std::uint8_t*>(payload.data()) + sent, payload.size() - sent);
            if (n <= 0) break;
            sent += std::size_t(n);
        }
        if (sent == payload.size()) client->out->close();
    });
    ASSERT_TRUE(platform::RunLoop::current().runUntil([&] { return sent == payload.size(); }, 20));
    client->in->close();
    client.reset();
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(received.size(), payload.size());
}

TEST(SocketStream, UnsentBytesFallAsThePeerReadsAndAResetDropsTheRest) {
    // The peer reads nothing until let, then 64 KB, then (after the reset) what it can.
    PeerStage stage(2);
    std::atomic<std::size_t> received{0};
    std::atomic<bool> sawReset{false};
    LoopbackTCPServer server([&](ServerConnection& c) {
        int small = 16 * 1024;
        ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        stage.waitWhile(0);
        while (received < 64 * 1024) received += c.readSome().size();
        stage.waitWhile(1);
        char chunk[64 * 1024];
        long n;
        while ((n = ::recv(c.fd(), chunk, sizeof chunk, 0)) > 0) received += std::size_t(n);
        sawReset = n < 0 && errno == ECONNRESET;
    });
    auto release = stage.releaseAtEnd();
    auto client = connect(server.port());
    // More than the kernel's largest send buffer and the peer's receive buffer hold.
    std::string payload(16 * 1024 * 1024, 'w');
    std::size_t sent = 0;
    client->out->setEventHandler([&](platform::Stream&, StreamEvent e) {
        if (e != StreamEvent::HasSpaceAvailable) return;
        for (long n; sent < payload.size(); sent += std::size_t(n))
            if ((n = client->out->write(reinterpret_cast<const std::uint8_t*>(payload.data()) + sent, payload.size() - sent)) <= 0)
                break;
    });
    auto& loop = platform::RunLoop::current();
    ASSERT_TRUE(loop.runUntil([&] { return sent > 0 && !client->out->hasSpaceAvailable(); }, 20)) << "the socket is full";
    std::size_t full = client->out->unsentByteCount();
    EXPECT_GT(full, 256u * 1024) << "the stream's own buffer and the kernel's queue";
    stage.moveTo(1);
    ASSERT_TRUE(loop.runUntil([&] { return received >= 64 * 1024 && client->out->unsentByteCount() < full; }, 20));
    client->out->closeWithReset();
    client->in->close();
    stage.moveTo(2);
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_TRUE(sawReset) << "the peer hears a reset, not an end";
    EXPECT_LT(received, sent);
}

}  // namespace
