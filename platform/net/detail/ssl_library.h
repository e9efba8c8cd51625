// libssl, opened when the first TLS session starts (runtime_library.h): only https and
// STARTTLS connections need it, and most runs make none, while linked in it would be mapped
// and relocated at every start. libcrypto, which digests, the keychain and random numbers
// use, stays linked. Its members are the library's functions under their own names; its
// macros (SSL_CTX_set_mode and the like) are spelt out as the calls they stand for. The
// server functions serve the host's loopback servers for the example bundle.
//
//   const SSLLibrary* ssl = sslLibrary();
//   SSL_CTX* ctx = ssl ? ssl->SSL_CTX_new(ssl->TLS_client_method()) : nullptr;
//
// Any thread: the library is loaded once, and its functions never change after.
#pragma once

#include <openssl/ssl.h>

namespace platform::net_detail {

#define VARNEX_SSL_FUNCTIONS(X)                                                                                       \
    X(TLS_client_method) X(SSL_CTX_new) X(SSL_CTX_free) X(SSL_CTX_ctrl) X(SSL_CTX_set_verify)                         \
    X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_load_verify_locations) X(SSL_new) X(SSL_free) X(SSL_ctrl)           \
    X(SSL_set_bio) X(SSL_set_connect_state) X(SSL_get0_param) X(SSL_set1_host) X(SSL_get_verify_result)               \
    X(SSL_do_handshake) X(SSL_get_error) X(SSL_read_ex) X(SSL_write_ex) X(SSL_pending) X(SSL_shutdown)           \
    X(TLS_server_method) X(SSL_CTX_use_certificate) X(SSL_CTX_use_PrivateKey) X(SSL_CTX_up_ref) X(SSL_set_fd)       \
    X(SSL_accept)

struct SSLLibrary {
#define VARNEX_SSL_MEMBER(name) decltype(&::name) name;
    VARNEX_SSL_FUNCTIONS(VARNEX_SSL_MEMBER)
#undef VARNEX_SSL_MEMBER
};

// The library's functions, or null when it cannot be opened (logged once).
const SSLLibrary* sslLibrary();

}  // namespace platform::net_detail
