// TLSSession: OpenSSL on a non-blocking socket. The certificate chain, the host name
// (or IP address) and SNI are checked unless validation is turned off; the trust anchors
// come from the "ca_file" setting (platform::kCAFileSetting: the system bundle by default;
// tests point it at the certificate of their loopback server). TLS 1.2 is the oldest
// version spoken.
//
// Writes go through send(MSG_NOSIGNAL), so a peer that went away gives EPIPE, never a
// SIGPIPE. Failures map to the platform's TLS codes (-9800 … -9818, OSStatus domain).
//
// One owner, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/detail/io_result.h"

typedef struct ssl_st SSL;

namespace platform::net_detail {

struct TLSOptions {
    bool validatesCertificateChain = true;
    // Checked against the certificate and sent as SNI (names only, not addresses).
    std::string peerName;
};

class TLSSession {
public:
    // Null with `error` set when OpenSSL cannot set up the session.
    static std::unique_ptr<TLSSession> create(int fd, const TLSOptions& options, Error* error);
    ~TLSSession();

    // Drives the handshake: Data when complete, WantRead/WantWrite, or Failed.
    IOResult handshake();
    IOResult read(std::uint8_t* buffer, std::size_t length);
    IOResult write(const std::uint8_t* buffer, std::size_t length);
    // Decrypted bytes held inside OpenSSL (readable without the socket being readable).
    std::size_t pending() const;
    // Sends close_notify, best effort.
    void shutdown();

    struct BioState;

private:
    TLSSession() = default;
    IOResult failure(int sslError, bool duringHandshake);

    SSL* ssl_ = nullptr;
    std::unique_ptr<BioState> bio_;
    bool validates_ = true;
};

// Drops cached TLS contexts (after the CA file setting changed).
void resetTLSContexts();

}  // namespace platform::net_detail
