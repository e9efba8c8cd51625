// The wire form of the Medialets records: the Thrift binary protocol, strict reading and
// writing off, a bare structure (no message header, no framing), in memory.
//
//   std::string bytes = medialets::serializeRecord(broadcastData);
//   medialets::ECActionResponse reply;
//   if (!medialets::deserializeRecord(body, reply)) ... not a reply ...
//
// Reading is bounded by the bytes given: no string or container may declare more than the
// whole input holds, so a hostile length fails fast instead of allocating, and a type byte
// that names no wire type is refused before it is used. A failure is false, never an
// exception. Thread-safe.
#pragma once

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace medialets {

template <class Record>
std::string serializeRecord(const Record& record) {
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer, 0, 0, false, false);
    record.write(&protocol);
    return buffer->getBufferAsString();
}

// Runs `read` on a bounded reading protocol over `bytes`; false when it threw.
bool readFromBytes(std::string_view bytes, const std::function<void(apache::thrift::protocol::TProtocol*)>& read);

// False when the bytes do not hold a whole record (the record is then partly filled).
template <class Record>
bool deserializeRecord(std::string_view bytes, Record& record) {
    return readFromBytes(bytes, [&](apache::thrift::protocol::TProtocol* protocol) { record.read(protocol); });
}

}  // namespace medialets
