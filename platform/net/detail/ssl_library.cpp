#include "platform/net/detail/ssl_library.h"

#include <openssl/opensslv.h>

#include <string>

#include "platform/foundation/runtime_library.h"

namespace platform::net_detail {

namespace {

// The libssl of the OpenSSL whose headers this is built with.
std::string sslSoname() { return "libssl.so." + std::to_string(OPENSSL_VERSION_MAJOR); }

}  // namespace

const SSLLibrary* sslLibrary() {
    static const SSLLibrary* library = loadRuntimeLibrary<SSLLibrary>(
        sslSoname().c_str(), "TLS", [](void* handle, SSLLibrary& library) {
            return true VARNEX_SSL_FUNCTIONS(VARNEX_AND_RESOLVED_RUNTIME_FUNCTION);
        });  // opened once, by the first caller on any thread
    return library;
}

}  // namespace platform::net_detail
