/*
 * Reads Thrift binary-protocol records from a byte view, with every declared string length and
 * container count capped at the size of the input, and turns any protocol, transport or allocation
 * failure into false. readFromBytes wraps the bytes in a memory buffer in observe mode, which
 * reads them in place without a copy. It builds a bounded protocol whose limit is the byte count
 * and runs the caller's read callback over it. The protocol replaces the field, list, set and map
 * headers, so each type byte is checked against the known wire types and each count against the
 * limit before the generated reader uses it.
 */
#include "src/ads/medialets/analytics/thrift_wire.h"

#include <thrift/protocol/TVirtualProtocol.h>

#include <climits>
#include <cstdint>
#include <new>

namespace medialets {
namespace {

using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;

// The binary protocol with every type byte and every length checked before use: a byte that
// names no wire type, or a count or length beyond what the input holds, is invalid data.
class BoundedBinaryProtocol
    : public apache::thrift::protocol::TVirtualProtocol<BoundedBinaryProtocol, apache::thrift::protocol::TBinaryProtocol> {
public:
    using Base = apache::thrift::protocol::TVirtualProtocol<BoundedBinaryProtocol, apache::thrift::protocol::TBinaryProtocol>;

    BoundedBinaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport, std::int32_t limit)
        : Base(std::move(transport)), limit_(limit) {
        // The base reader applies these limits to strings and binaries; list, set and map counts
        // pass through readCount below, which checks them against the same limit.
        setStringSizeLimit(limit);
        setContainerSizeLimit(limit);
        // Non-strict reading expects no version header before the structure, which matches the
        // non-strict writer in serializeRecord.
        setStrict(false, false);
    }

    uint32_t readFieldBegin(std::string& name, TType& fieldType, int16_t& fieldId) {
        // The binary protocol carries no field names, so name is left untouched.
        uint32_t size = readType(fieldType);
        // A stop byte ends the structure and has no field id after it, so none is read.
        if (fieldType == apache::thrift::protocol::T_STOP) {
            fieldId = 0;
            return size;
        }
        return size + readI16(fieldId);
    }
    uint32_t readListBegin(TType& elementType, uint32_t& size) {
        // A list header is one element-type byte followed by a 32-bit count.
        return readType(elementType) + readCount(size);
    }
    uint32_t readSetBegin(TType& elementType, uint32_t& size) { return readListBegin(elementType, size); }
    uint32_t readMapBegin(TType& keyType, TType& valueType, uint32_t& size) {
        // A map header is a key-type byte, a value-type byte and then a 32-bit count; a count of 5
        // in a 4-byte input is refused here.
        return readType(keyType) + readType(valueType) + readCount(size);
    }

private:
    uint32_t readType(TType& type) {
        int8_t byte = 0;
        uint32_t size = readByte(byte);
        switch (byte) {
            case apache::thrift::protocol::T_STOP:
            case apache::thrift::protocol::T_BOOL:
            case apache::thrift::protocol::T_BYTE:
            case apache::thrift::protocol::T_DOUBLE:
            case apache::thrift::protocol::T_I16:
            case apache::thrift::protocol::T_I32:
            case apache::thrift::protocol::T_I64:
            case apache::thrift::protocol::T_STRING:
            case apache::thrift::protocol::T_STRUCT:
            case apache::thrift::protocol::T_MAP:
            case apache::thrift::protocol::T_SET:
            // The byte becomes a TType only after it has matched one of these twelve wire types;
            // any other byte throws before the caller sees it.
            case apache::thrift::protocol::T_LIST: type = TType(byte); return size;
            default: throw TProtocolException(TProtocolException::INVALID_DATA, "not a wire type");
        }
    }
    uint32_t readCount(uint32_t& count) {
        int32_t value = 0;
        uint32_t size = readI32(value);
        // A count cannot exceed the number of bytes in the whole input: a 10-byte input declaring
        // 1000000 elements throws SIZE_LIMIT before anything is allocated, and a negative count
        // throws the same way.
        if (value < 0 || value > limit_) throw TProtocolException(TProtocolException::SIZE_LIMIT, "count beyond the input");
        count = uint32_t(value);
        return size;
    }

    std::int32_t limit_;
};

}  // namespace

bool readFromBytes(std::string_view bytes, const std::function<void(apache::thrift::protocol::TProtocol*)>& read) {
    // The limit is held as a signed 32-bit value and the buffer length as an unsigned 32-bit
    // value, so a larger input is refused before either is narrowed.
    if (bytes.size() > std::size_t(INT32_MAX)) return false;
    try {
        // In observe mode the buffer only reads the bytes, so the view's storage must outlive the
        // call to read.
        auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
            reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())), std::uint32_t(bytes.size()),
            apache::thrift::transport::TMemoryBuffer::OBSERVE);
        BoundedBinaryProtocol protocol(buffer, std::int32_t(bytes.size()));
        read(&protocol);
        return true;
    } catch (const apache::thrift::TException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace medialets
