#include "host/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/detail/ssl_library.h"

namespace {

using platform::net_detail::sslLibrary;

// Bounds both the poll in readMore and, on TLS sockets, SO_RCVTIMEO/SO_SNDTIMEO, where 5000
// becomes a timeval of 5 seconds.
constexpr int kReadTimeoutMs = 5000;

}  // namespace

bool LoopbackConnection::readMore() {
    char buffer[4096];
    // Bytes TLS has already decrypted sit in the session, not on the socket, so polling the socket
    // first could wait five seconds for data already held.
    if (!(tls_ && sslLibrary()->SSL_pending(tls_) > 0)) {
        pollfd p{fd_, POLLIN, 0};
        // poll gives 0 on timeout and -1 on error; both end the read as a closed connection.
        if (::poll(&p, 1, kReadTimeoutMs) <= 0) return false;
    }
    std::size_t n = 0;
    if (tls_) {
        if (sslLibrary()->SSL_read_ex(tls_, buffer, sizeof buffer, &n) != 1) return false;
    } else {
        ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        n = std::size_t(got);
    }
    received.append(buffer, n);
    return true;
}

bool LoopbackConnection::send(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        std::size_t n = 0;
        if (tls_) {
            // A write may take only part of the bytes, so the loop resends the rest until all are
            // out.
            if (sslLibrary()->SSL_write_ex(tls_, bytes.data() + sent, bytes.size() - sent, &n) != 1) return false;
        } else {
            // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising
            // SIGPIPE.
            ssize_t put = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) return false;
            n = std::size_t(put);
        }
        sent += n;
    }
    return true;
}

// Taking a reference balances the SSL_CTX_free in the destructor; the caller keeps its own.
LoopbackListener::LoopbackListener(Handler handler, SSL_CTX* tls) : handler_(std::move(handler)), tls_(tls) {
    if (tls_) sslLibrary()->SSL_CTX_up_ref(tls_);
}

LoopbackListener::~LoopbackListener() {
    stop();
    if (tls_) sslLibrary()->SSL_CTX_free(tls_);
}

bool LoopbackListener::start(int port, std::string* error) {
    // Calling stop() closes whatever was opened so far; no thread exists yet, so it only closes
    // descriptors.
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        stop();
        return false;
    };
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return fail("socket");
    // SO_REUSEADDR only lets a restarted host bind past its last run's closing connections;
    // a port another program listens on stays refused, so two hosts never split the clients.
    int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below reads back the chosen one into port_.
    address.sin_port = htons(std::uint16_t(port));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail(errno == EADDRINUSE ? "bind: another program, perhaps another varnex, listens on the port" : "bind");
    if (::listen(listenFd_, 16) != 0) return fail("listen");
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The pipe exists so stop() can wake serve() out of a poll that has no timeout.
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) return fail("pipe");
    thread_ = std::thread([this] { serve(); });
    return true;
}

void LoopbackListener::stop() {
    if (thread_.joinable()) {
        char byte = 0;
        // Only the readiness of the pipe matters; the byte's value is never read.
        [[maybe_unused]] auto n = ::write(wakeFds_[1], &byte, 1);
        thread_.join();
    }
    // Resetting to -1 lets the destructor call stop() again after an explicit stop or a failed
    // start without closing twice.
    for (int* fd : {&listenFd_, &wakeFds_[0], &wakeFds_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void LoopbackListener::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) {
            // A listener that closes resets the connections waiting in its queue: answer them first.
            while (serveOneWaiting(0)) {
            }
            return;
        }
        // With -1 serveOneWaiting skips its own poll, since this poll already saw a connection
        // waiting.
        if (fds[0].revents & POLLIN) serveOneWaiting(-1);
    }
}

bool LoopbackListener::serveOneWaiting(int waitMs) {
    pollfd listening{listenFd_, POLLIN, 0};
    // With 0 the poll does not wait, so an empty queue returns false and ends the draining loop in
    // serve().
    if (waitMs >= 0 && ::poll(&listening, 1, waitMs) <= 0) return false;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    SSL* session = nullptr;
    const auto* ssl = tls_ ? sslLibrary() : nullptr;
    if (ssl) {
        // A peer that stalls in the handshake (or later, inside a record) is dropped like one
        // that stalls in a request.
        timeval limit{kReadTimeoutMs / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        session = ssl->SSL_new(tls_);
        // A failed handshake still returns true: a connection was taken, so draining goes on to
        // the next one.
        if (!session || ssl->SSL_set_fd(session, fd) != 1 || ssl->SSL_accept(session) != 1) {
            if (session) ssl->SSL_free(session);
            ::close(fd);
            return true;
        }
    }
    // The handler runs on the listener thread; later connections wait in the queue until it
    // returns.
    LoopbackConnection connection(fd, session);
    handler_(connection);
    if (session) {
        // SSL_shutdown sends the TLS close notice before the socket is closed.
        ssl->SSL_shutdown(session);
        ssl->SSL_free(session);
    }
    ::close(fd);
    return true;
}
