// LoopbackTCPServer: a test peer on 127.0.0.1 (an ephemeral port) with a thread per
// connection, each running the test's handler over a blocking ServerConnection. TLS is
// optional, at once (with the test certificate) or later in place (STARTTLS). The HTTP
// server and the proxy of the tests are built on it; an SMTP peer can be too.
//
//   testsupport::LoopbackTCPServer server([](testsupport::ServerConnection& c) {
//       c.write("220 ready\r\n");
//       if (c.readLine() == "STARTTLS") { c.write("220 go ahead\r\n"); c.startTLS(); }
//   });
//
// Handlers run on the server's threads; the server object is used from the test thread.
// Stopping (or destroying) the server shuts every connection and joins every thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace testsupport {

class TestCertificate;

// The descriptor of one connection, shared by its thread and the server (which shuts it
// down when stopping), closed exactly once under its lock.
struct SocketSlot {
    std::mutex mutex;
    int fd = -1;
    void shutdownBoth();
    void close(bool withReset);
};

class ServerConnection {
public:
    ServerConnection(std::shared_ptr<SocketSlot> slot, SSL_CTX* tlsContext, std::size_t index);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // The connection's number on its server (0 for the first).
    std::size_t index() const { return index_; }
    bool isSecure() const { return ssl_ != nullptr; }
    int fd() const { return fd_; }

    // Reads more bytes into the buffer; false at the end or on an error.
    bool fill();
    // A line without its line end; nullopt at the end or past `maxLength`.
    std::optional<std::string> readLine(std::size_t maxLength = 64 * 1024);
    // Everything up to and including `delimiter`; nullopt at the end or past `maxLength`.
    std::optional<std::string> readUntil(std::string_view delimiter, std::size_t maxLength = 1024 * 1024);
    std::optional<std::string> readExactly(std::size_t length);
    // Whatever is buffered or arrives next (empty at the end).
    std::string readSome();
    bool hasBufferedBytes() const { return !buffer_.empty(); }
    const std::string& buffered() const { return buffer_; }
    // The buffered bytes, without reading more.
    std::string takeBuffered() {
        std::string out = std::move(buffer_);
        buffer_.clear();
        return out;
    }
    bool write(std::string_view bytes);

    // Server side of a TLS handshake on this connection (STARTTLS); false when it fails.
    bool startTLS();
    // Half-close: the peer reads the end.
    void shutdownWrite();
    // Shuts both directions; safe from any thread (wakes a handler blocked in a read).
    void shutdownFromAnyThread() { slot_->shutdownBoth(); }
    // Closes with a reset (RST) instead of an orderly end.
    void reset();
    void close();

private:
    long rawRead(char* buffer, std::size_t length);

    std::shared_ptr<SocketSlot> slot_;
    int fd_;
    SSL_CTX* tlsContext_;
    SSL* ssl_ = nullptr;
    std::size_t index_;
    std::string buffer_;
};

class LoopbackTCPServer {
public:
    using Handler = std::function<void(ServerConnection&)>;

    struct Options {
        bool tls = false;                          // TLS from the first byte
        const TestCertificate* certificate = nullptr;  // the shared one when null
    };

    explicit LoopbackTCPServer(Handler handler) : LoopbackTCPServer(std::move(handler), Options{}) {}
    LoopbackTCPServer(Handler handler, Options options);
    ~LoopbackTCPServer();
    LoopbackTCPServer(const LoopbackTCPServer&) = delete;
    LoopbackTCPServer& operator=(const LoopbackTCPServer&) = delete;

    int port() const { return port_; }
    bool usesTLS() const { return options_.tls; }
    // Connections accepted so far.
    std::size_t connectionCount() const { return accepted_.load(); }
    // Connections whose handler has returned.
    std::size_t finishedCount() const;
    // Waits (real time, generous) until `count` handlers have returned.
    bool waitForFinished(std::size_t count, double seconds = 10);
    // TLS handshakes that the client broke off (a client refusing the certificate).
    std::size_t failedHandshakes() const { return failedHandshakes_.load(); }

    void stop();

private:
    void acceptLoop();

    Handler handler_;
    Options options_;
    SSL_CTX* tlsContext_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    int wakeFd_ = -1;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    std::atomic<std::size_t> failedHandshakes_{0};

    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    std::size_t finished_ = 0;
    struct Worker {
        std::shared_ptr<SocketSlot> slot;
        std::thread thread;
    };
    std::list<Worker> workers_;
};

}  // namespace testsupport
