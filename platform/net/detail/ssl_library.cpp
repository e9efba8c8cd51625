#include "platform/net/detail/ssl_library.h"

#include <openssl/opensslv.h>

#include <string>

#include "platform/foundation/runtime_library.h"

namespace platform::net_detail {

namespace {

const SSLLibrary* load() {
    // The libssl of the OpenSSL whose headers this is built with.
    std::string soname = "libssl.so." + std::to_string(OPENSSL_VERSION_MAJOR);
    void* handle = openRuntimeLibrary(soname.c_str(), "TLS");
    if (!handle) return nullptr;
    static SSLLibrary library;
    bool complete = true;
#define VARNEX_SSL_RESOLVE(name) complete = complete && resolveRuntimeFunction(handle, #name, library.name);
    VARNEX_SSL_FUNCTIONS(VARNEX_SSL_RESOLVE)
#undef VARNEX_SSL_RESOLVE
    return complete ? &library : nullptr;
}

}  // namespace

const SSLLibrary* sslLibrary() {
    static const SSLLibrary* library = load();  // opened once, by the first caller on any thread
    return library;
}

}  // namespace platform::net_detail
