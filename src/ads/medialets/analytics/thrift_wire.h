// The wire form of the Medialets records: the Thrift binary protocol, strict reading and
// writing off, a bare structure (no message header, no framing), in memory.
//
//   std::string bytes = medialets::serializeRecord(broadcastData);
//   medialets::ECActionResponse reply;
//   if (!medialets::deserializeRecord(body, reply)) ... not a reply ...
//
// Reading is bounded by the bytes given: no string or container may declare more than the
// whole input holds, so a hostile length fails fast instead of allocating. Thread-safe.
#pragma once

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <climits>
#include <cstdint>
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

// False when the bytes do not hold a whole record (the record is then partly filled).
template <class Record>
bool deserializeRecord(std::string_view bytes, Record& record) {
    if (bytes.size() > std::size_t(INT32_MAX)) return false;
    try {
        auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
            reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())), std::uint32_t(bytes.size()),
            apache::thrift::transport::TMemoryBuffer::OBSERVE);
        const auto limit = std::int32_t(bytes.size());
        apache::thrift::protocol::TBinaryProtocol protocol(buffer, limit, limit, false, false);
        record.read(&protocol);
        return true;
    } catch (const apache::thrift::TException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace medialets
