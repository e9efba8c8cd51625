#include "host/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kReadTimeoutMs = 5000;

}  // namespace

bool LoopbackConnection::readMore() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kReadTimeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received.append(buffer, std::size_t(n));
    return true;
}

bool LoopbackConnection::send(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

bool LoopbackListener::start(int port, std::string* error) {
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
    address.sin_port = htons(std::uint16_t(port));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail(errno == EADDRINUSE ? "bind: another program, perhaps another varnex, listens on the port" : "bind");
    if (::listen(listenFd_, 16) != 0) return fail("listen");
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) return fail("pipe");
    thread_ = std::thread([this] { serve(); });
    return true;
}

void LoopbackListener::stop() {
    if (thread_.joinable()) {
        char byte = 0;
        [[maybe_unused]] auto n = ::write(wakeFds_[1], &byte, 1);
        thread_.join();
    }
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
        if (fds[0].revents & POLLIN) serveOneWaiting(-1);
    }
}

bool LoopbackListener::serveOneWaiting(int waitMs) {
    pollfd listening{listenFd_, POLLIN, 0};
    if (waitMs >= 0 && ::poll(&listening, 1, waitMs) <= 0) return false;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    LoopbackConnection connection(fd);
    handler_(connection);
    ::close(fd);
    return true;
}
