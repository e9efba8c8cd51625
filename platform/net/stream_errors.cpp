/*
 * Translates Linux errno values into the platform's numbering and builds POSIX-domain errors from
 * them.
 */
#include "platform/net/stream_errors.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Each listed errno maps either to a named posix_error constant or to a fixed number. Any errno
// not listed passes through unchanged, so two different inputs never collide on a listed output.
long platformErrno(int e) {
    switch (e) {
        case EPIPE: return posix_error::kBrokenPipe;
        case ENOTCONN: return posix_error::kNotConnected;
        case ECONNRESET: return posix_error::kConnectionReset;
        case ECONNREFUSED: return posix_error::kConnectionRefused;
        case ECONNABORTED: return posix_error::kConnectionAborted;
        case ETIMEDOUT: return posix_error::kTimedOut;
        case EHOSTUNREACH: return posix_error::kHostUnreachable;
        case ENETUNREACH: return posix_error::kNetworkUnreachable;
        case ENETDOWN: return posix_error::kNetworkDown;
        case EADDRNOTAVAIL: return posix_error::kAddressNotAvailable;
        case EAGAIN: return 35;
        case EINPROGRESS: return 36;
        case EALREADY: return 37;
        case EMSGSIZE: return 40;
        case EADDRINUSE: return 48;
        case ENOBUFS: return 55;
        case EISCONN: return 56;
        case EHOSTDOWN: return 64;
        default: return e;
    }
}

// The description comes from strerror of the original Linux errno, while the code is the
// translated one.
Error posixError(int e) {
    return Error::withDescription(kPOSIXErrorDomain, platformErrno(e), std::strerror(e));
}

}  // namespace platform
