#include "tests/support/net/loopback_tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "tests/support/net/test_certificate.h"

namespace testsupport {

// shutdown leaves the descriptor open, so a handler blocked in recv or poll wakes with an end of
// stream. The lock keeps this from racing a close on the same number.
void SocketSlot::shutdownBoth() {
    std::lock_guard lock(mutex);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Linger on with a zero timeout makes close send RST instead of FIN. Setting fd to -1 turns later
// calls, such as the destructor's close after reset, into no-ops.
void SocketSlot::close(bool withReset) {
    std::lock_guard lock(mutex);
    if (fd < 0) return;
    if (withReset) {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(fd);
    fd = -1;
}

ServerConnection::ServerConnection(std::shared_ptr<SocketSlot> slot, SSL_CTX* tlsContext, std::size_t index)
    : slot_(std::move(slot)), fd_(slot_->fd), tlsContext_(tlsContext), index_(index) {}

ServerConnection::~ServerConnection() { close(); }

// On TLS failure the OpenSSL error queue is cleared so it does not affect later calls on this
// thread. Plain reads retry only on EINTR and return 0 at an orderly end.
long ServerConnection::rawRead(char* buffer, std::size_t length) {
    if (ssl_) {
        int n = SSL_read(ssl_, buffer, int(length));
        if (n <= 0) ERR_clear_error();
        return n;
    }
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, length, 0);
        if (n < 0 && errno == EINTR) continue;
        return long(n);
    }
}

bool ServerConnection::fill() {
    char chunk[64 * 1024];
    long n = rawRead(chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, std::size_t(n));
    return true;
}

// After a miss, the search restarts delimiter.size() - 1 bytes before the end: with 10 bytes
// buffered and "\r\n\r\n", from index 7. This finds a delimiter split across two fills without
// rescanning the whole buffer.
std::optional<std::string> ServerConnection::readUntil(std::string_view delimiter, std::size_t maxLength) {
    std::size_t searchFrom = 0;
    for (;;) {
        auto pos = buffer_.find(delimiter, searchFrom);
        if (pos != std::string::npos) {
            std::string out = buffer_.substr(0, pos + delimiter.size());
            buffer_.erase(0, pos + delimiter.size());
            return out;
        }
        // The limit applies only while no delimiter is found; a delimiter arriving in the same
        // fill that crosses the limit is still returned.
        if (buffer_.size() > maxLength) return std::nullopt;
        searchFrom = buffer_.size() >= delimiter.size() ? buffer_.size() - delimiter.size() + 1 : 0;
        if (!fill()) return std::nullopt;
    }
}

// "abc\r\n" and "abc\n" both give "abc".
std::optional<std::string> ServerConnection::readLine(std::size_t maxLength) {
    auto line = readUntil("\n", maxLength);
    if (!line) return std::nullopt;
    line->pop_back();
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return line;
}

// Bytes read beyond length stay buffered for the next call.
std::optional<std::string> ServerConnection::readExactly(std::size_t length) {
    while (buffer_.size() < length)
        if (!fill()) return std::nullopt;
    std::string out = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return out;
}

// Reads only when nothing is buffered; a failed read returns the empty string.
std::string ServerConnection::readSome() {
    if (buffer_.empty()) fill();
    std::string out = std::move(buffer_);
    buffer_.clear();
    return out;
}

// Both branches loop over partial writes; only the plain send retries after EINTR.
bool ServerConnection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        long n;
        if (ssl_) {
            n = SSL_write(ssl_, bytes.data(), int(bytes.size()));
            if (n <= 0) {
                ERR_clear_error();
                return false;
            }
        } else {
            n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// On a failed handshake ssl_ is reset to null, so isSecure stays false and a second call may try
// again.
bool ServerConnection::startTLS() {
    if (ssl_ || !tlsContext_) return false;
    ssl_ = SSL_new(tlsContext_);
    SSL_set_fd(ssl_, fd_);
    if (SSL_accept(ssl_) != 1) {
        ERR_clear_error();
        SSL_free(ssl_);
        ssl_ = nullptr;
        return false;
    }
    return true;
}

// A TLS close_notify goes out first, then the TCP write side is shut under the slot lock so the
// descriptor cannot be closed between the check and the shutdown.
void ServerConnection::shutdownWrite() {
    if (ssl_) SSL_shutdown(ssl_);
    std::lock_guard lock(slot_->mutex);
    if (slot_->fd >= 0) ::shutdown(slot_->fd, SHUT_WR);
}

// The SSL object is freed without a close_notify, so the peer sees only the reset.
void ServerConnection::reset() {
    if (ssl_) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    slot_->close(true);
}

void ServerConnection::close() {
    if (ssl_) {
        SSL_shutdown(ssl_);
        ERR_clear_error();
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    slot_->close(false);
}

// --- server ------------------------------------------------------------------------------

LoopbackTCPServer::LoopbackTCPServer(Handler handler, Options options)
    : handler_(std::move(handler)), options_(options) {
    const TestCertificate& cert = options_.certificate ? *options_.certificate : TestCertificate::shared();
    tlsContext_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(tlsContext_, cert.certificate());
    SSL_CTX_use_PrivateKey(tlsContext_, cert.key());

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("LoopbackTCPServer: cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackTCPServer::~LoopbackTCPServer() {
    stop();
    SSL_CTX_free(tlsContext_);
}

void LoopbackTCPServer::acceptLoop() {
    // SIGPIPE is blocked here and in each worker, because plain writes use MSG_NOSIGNAL but
    // SSL_write gives no such flag.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
        if (stopping_ || (fds[1].revents & POLLIN)) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Indexes follow accept order, starting at 0.
        std::size_t index = accepted_++;
        auto slot = std::make_shared<SocketSlot>();
        slot->fd = fd;
        // Held while the worker is added and started, so stop cannot swap the list halfway. The
        // worker's own lock below waits until this one is released.
        std::lock_guard lock(mutex_);
        workers_.push_back(Worker{slot, {}});
        workers_.back().thread = std::thread([this, slot, index] {
            sigset_t mask;
            sigemptyset(&mask);
            sigaddset(&mask, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &mask, nullptr);
            {
                // The scope destroys, and so closes, the connection before finished_ grows, so
                // waitForFinished returns only after the socket is closed.
                ServerConnection connection(slot, tlsContext_, index);
                bool ok = true;
                if (options_.tls && !connection.startTLS()) {
                    ++failedHandshakes_;
                    ok = false;
                }
                if (ok && !stopping_) handler_(connection);
            }
            std::lock_guard lock(mutex_);
            ++finished_;
            finishedChanged_.notify_all();
        });
    }
}

std::size_t LoopbackTCPServer::finishedCount() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool LoopbackTCPServer::waitForFinished(std::size_t count, double seconds) {
    std::unique_lock lock(mutex_);
    return finishedChanged_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return finished_ >= count; });
}

void LoopbackTCPServer::stop() {
    // exchange makes only the first call do the shutdown; the destructor's call after an explicit
    // stop returns at once.
    if (stopping_.exchange(true)) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
    // Workers are moved out under the lock but joined outside it, because each worker takes mutex_
    // as its last step and would otherwise deadlock.
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        for (auto& w : workers_) w.slot->shutdownBoth();
        workers.swap(workers_);
    }
    for (auto& w : workers)
        if (w.thread.joinable()) w.thread.join();
}

}  // namespace testsupport
