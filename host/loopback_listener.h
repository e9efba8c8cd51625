// LoopbackListener: a TCP listener on 127.0.0.1 that takes its connections one at a time
// on a thread of its own and hands each to a handler, for the servers the host runs for
// the example bundle (its feed server, its mail sink). A connection is closed when its
// handler returns; a listener that stops first answers the connections already queued for
// it (closing the listening socket would reset them).
//
//   LoopbackListener listener([](LoopbackConnection& c) { c.send("hello\r\n"); });
//   std::string why;
//   if (!listener.start(0, &why)) ...;   // port 0: any free port; listener.port() says which
//
// The port is its own: a port another program listens on makes start() fail, so no run is
// served by another run's servers. Given a TLS server context, the listener speaks TLS on
// every connection (a peer that does not finish its handshake within five seconds is
// dropped); the handler reads and writes plain bytes either way.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// One accepted connection, as its handler sees it.
class LoopbackConnection {
public:
    LoopbackConnection(int fd, SSL* tls) : fd_(fd), tls_(tls) {}

    // Bytes read and not yet consumed by the handler.
    std::string received;
    // Appends what arrives next to `received`; false when the peer closed the connection or
    // sent nothing for five seconds.
    bool readMore();
    // False when the peer is gone.
    bool send(std::string_view bytes);

private:
    int fd_;
    SSL* tls_;
};

class LoopbackListener {
public:
    using Handler = std::function<void(LoopbackConnection&)>;

    // `tls`: a server context to speak TLS with (the listener keeps a reference), or null.
    explicit LoopbackListener(Handler handler, SSL_CTX* tls = nullptr);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // False (with the reason) when the port cannot be bound.
    bool start(int port, std::string* error);
    void stop();
    // The port listened on (the one given, or the one picked for 0); 0 before start().
    int port() const { return port_; }

private:
    void serve();
    // Accepts and handles one connection: a waiting one within `waitMs` (0: only one already
    // queued), or, with -1, the one the listener has just signalled. False when none came.
    bool serveOneWaiting(int waitMs);

    Handler handler_;
    SSL_CTX* tls_;
    int port_ = 0;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::thread thread_;
};
