/*
 * Turns a Thrift record into log text by handing its write() a protocol that appends text instead
 * of bytes. Each struct, list or map it begins pushes a level on a stack, and each end pops it and
 * closes the bracket. A level counts its items so that separators land correctly. For a struct
 * named in the generated field table, its level also walks that table in id order, so fields the
 * record never writes are shown as unset between the ones it does.
 */
#include "src/ads/medialets/analytics/record_description.h"

#include <thrift/protocol/TVirtualProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "platform/foundation/format.h"

namespace medialets::detail {
namespace {

using apache::thrift::protocol::TType;

// How a field the record leaves unset is shown: its zero, or "(null)" for an absent object.
enum class RecordFieldKind { Bool, Number, Object };

struct RecordField {
    std::int16_t id;
    const char* name;
    RecordFieldKind kind;
};

struct RecordFields {
    const char* record;
    std::vector<RecordField> fields;
};

// Every record's fields in id order, by record name (generated from the IDL).
std::map<std::string_view, std::vector<RecordField>> makeFieldTable() {
    const RecordFields generated[] = {
#include "medialets/record_fields.inc"
    };
    std::map<std::string_view, std::vector<RecordField>> byName;
    for (const RecordFields& entry : generated) {
        std::vector<RecordField> fields = entry.fields;
        // Sorted because unsetFieldsBefore walks a record's fields strictly in rising id; a record
        // name listed twice keeps its last entry.
        std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        byName[entry.record] = std::move(fields);
    }
    return byName;
}

const std::map<std::string_view, std::vector<RecordField>>& fieldTable() {
    // Built once on first use; a function-local static is initialized thread-safely, so concurrent
    // describeRecord calls share one table.
    static const std::map<std::string_view, std::vector<RecordField>> table = makeFieldTable();
    return table;
}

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
        auto found = fieldTable().find(name);
        // A record absent from the table gets no field list, so only the fields it actually writes
        // are shown.
        if (found != fieldTable().end()) levels_.back().fields = &found->second;
        return 0;
    }
    uint32_t writeStructEnd() { return close(")"); }
    // The record writes only its set fields; those it skipped before this one are shown unset.
    uint32_t writeFieldBegin(const char* name, TType, int16_t id) {
        unsetFieldsBefore(id);
        label(name);
        // Tells the value's beginValue that the label has already placed it, so no list or map
        // separator is added.
        afterLabel_ = true;
        return 0;
    }
    uint32_t writeFieldEnd() { return 0; }
    uint32_t writeFieldStop() {
        // INT16_MAX is at least every id, so every table field not yet reached is shown unset
        // before the closing bracket.
        unsetFieldsBefore(INT16_MAX);
        return 0;
    }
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
    // %g drops trailing zeros: 2.5 prints as "2.5" and 1e20 as "1e+20".
    uint32_t writeDouble(double value) { return scalar(platform::format("%g", value)); }
    uint32_t writeString(const std::string& value) { return scalar(value); }
    uint32_t writeBinary(const std::string& value) { return scalar(value); }

private:
    enum class Kind { Top, Struct, List, Map };
    struct Level {
        Kind kind;
        int items = 0;
        const std::vector<RecordField>* fields = nullptr;  // a record's, when the table knows it
        std::size_t nextField = 0;
    };

    void label(const char* name) {
        if (levels_.back().items++ > 0) text += ",";
        text += name;
        text += ":";
    }
    void unsetFieldsBefore(int id) {
        Level& level = levels_.back();
        if (!level.fields) return;
        const std::vector<RecordField>& fields = *level.fields;
        // nextField only moves forward. With table ids 1, 2 and 3 and a write of field 3, ids 1
        // and 2 are shown unset and 3 is passed over. That leaves nextField past the end, so
        // writeFieldStop adds nothing.
        for (; level.nextField < fields.size() && fields[level.nextField].id <= id; ++level.nextField) {
            const RecordField& field = fields[level.nextField];
            if (field.id == id) continue;
            label(field.name);
            text += field.kind == RecordFieldKind::Bool ? "NO" : field.kind == RecordFieldKind::Number ? "0" : "(null)";
        }
    }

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
        // Map items alternate key and value. The count after the increment is 1 for the first key
        // (no separator), 2 for its value (":") and 3 for the next key (","), giving {a:1,b:2}.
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

// Each call uses its own protocol and text, so calls on different threads share only the read-only
// field table.
std::string describeWith(const void* record, void (*write)(const void*, apache::thrift::protocol::TProtocol*)) {
    DescribingProtocol protocol;
    write(record, &protocol);
    return protocol.text;
}

}  // namespace medialets::detail
