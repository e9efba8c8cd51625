// IOResult: the outcome of one non-blocking read or write on a connection.
#pragma once

#include <cstddef>

#include "platform/foundation/error.h"

namespace platform::net_detail {

struct IOResult {
    enum class Kind {
        Data,       // `bytes` moved (more than 0)
        WantRead,   // nothing now: try again when the socket is readable
        WantWrite,  // nothing now: try again when the socket is writable
        Eof,        // the peer closed its side
        Failed,     // `error` says why; `sysErrno` is the Linux errno when there was one
    };
    Kind kind = Kind::Data;
    std::size_t bytes = 0;
    Error error;
    int sysErrno = 0;

    static IOResult data(std::size_t n) { return {Kind::Data, n, {}, 0}; }
    static IOResult wantRead() { return {Kind::WantRead, 0, {}, 0}; }
    static IOResult wantWrite() { return {Kind::WantWrite, 0, {}, 0}; }
    static IOResult eof() { return {Kind::Eof, 0, {}, 0}; }
    static IOResult failed(Error e, int sysErrno = 0) { return {Kind::Failed, 0, std::move(e), sysErrno}; }
    bool wouldBlock() const { return kind == Kind::WantRead || kind == Kind::WantWrite; }
};

}  // namespace platform::net_detail
