/*
 * Drives one TCP connection through the phases Idle, Resolving, Connecting, Tunnel, Handshake and
 * Ready, ending in Closed or Failed. Each step either finishes at once and calls the next step, or
 * arms the watcher and returns. updateWatch derives the descriptor and poll mask from phase_, and
 * onEvents sends each wakeup back to the step for that phase. Work starts only once both open and
 * schedule have been called, in either order. Entry points hold a shared_from_this reference so
 * that handlers dropping the owner's last reference do not destroy the object mid-call.
 */
#include "platform/net/detail/transport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/host_and_port.h"
#include "platform/net/stream_errors.h"

namespace platform::net_detail {
namespace {

// Upper bound for a CONNECT reply that still lacks its blank line. It is checked after each
// append, so the buffer can pass it by at most one 1024-byte read.
constexpr std::size_t kMaxTunnelReply = 16 * 1024;

// The resolver's error code travels in the user info together with the host that was looked up.
Error cannotFindHost(const std::string& host, int gaiError) {
    Value info = Value::dictionary({{kLocalizedDescriptionKey, "A server with the specified hostname could not be found."},
                                    {"kCFGetAddrInfoFailureKey", gaiError},
                                    {"host", host}});
    return Error(kCFNetworkErrorDomain, cfnetwork_error::kCannotFindHost, info);
}

Error proxyError(const std::string& what) {
    return Error::withDescription(kHTTPStreamErrorDomain, http_stream_error::kProxyRefused, what);
}

}  // namespace

// The constructor is private so every Transport is owned by a shared_ptr, which the
// shared_from_this calls in schedule, open, startTLS and onEvents require.
std::shared_ptr<Transport> Transport::create(Endpoint endpoint) {
    return std::shared_ptr<Transport>(new Transport(std::move(endpoint)));
}

Transport::Transport(Endpoint endpoint)
    : endpoint_(std::move(endpoint)), watcher_([this](short revents) { onEvents(revents); }) {}

Transport::~Transport() { close(); }

// updateWatch re-arms the watch for the current phase, so a pooled Ready transport resumes with
// its declared interest. Only an Idle transport whose open was already requested starts here, so
// rescheduling never restarts a connection.
void Transport::schedule(std::shared_ptr<LoopHandle> loop, std::vector<std::string> modes) {
    auto self = shared_from_this();
    watcher_.schedule(std::move(loop), std::move(modes));
    updateWatch();
    if (openRequested_ && phase_ == Phase::Idle) advance();
}

void Transport::unschedule() { watcher_.unschedule(); }

// A second call does nothing. Without a schedule it only records the request, and schedule starts
// the work later.
void Transport::open() {
    if (openRequested_) return;
    auto self = shared_from_this();
    openRequested_ = true;
    if (watcher_.isScheduled()) advance();
}

void Transport::advance() {
    if (phase_ == Phase::Idle) startResolving();
}

// With a proxy, only the proxy's name is resolved, never the origin's. A lookup that completes
// inside start is handled at once; otherwise the lookup's descriptor is watched and onEvents
// finishes the job.
void Transport::startResolving() {
    bool viaProxy = !endpoint_.proxyHost.empty();
    const std::string& host = viaProxy ? endpoint_.proxyHost : endpoint_.host;
    int port = viaProxy ? endpoint_.proxyPort : endpoint_.port;
    phase_ = Phase::Resolving;
    lookup_ = NameLookup::start(host, port);
    if (lookup_->isDone()) {
        if (lookup_->errorCode() != 0) return fail(cannotFindHost(host, lookup_->errorCode()));
        addresses_ = lookup_->addresses();
        lookup_.reset();
        connectNext();
    } else {
        updateWatch();
    }
}

// Walks addresses_ from nextAddress_, so a call after a failed connect resumes at the following
// address. Each attempt first drops the previous socket and its watch. A socket that cannot be
// created, or a connect that fails at once, records its error and moves on.
void Transport::connectNext() {
    phase_ = Phase::Connecting;
    while (nextAddress_ < addresses_.size()) {
        const SocketAddress& a = addresses_[nextAddress_++];
        if (fd_ >= 0) {
            watcher_.stop();
            ::close(fd_);
        }
        fd_ = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastConnectError_ = posixError(errno);
            continue;
        }
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a.storage), a.length);
        if (rc == 0) return finishConnect();
        // The outcome of an in-progress connect arrives as writability and is read through
        // SO_ERROR in onEvents.
        if (errno == EINPROGRESS) {
            updateWatch();
            return;
        }
        lastConnectError_ = posixError(errno);
    }
    // Every address failed. The last recorded error is reported, or ECONNREFUSED when the list was
    // empty.
    if (fd_ >= 0) {
        watcher_.stop();
        ::close(fd_);
        fd_ = -1;
    }
    fail(lastConnectError_.isSet() ? lastConnectError_ : posixError(ECONNREFUSED));
}

// The tunnel comes before TLS, so the handshake runs through the proxy to the origin. A proxy with
// Tunnel::None gets no tunnel.
void Transport::finishConnect() {
    lastConnectError_ = Error{};
    if (!endpoint_.proxyHost.empty() && endpoint_.tunnel != Endpoint::Tunnel::None) return beginTunnel();
    if (endpoint_.tls) return beginHandshake(endpoint_.tlsOptions);
    becomeReady();
}

// For origin example.org port 443 the HTTP form is "CONNECT example.org:443 HTTP/1.1", CRLF,
// "Host: example.org:443", CRLF, then connectHeaders and a final CRLF, so each extra header line
// must end in its own CRLF.
void Transport::beginTunnel() {
    phase_ = Phase::Tunnel;
    tunnelIn_.clear();
    if (endpoint_.tunnel == Endpoint::Tunnel::HTTPConnect) {
        std::string target = hostAndPort(endpoint_.host, endpoint_.port);
        tunnelOut_ = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" + endpoint_.connectHeaders + "\r\n";
    } else {
        tunnelOut_ = std::string("\x05\x01\x00", 3);  // version 5, one method: no authentication
        socksStep_ = 0;
    }
    advanceTunnel();
}

// Everything in tunnelOut_ is sent before anything is read. On a would-block, updateWatch waits
// for POLLOUT because tunnelOut_ is not empty. A write result that is neither data, a would-block
// nor a failure counts as a broken pipe.
void Transport::advanceTunnel() {
    while (!tunnelOut_.empty()) {
        IOResult r = rawWrite(reinterpret_cast<const std::uint8_t*>(tunnelOut_.data()), tunnelOut_.size());
        if (r.kind == IOResult::Kind::Data) {
            tunnelOut_.erase(0, r.bytes);
            continue;
        }
        if (r.wouldBlock()) return updateWatch();
        return fail(r.kind == IOResult::Kind::Failed ? r.error : posixError(EPIPE));
    }
    std::uint8_t buffer[1024];
    for (;;) {
        std::size_t want = sizeof buffer;
        // SOCKS reads never take more than the current reply still lacks, so bytes after the reply
        // stay in the socket for TLS or the owner. Step 0 expects the two-byte method reply; step
        // 1 expects the connect reply.
        if (endpoint_.tunnel == Endpoint::Tunnel::SOCKS5) {
            // SOCKS replies are read exactly, step by step.
            std::size_t need = 2;
            // Byte 1 of the connect reply is its status, and any nonzero value becomes the error
            // code in the SOCKS domain. Bytes 3 and 4 give the address type and, for a name, its
            // length; together they fix the reply size.
            if (socksStep_ == 1) {
                if (tunnelIn_.size() >= 2 && tunnelIn_[1] != 0)
                    return fail(Error::withDescription("kCFStreamErrorDomainSOCKS", std::uint8_t(tunnelIn_[1]),
                                                       "The SOCKS proxy could not reach the server."));
                need = 5;
                if (tunnelIn_.size() >= 5) {
                    std::uint8_t type = std::uint8_t(tunnelIn_[3]);
                    // The reply size is four header bytes, plus the address, plus two port bytes.
                    // That gives 4+4+2 = 10 for IPv4 and 4+16+2 = 22 for IPv6; a name of length 11
                    // gives 4+1+11+2 = 18, which is 7 + 11.
                    if (type == 1) need = 10;
                    else if (type == 4) need = 22;
                    else if (type == 3) need = 7 + std::uint8_t(tunnelIn_[4]);
                    else return fail(proxyError("The SOCKS proxy sent a malformed reply."));
                }
            }
            if (tunnelIn_.size() >= need) {
                if (tunnelIn_[0] != 5) return fail(proxyError("The SOCKS proxy sent a malformed reply."));
                if (socksStep_ == 0) {
                    if (tunnelIn_[1] != 0) return fail(proxyError("The SOCKS proxy refused the connection."));
                    socksStep_ = 1;
                    tunnelIn_.clear();
                    // The origin goes by name with a one-byte length, hence the cut to 255 bytes.
                    // The port is sent high byte first, so 443 becomes 0x01 0xBB.
                    std::string host = endpoint_.host.substr(0, 255);
                    tunnelOut_ = std::string("\x05\x01\x00\x03", 4) + char(host.size()) + host +
                                 char((endpoint_.port >> 8) & 0xff) + char(endpoint_.port & 0xff);
                    // The recursive call sends the connect request, then reads its reply with
                    // socksStep_ now 1.
                    return advanceTunnel();
                }
                tunnelIn_.clear();
                if (endpoint_.tls) return beginHandshake(endpoint_.tlsOptions);
                return becomeReady();
            }
            // For example, after the first 5 bytes of an IPv4 reply, want is 10 - 5 = 5.
            want = need - tunnelIn_.size();
        }
        IOResult r = rawRead(buffer, want);
        if (r.wouldBlock()) return updateWatch();
        if (r.kind != IOResult::Kind::Data)
            return fail(r.kind == IOResult::Kind::Failed ? r.error : proxyError("The proxy closed the connection."));
        tunnelIn_.append(reinterpret_cast<const char*>(buffer), r.bytes);
        if (endpoint_.tunnel != Endpoint::Tunnel::HTTPConnect) continue;

        auto end = tunnelIn_.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (tunnelIn_.size() > kMaxTunnelReply) return fail(proxyError("The proxy's reply is too long."));
            continue;
        }
        std::string head = tunnelIn_.substr(0, end + 4);
        int status = 0;
        // The status is the number after the first space, so "HTTP/1.1 200 Connection established"
        // gives 200. A head not starting with "HTTP/" keeps 0 and counts as refused.
        if (head.compare(0, 5, "HTTP/") == 0) {
            auto sp = head.find(' ');
            if (sp != std::string::npos) status = std::atoi(head.c_str() + sp + 1);
        }
        if (status >= 200 && status < 300) {
            // Bytes past the head would be lost when tunnelIn_ is cleared, so they fail the tunnel
            // instead.
            if (tunnelIn_.size() > end + 4) return fail(proxyError("The proxy sent data before the tunnel opened."));
            tunnelIn_.clear();
            if (endpoint_.tls) return beginHandshake(endpoint_.tlsOptions);
            return becomeReady();
        }
        // Kept so the owner can inspect the refusal's status line and headers.
        proxyResponseHead_ = head;
        return fail(proxyError("The proxy refused the tunnel."));
    }
}

// Shared by the first handshake and by startTLS. The session works on the same descriptor, and a
// setup failure fails the transport before the phase changes.
void Transport::beginHandshake(const TLSOptions& options) {
    Error error;
    tls_ = TLSSession::create(fd_, options, &error);
    if (!tls_) return fail(error);
    phase_ = Phase::Handshake;
    advanceHandshake();
}

// handshakeWants_ records the direction OpenSSL waits for, and updateWatch watches exactly that
// direction.
void Transport::advanceHandshake() {
    IOResult r = tls_->handshake();
    if (r.kind == IOResult::Kind::Data) return becomeReady();
    if (r.kind == IOResult::Kind::WantRead) {
        handshakeWants_ = POLLIN;
        return updateWatch();
    }
    if (r.kind == IOResult::Kind::WantWrite) {
        handshakeWants_ = POLLOUT;
        return updateWatch();
    }
    fail(r.error);
}

// Ignored unless the connection is ready and still plain. The blocked flags describe plain I/O, so
// they are cleared. During the handshake, read and write return ENOTCONN because the phase is no
// longer Ready.
void Transport::startTLS(TLSOptions options) {
    if (phase_ != Phase::Ready || tls_) return;
    auto self = shared_from_this();
    readBlockedOnWrite_ = writeBlockedOnRead_ = false;
    beginHandshake(options);
}

// The Ready watch is set before opened runs, so the owner may call setInterest, read or write from
// inside opened.
void Transport::becomeReady() {
    phase_ = Phase::Ready;
    handshakeWants_ = 0;
    updateWatch();
    if (handler_.opened) handler_.opened();
}

// Everything is released before failed is called, so the handler sees a closed transport and may
// drop its reference.
void Transport::fail(const Error& error) {
    phase_ = Phase::Failed;
    lookup_.reset();
    tls_.reset();
    watcher_.stopAndClose(fd_);
    fd_ = -1;
    if (handler_.failed) handler_.failed(error);
}

// Silent and idempotent: unlike fail, it calls no handler. A Failed transport becomes Closed here.
void Transport::close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    lookup_.reset();
    tls_.reset();
    watcher_.stopAndClose(fd_);
    fd_ = -1;
}

// SO_LINGER switched on with a zero timeout makes the close below send a reset and discard queued
// data.
void Transport::reset() {
    if (fd_ >= 0) {
        linger noLinger{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    }
    close();
}

// On Linux, SIOCOUTQ reports the send queue, which for TCP includes unacknowledged data. The
// result is 0 without a socket or when the query fails.
std::size_t Transport::unsentByteCount() const {
    int queued = 0;
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return std::size_t(queued);
}

void Transport::updateWatch() {
    switch (phase_) {
        case Phase::Resolving:
            watcher_.watch(lookup_ ? lookup_->fd() : -1, POLLIN);
            break;
        case Phase::Connecting:
            watcher_.watch(fd_, POLLOUT);
            break;
        case Phase::Tunnel:
            watcher_.watch(fd_, tunnelOut_.empty() ? POLLIN : POLLOUT);
            break;
        case Phase::Handshake:
            watcher_.watch(fd_, handshakeWants_ ? handshakeWants_ : POLLIN);
            break;
        // A TLS read that needs writability swaps its direction: with readInterest_ and
        // readBlockedOnWrite_ both set, POLLOUT is watched. With no interest declared, the mask is
        // 0.
        case Phase::Ready: {
            short events = 0;
            if (readInterest_) events |= readBlockedOnWrite_ ? POLLOUT : POLLIN;
            if (writeInterest_) events |= writeBlockedOnRead_ ? POLLIN : POLLOUT;
            watcher_.watch(fd_, events);
            break;
        }
        default:
            watcher_.stop();
    }
}

void Transport::onEvents(short revents) {
    auto self = shared_from_this();
    switch (phase_) {
        // A wakeup that arrives before the lookup finishes is ignored.
        case Phase::Resolving: {
            if (!lookup_ || !lookup_->isDone()) return;
            int error = lookup_->errorCode();
            addresses_ = lookup_->addresses();
            std::string host = endpoint_.proxyHost.empty() ? endpoint_.host : endpoint_.proxyHost;
            lookup_.reset();
            if (error != 0) return fail(cannotFindHost(host, error));
            return connectNext();
        }
        case Phase::Connecting: {
            int soError = 0;
            socklen_t len = sizeof soError;
            // If getsockopt itself fails, its errno stands in for the connect error. Any error, or
            // an event without POLLOUT, moves on to the next address.
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
            if (soError == 0 && (revents & POLLOUT)) return finishConnect();
            if (soError == 0) soError = ECONNREFUSED;
            lastConnectError_ = posixError(soError);
            return connectNext();
        }
        case Phase::Tunnel:
            return advanceTunnel();
        case Phase::Handshake:
            return advanceHandshake();
        case Phase::Ready: {
            // Errors and hangups wake both directions, so the owner's next read or write meets the
            // EOF or the error.
            bool hangup = revents & (POLLERR | POLLHUP | POLLNVAL);
            bool readReady = (revents & POLLIN) || hangup || (readBlockedOnWrite_ && (revents & POLLOUT));
            bool writeReady = (revents & POLLOUT) || hangup || (writeBlockedOnRead_ && (revents & POLLIN));
            if (readInterest_ && readReady && handler_.readable) handler_.readable();
            // Re-checked because readable may have closed or failed the transport.
            if (phase_ == Phase::Ready && writeInterest_ && writeReady && handler_.writable) handler_.writable();
            return;
        }
        default:
            return;
    }
}

void Transport::setInterest(bool read, bool write) {
    readInterest_ = read;
    writeInterest_ = write;
    updateWatch();
}

IOResult Transport::rawRead(std::uint8_t* buffer, std::size_t length) {
    ssize_t n = ::recv(fd_, buffer, length, 0);
    if (n > 0) return IOResult::data(std::size_t(n));
    if (n == 0) return IOResult::eof();
    // EINTR is reported like EAGAIN, so the owner retries on the next event.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return IOResult::wantRead();
    int e = errno;
    return IOResult::failed(posixError(e), e);
}

IOResult Transport::rawWrite(const std::uint8_t* buffer, std::size_t length) {
    ssize_t n = ::send(fd_, buffer, length, MSG_NOSIGNAL);
    if (n >= 0) return IOResult::data(std::size_t(n));
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return IOResult::wantWrite();
    int e = errno;
    return IOResult::failed(posixError(e), e);
}

// A TLS read can need the socket to be writable. The watch is updated only when that state
// changes.
IOResult Transport::read(std::uint8_t* buffer, std::size_t length) {
    if (phase_ != Phase::Ready) return IOResult::failed(posixError(ENOTCONN), ENOTCONN);
    IOResult r = tls_ ? tls_->read(buffer, length) : rawRead(buffer, length);
    bool blocked = r.kind == IOResult::Kind::WantWrite;
    if (blocked != readBlockedOnWrite_) {
        readBlockedOnWrite_ = blocked;
        updateWatch();
    }
    return r;
}

// Mirrors read: a TLS write waiting for readability switches the write watch to POLLIN.
IOResult Transport::write(const std::uint8_t* buffer, std::size_t length) {
    if (phase_ != Phase::Ready) return IOResult::failed(posixError(ENOTCONN), ENOTCONN);
    IOResult r = tls_ ? tls_->write(buffer, length) : rawWrite(buffer, length);
    bool blocked = r.kind == IOResult::Kind::WantRead;
    if (blocked != writeBlockedOnRead_) {
        writeBlockedOnRead_ = blocked;
        updateWatch();
    }
    return r;
}

}  // namespace platform::net_detail
