#include "src/ads/medialets/analytics/record_description.h"

#include <thrift/protocol/TVirtualProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <vector>

#include "platform/foundation/format.h"

namespace medialets::detail {
namespace {

using apache::thrift::protocol::TType;

class DescribingProtocol : public apache::thrift::protocol::TVirtualProtocol<DescribingProtocol> {
public:
    DescribingProtocol()
        : TVirtualProtocol<DescribingProtocol>(std::make_shared<apache::thrift::transport::TMemoryBuffer>()) {}

    std::string text;

    uint32_t writeStructBegin(const char* name) {
        beginValue();
        text += name;
        text += "(";
        open(Kind::Struct);
        return 0;
    }
    uint32_t writeStructEnd() { return close(")"); }
    uint32_t writeFieldBegin(const char* name, TType, int16_t) {
        if (levels_.back().items++ > 0) text += ",";
        text += name;
        text += ":";
        afterLabel_ = true;
        return 0;
    }
    uint32_t writeFieldEnd() { return 0; }
    uint32_t writeFieldStop() { return 0; }
    uint32_t writeMapBegin(TType, TType, uint32_t) {
        beginValue();
        text += "{";
        open(Kind::Map);
        return 0;
    }
    uint32_t writeMapEnd() { return close("}"); }
    uint32_t writeListBegin(TType, uint32_t) {
        beginValue();
        text += "[";
        open(Kind::List);
        return 0;
    }
    uint32_t writeListEnd() { return close("]"); }
    uint32_t writeSetBegin(TType type, uint32_t size) { return writeListBegin(type, size); }
    uint32_t writeSetEnd() { return writeListEnd(); }
    uint32_t writeBool(bool value) { return scalar(value ? "YES" : "NO"); }
    uint32_t writeByte(int8_t value) { return scalar(std::to_string(value)); }
    uint32_t writeI16(int16_t value) { return scalar(std::to_string(value)); }
    uint32_t writeI32(int32_t value) { return scalar(std::to_string(value)); }
    uint32_t writeI64(int64_t value) { return scalar(std::to_string(value)); }
    uint32_t writeDouble(double value) { return scalar(platform::format("%g", value)); }
    uint32_t writeString(const std::string& value) { return scalar(value); }
    uint32_t writeBinary(const std::string& value) { return scalar(value); }

private:
    enum class Kind { Top, Struct, List, Map };
    struct Level {
        Kind kind;
        int items = 0;
    };

    void open(Kind kind) { levels_.push_back({kind}); }
    uint32_t close(const char* bracket) {
        levels_.pop_back();
        text += bracket;
        return 0;
    }
    // Separates a value from the one before it in a list or map; a field's value follows its label.
    void beginValue() {
        if (afterLabel_) {
            afterLabel_ = false;
            return;
        }
        Level& level = levels_.back();
        if (level.kind == Kind::List && level.items++ > 0) text += ",";
        if (level.kind == Kind::Map) text += level.items++ == 0 ? "" : (level.items % 2 == 0 ? ":" : ",");
    }
    uint32_t scalar(const std::string& value) {
        beginValue();
        text += value;
        return 0;
    }

    std::vector<Level> levels_{{Kind::Top}};
    bool afterLabel_ = false;
};

}  // namespace

std::string describeWith(const void* record, void (*write)(const void*, apache::thrift::protocol::TProtocol*)) {
    DescribingProtocol protocol;
    write(record, &protocol);
    return protocol.text;
}

}  // namespace medialets::detail
