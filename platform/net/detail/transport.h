// Transport: one TCP connection driven by a run loop: name lookup, non-blocking connect
// (each address in turn), an optional proxy tunnel (HTTP CONNECT or SOCKS5), an optional
// TLS handshake (at once, or later in place for STARTTLS), then non-blocking reads and
// writes. Nothing here blocks the loop it is scheduled on.
//
// The owner gets four callbacks: opened (ready for reads and writes; again after an
// in-place TLS upgrade), failed (while establishing), readable and writable (for the
// interest it declared with setInterest). A transport that is not scheduled is inert,
// which is how an idle pooled connection waits for its next owner.
//
// Used on the thread of the loop it is scheduled on, or on any one thread while it is
// not scheduled.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/detail/fd_watcher.h"
#include "platform/net/detail/io_result.h"
#include "platform/net/detail/name_lookup.h"
#include "platform/net/detail/tls_session.h"

namespace platform::net_detail {

struct Endpoint {
    enum class Tunnel { None, HTTPConnect, SOCKS5 };

    std::string host;  // the origin
    int port = 0;
    bool tls = false;
    TLSOptions tlsOptions;

    // With a proxy the socket goes to the proxy; Tunnel says how the origin is reached
    // through it (None: a plain HTTP proxy that takes absolute-form requests).
    std::string proxyHost;
    int proxyPort = 0;
    Tunnel tunnel = Tunnel::None;
    // Extra header lines for the CONNECT request ("Proxy-Authorization: …\r\n").
    std::string connectHeaders;
};

class Transport : public std::enable_shared_from_this<Transport> {
public:
    struct Handler {
        std::function<void()> opened;
        std::function<void(const Error&)> failed;
        std::function<void()> readable;
        std::function<void()> writable;
    };

    static std::shared_ptr<Transport> create(Endpoint endpoint);
    ~Transport();

    const Endpoint& endpoint() const { return endpoint_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    void schedule(std::shared_ptr<LoopHandle> loop, std::vector<std::string> modes);
    void unschedule();
    bool isScheduled() const { return watcher_.isScheduled(); }

    // Starts establishing (progress needs a schedule).
    void open();
    // In-place TLS upgrade of a ready plain connection; `opened` is called again when done.
    void startTLS(TLSOptions options);

    bool isReady() const { return phase_ == Phase::Ready; }
    bool isClosed() const { return phase_ == Phase::Closed || phase_ == Phase::Failed; }
    bool isSecure() const { return tls_ != nullptr && phase_ == Phase::Ready; }

    void setInterest(bool read, bool write);
    IOResult read(std::uint8_t* buffer, std::size_t length);
    IOResult write(const std::uint8_t* buffer, std::size_t length);
    // Bytes already decrypted and waiting (no socket event will announce them).
    std::size_t bufferedInput() const { return tls_ ? tls_->pending() : 0; }

    // The proxy's answer when it refused a CONNECT: status line and header lines.
    const std::string& proxyResponseHead() const { return proxyResponseHead_; }

    void close();
    // Closes with a reset (RST): what is still queued in the socket is dropped, never sent.
    void reset();
    // Bytes the socket holds that the peer has not acknowledged yet.
    std::size_t unsentByteCount() const;

private:
    enum class Phase { Idle, Resolving, Connecting, Tunnel, Handshake, Ready, Closed, Failed };

    explicit Transport(Endpoint endpoint);
    void onEvents(short revents);
    void advance();
    void startResolving();
    void connectNext();
    void finishConnect();
    void beginTunnel();
    void advanceTunnel();
    void beginHandshake(const TLSOptions& options);
    void advanceHandshake();
    void becomeReady();
    void fail(const Error& error);
    void updateWatch();
    IOResult rawRead(std::uint8_t* buffer, std::size_t length);
    IOResult rawWrite(const std::uint8_t* buffer, std::size_t length);

    Endpoint endpoint_;
    Handler handler_;
    FdWatcher watcher_;
    Phase phase_ = Phase::Idle;
    bool openRequested_ = false;

    std::shared_ptr<NameLookup> lookup_;
    std::vector<SocketAddress> addresses_;
    std::size_t nextAddress_ = 0;
    Error lastConnectError_;
    int fd_ = -1;

    // Tunnel state: bytes still to send, bytes received so far, SOCKS step.
    std::string tunnelOut_;
    std::string tunnelIn_;
    int socksStep_ = 0;
    std::string proxyResponseHead_;

    std::unique_ptr<TLSSession> tls_;
    short handshakeWants_ = 0;

    bool readInterest_ = false;
    bool writeInterest_ = false;
    bool readBlockedOnWrite_ = false;
    bool writeBlockedOnRead_ = false;
};

}  // namespace platform::net_detail
