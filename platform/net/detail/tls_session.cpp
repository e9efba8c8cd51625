/*
 * Runs client TLS over an already connected non-blocking socket, using the libssl that
 * sslLibrary() opens at run time. create() takes an SSL_CTX from a process-wide cache keyed by
 * validation and CA file, attaches a custom BIO over the raw descriptor, and sets the server name
 * and host or IP checks. handshake(), read() and write() map OpenSSL's outcomes to IOResult,
 * sending every failure through failure(), which turns verification results, OpenSSL error reasons
 * and the errno recorded by the BIO into one Error.
 */
#include "platform/net/detail/tls_session.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "platform/net/detail/ssl_library.h"
#include "platform/net/detail/url_parts.h"
#include "platform/net/stream_errors.h"

namespace platform::net_detail {

// Owned by the session through unique_ptr; the BIO holds a raw pointer to it. lastErrno is reset
// before each operation, so failure() sees only that operation's errno.
struct TLSSession::BioState {
    int fd = -1;
    int lastErrno = 0;
};

namespace {

// A socket BIO that never raises SIGPIPE and remembers the errno of its last failure.
int bioWrite(BIO* bio, const char* data, int length) {
    auto* state = static_cast<TLSSession::BioState*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    ssize_t n = ::send(state->fd, data, std::size_t(length), MSG_NOSIGNAL);
    if (n >= 0) return int(n);
    // Would-block and EINTR set the retry flag, so SSL_get_error reports WANT_WRITE; any other
    // errno is kept for failure().
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        BIO_set_retry_write(bio);
    else
        state->lastErrno = errno;
    return -1;
}

int bioRead(BIO* bio, char* data, int length) {
    auto* state = static_cast<TLSSession::BioState*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t n = ::recv(state->fd, data, std::size_t(length), 0);
    // recv returning 0 means the peer closed; passing 0 on lets OpenSSL see the end of input.
    if (n >= 0) return int(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        BIO_set_retry_read(bio);
    else
        state->lastErrno = errno;
    return -1;
}

// Flush succeeds because send() buffers nothing here; every other control command answers 0.
long bioCtrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socketMethod() {
    // Built once; initialisation of a function-local static is thread-safe.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "varnex socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioCtrl);
        BIO_meth_set_create(m, bioCreate);
        return m;
    }();
    return method;
}

std::mutex contextsMutex;
// Contexts live for the process (never destroyed, so no exit-time ordering issues).
std::map<std::pair<bool, std::string>, SSL_CTX*>& contexts() {
    // Allocated and never freed, so no destructor runs at process exit.
    static auto* m = new std::map<std::pair<bool, std::string>, SSL_CTX*>();
    return *m;
}

SSL_CTX* contextFor(const SSLLibrary& ssl, bool validates, const std::string& caFile) {
    std::lock_guard lock(contextsMutex);
    // Validating contexts differ per CA file; all non-validating sessions share the key (false,
    // "").
    auto key = std::make_pair(validates, validates ? caFile : std::string());
    auto it = contexts().find(key);
    if (it != contexts().end()) return it->second;
    SSL_CTX* ctx = ssl.SSL_CTX_new(ssl.TLS_client_method());
    // A failed creation is not cached, so the next call tries again.
    if (!ctx) return nullptr;
    ssl.SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    // Partial writes let SSL_write_ex report fewer bytes than asked, and a retried write may pass
    // a buffer at another address.
    ssl.SSL_CTX_ctrl(ctx, SSL_CTRL_MODE, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
    if (validates) {
        ssl.SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        // The CA-file setting is the trust store (tests point it at their own certificate).
        if (caFile.empty()) {
            ssl.SSL_CTX_set_default_verify_paths(ctx);
        } else if (ssl.SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
            // The error queue is cleared so it cannot colour a later SSL_get_error; the context is
            // cached anyway, without that trust store.
            ERR_clear_error();
            platform::log("TLS: cannot read the CA file %@", caFile);
        }
    } else {
        ssl.SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    }
    contexts()[key] = ctx;
    return ctx;
}

Error tlsError(long code, const std::string& detail) {
    return Error::withDescription(kOSStatusErrorDomain, code, "An SSL error has occurred: " + detail);
}

// Translates an X509 verification result into an ssl_error code; anything not listed becomes
// kCertChainInvalid.
long codeForVerifyResult(long result) {
    switch (result) {
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return ssl_error::kUnknownRootCert;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            return ssl_error::kNoRootCert;
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return ssl_error::kCertExpired;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return ssl_error::kCertNotYetValid;
        default:
            // Host-name mismatches land here too: the chain is not valid for this peer.
            return ssl_error::kCertChainInvalid;
    }
}

}  // namespace

// SSL objects already made hold their own reference to their context, so they keep working; the
// next create() builds fresh contexts, for example after the CA file setting changes.
void resetTLSContexts() {
    std::lock_guard lock(contextsMutex);
    // A context exists only once the library is open.
    for (auto& [key, ctx] : contexts()) sslLibrary()->SSL_CTX_free(ctx);
    contexts().clear();
}

std::unique_ptr<TLSSession> TLSSession::create(int fd, const TLSOptions& options, Error* error) {
    const SSLLibrary* ssl = sslLibrary();
    // When libssl cannot be opened ctx stays null and creation fails with kInternal.
    SSL_CTX* ctx = ssl ? contextFor(*ssl, options.validatesCertificateChain, Settings::value(kCAFileSetting)) : nullptr;
    std::unique_ptr<TLSSession> session(new TLSSession());
    session->validates_ = options.validatesCertificateChain;
    session->ssl_ = ctx ? ssl->SSL_new(ctx) : nullptr;
    if (!session->ssl_) {
        Error::set(error, tlsError(ssl_error::kInternal, "cannot create a TLS session"));
        return nullptr;
    }
    // BioState is on the heap so its address, which the BIO keeps, does not move with the session.
    session->bio_ = std::make_unique<BioState>();
    session->bio_->fd = fd;
    BIO* bio = BIO_new(socketMethod());
    BIO_set_data(bio, session->bio_.get());
    // One BIO serves both directions, and the SSL object takes ownership of it.
    ssl->SSL_set_bio(session->ssl_, bio, bio);
    ssl->SSL_set_connect_state(session->ssl_);

    const std::string& peer = options.peerName;
    bool ip = isIPAddress(peer);
    // IP literals are not sent as a server name; they are checked against the certificate's IP
    // addresses instead.
    if (!peer.empty() && !ip)
        ssl->SSL_ctrl(session->ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                      const_cast<char*>(peer.c_str()));
    // Without validation or a peer name no name check is set, so any name on a trusted chain is
    // accepted.
    if (options.validatesCertificateChain && !peer.empty()) {
        if (ip)
            X509_VERIFY_PARAM_set1_ip_asc(ssl->SSL_get0_param(session->ssl_), peer.c_str());
        else
            ssl->SSL_set1_host(session->ssl_, peer.c_str());
    }
    return session;
}

// Every call below is on a session that create() made, so the library is open.

TLSSession::~TLSSession() {
    if (ssl_) sslLibrary()->SSL_free(ssl_);
}

IOResult TLSSession::failure(int sslError, bool duringHandshake) {
    int sysErrno = bio_->lastErrno;
    // Verification is checked first, so a bad certificate is reported as its own cause rather than
    // as a generic handshake failure.
    if (duringHandshake && validates_) {
        long verify = sslLibrary()->SSL_get_verify_result(ssl_);
        if (verify != X509_V_OK) {
            ERR_clear_error();
            return IOResult::failed(tlsError(codeForVerifyResult(verify), X509_verify_cert_error_string(verify)));
        }
    }
    if (sslError == SSL_ERROR_ZERO_RETURN) return IOResult::eof();
    // SYSCALL with an empty error queue means a socket-level failure or the bare end of input.
    if (sslError == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
        ERR_clear_error();
        // After the handshake a recorded errno becomes a POSIX error; during it any socket end is
        // kClosedAbort.
        if (sysErrno != 0 && !duringHandshake) return IOResult::failed(posixError(sysErrno), sysErrno);
        if (duringHandshake)
            return IOResult::failed(tlsError(ssl_error::kClosedAbort, "the connection closed during the handshake"),
                                    sysErrno);
        // The peer closed without close_notify: treated as the end of the data.
        return IOResult::eof();
    }
    unsigned long e = ERR_get_error();
    const char* reason = e ? ERR_reason_error_string(e) : nullptr;
    std::string detail = reason ? reason : "TLS failure";
    ERR_clear_error();
    // A peer that ends without close_notify after the handshake is read as the end of the data.
    if (ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING && !duringHandshake) return IOResult::eof();
    long code = duringHandshake ? ssl_error::kNegotiation : ssl_error::kProtocol;
    // Version mismatches count as protocol errors even mid-handshake.
    if (ERR_GET_REASON(e) == SSL_R_UNSUPPORTED_PROTOCOL || ERR_GET_REASON(e) == SSL_R_WRONG_VERSION_NUMBER)
        code = ssl_error::kProtocol;
    if (ERR_GET_REASON(e) == SSL_R_CERTIFICATE_VERIFY_FAILED) code = ssl_error::kCertChainInvalid;
    return IOResult::failed(tlsError(code, detail), sysErrno);
}

IOResult TLSSession::handshake() {
    // The queue and errno are cleared first, so SSL_get_error and failure() read only this call's
    // state.
    ERR_clear_error();
    bio_->lastErrno = 0;
    int rc = sslLibrary()->SSL_do_handshake(ssl_);
    // A finished handshake is reported as data(0).
    if (rc == 1) return IOResult::data(0);
    int err = sslLibrary()->SSL_get_error(ssl_, rc);
    if (err == SSL_ERROR_WANT_READ) return IOResult::wantRead();
    if (err == SSL_ERROR_WANT_WRITE) return IOResult::wantWrite();
    IOResult r = failure(err, true);
    // During a handshake a clean close is still an abort.
    if (r.kind == IOResult::Kind::Eof)
        return IOResult::failed(tlsError(ssl_error::kClosedAbort, "the connection closed during the handshake"));
    return r;
}

IOResult TLSSession::read(std::uint8_t* buffer, std::size_t length) {
    ERR_clear_error();
    bio_->lastErrno = 0;
    std::size_t n = 0;
    int rc = sslLibrary()->SSL_read_ex(ssl_, buffer, length, &n);
    if (rc == 1) return IOResult::data(n);
    int err = sslLibrary()->SSL_get_error(ssl_, rc);
    if (err == SSL_ERROR_WANT_READ) return IOResult::wantRead();
    if (err == SSL_ERROR_WANT_WRITE) return IOResult::wantWrite();
    return failure(err, false);
}

IOResult TLSSession::write(const std::uint8_t* buffer, std::size_t length) {
    ERR_clear_error();
    bio_->lastErrno = 0;
    std::size_t n = 0;
    int rc = sslLibrary()->SSL_write_ex(ssl_, buffer, length, &n);
    if (rc == 1) return IOResult::data(n);
    int err = sslLibrary()->SSL_get_error(ssl_, rc);
    if (err == SSL_ERROR_WANT_READ) return IOResult::wantRead();
    if (err == SSL_ERROR_WANT_WRITE) return IOResult::wantWrite();
    IOResult r = failure(err, false);
    // A close seen while writing is reported as EPIPE, as a plain socket would report it.
    if (r.kind == IOResult::Kind::Eof) return IOResult::failed(posixError(EPIPE), EPIPE);
    return r;
}

// Counts decrypted bytes already held inside OpenSSL, which no socket readiness event would
// announce.
std::size_t TLSSession::pending() const { return std::size_t(sslLibrary()->SSL_pending(ssl_)); }

void TLSSession::shutdown() {
    ERR_clear_error();
    // One call sends close_notify without waiting for the peer's; the result is ignored and the
    // queue is cleared on both sides.
    sslLibrary()->SSL_shutdown(ssl_);
    ERR_clear_error();
}

}  // namespace platform::net_detail
