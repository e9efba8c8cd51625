/*
 * Writes JSON by appending into one std::string. appendObject dispatches on the value's type to
 * the string, number, array and dictionary writers, and the array and dictionary writers call back
 * into it for nested values. Each serialize method runs one writer on a fresh buffer and copies
 * the buffer into Data. A value the writers have no form for stops the whole write with a
 * platform::Exception, so no partial output is returned.
 */
#include "src/formats/json_data_serializer.h"

#include <array>

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "src/formats/json_text.h"

namespace {

constexpr std::string_view kNULL = "null";
constexpr std::string_view kFalse = "false";
constexpr std::string_view kTrue = "true";

platform::Data toData(const std::string& text) { return platform::Data(text.begin(), text.end()); }

// Bytes that a string cannot carry as they are.
constexpr std::array<bool, 256> kNeedsEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[std::size_t(c)] = true;
    // Slash is escaped as well, so "a/b" comes out as "a\/b".
    table['"'] = table['\\'] = table['/'] = true;
    return table;
}();

// The name of the class a value of this kind has on the platform, for error messages.
std::string className(const platform::Value& value) {
    switch (value.type()) {
        case platform::Value::Type::Date: return "NSDate";
        case platform::Value::Type::Data: return "NSData";
        case platform::Value::Type::Object: return value.objectIf()->className();
        default: return "NSObject";
    }
}

}  // namespace

std::shared_ptr<CJSONDataSerializer> CJSONDataSerializer::serializer() { return std::make_shared<CJSONDataSerializer>(); }

void CJSONDataSerializer::appendObject(std::string& out, const platform::Value& object) {
    using Type = platform::Value::Type;
    switch (object.type()) {
        case Type::Null: out += kNULL; return;
        case Type::Bool:
        case Type::Integer:
        // Booleans go through appendNumber too, which writes them as true and false.
        case Type::Real: appendNumber(out, object); return;
        case Type::String: appendString(out, object.asString()); return;
        case Type::Array: appendArray(out, object.asArray()); return;
        case Type::Dictionary: appendDictionary(out, object.asDictionary()); return;
        case Type::Data: {
            const platform::Data& bytes = object.asData();
            // Data is written as a string only when its bytes are valid UTF-8; those bytes are
            // then escaped like any other string.
            if (!json_text::isValidUTF8(bytes.data(), bytes.size()))
                throw platform::Exception(platform::kGenericException, platform::format("Could not serialize object '%@'", object));
            appendString(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            return;
        }
        case Type::Object:
            // Already-serialised JSON is appended as its bytes, unescaped. Any other object falls
            // through to the type error below.
            if (auto json = object.objectAs<CSerializedJSONData>()) {
                out.append(reinterpret_cast<const char*>(json->data().data()), json->data().size());
                return;
            }
            break;
        // Dates have no JSON form and reach the throw below.
        case Type::Date: break;
    }
    throw platform::Exception(platform::kGenericException, platform::format("Cannot serialize data of type '%@'", className(object)));
}

void CJSONDataSerializer::appendDictionary(std::string& out, const platform::Dictionary& dictionary) {
    out.push_back('{');
    bool first = true;
    // Keys follow the dictionary's own iteration order and are escaped like values. An empty
    // dictionary gives "{}".
    for (const auto& [key, value] : dictionary) {
        if (!first) out.push_back(',');
        first = false;
        appendString(out, key);
        out.push_back(':');
        appendObject(out, value);
    }
    out.push_back('}');
}

void CJSONDataSerializer::appendArray(std::string& out, const platform::Array& array) {
    out.push_back('[');
    bool first = true;
    for (const auto& value : array) {
        if (!first) out.push_back(',');
        first = false;
        appendObject(out, value);
    }
    out.push_back(']');
}

void CJSONDataSerializer::appendString(std::string& out, std::string_view s) {
    out.push_back('"');
    // Bytes that need no escape are copied in runs. runStart marks the first unwritten byte, and
    // each escape first flushes the run before it. For example, "a\nb" appends "a", then a
    // backslash and 'n', and the final append writes "b".
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!kNeedsEscape[c]) continue;
        out.append(s.data() + runStart, i - runStart);
        runStart = i + 1;
        out.push_back('\\');
        switch (c) {
            case '"':
            case '\\':
            case '/': out.push_back(char(c)); break;
            case '\b': out.push_back('b'); break;
            case '\f': out.push_back('f'); break;
            case '\n': out.push_back('n'); break;
            case '\r': out.push_back('r'); break;
            case '\t': out.push_back('t'); break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
                break;
            }
        }
    }
    out.append(s.data() + runStart, s.size() - runStart);
    out.push_back('"');
}

void CJSONDataSerializer::appendNumber(std::string& out, const platform::Value& number) {
    switch (number.type()) {
        case platform::Value::Type::Bool: out += number.asBool() ? kTrue : kFalse; return;
        // std::to_string gives plain decimal digits for integers. Reals go through json_text's
        // formatter.
        case platform::Value::Type::Integer: out += std::to_string(number.asInteger()); return;
        case platform::Value::Type::Real: json_text::appendNumberDescription(out, number.asReal()); return;
        default:
            throw platform::Exception(platform::kGenericException, platform::format("Could not serialize object '%@'", number));
    }
}

platform::Data CJSONDataSerializer::serializeObject(const platform::Value& object) const {
    std::string out;
    appendObject(out, object);
    // An exception from any nested value leaves before toData, so nothing partial is returned.
    return toData(out);
}

platform::Data CJSONDataSerializer::serializeDictionary(const platform::Dictionary& dictionary) const {
    std::string out;
    appendDictionary(out, dictionary);
    return toData(out);
}

platform::Data CJSONDataSerializer::serializeArray(const platform::Array& array) const {
    std::string out;
    appendArray(out, array);
    return toData(out);
}

platform::Data CJSONDataSerializer::serializeString(std::string_view string) const {
    std::string out;
    appendString(out, string);
    return toData(out);
}

platform::Data CJSONDataSerializer::serializeNumber(const platform::Value& number) const {
    std::string out;
    appendNumber(out, number);
    return toData(out);
}

// Built directly from the constant, with no buffer.
platform::Data CJSONDataSerializer::serializeNull() const { return platform::Data(kNULL.begin(), kNULL.end()); }
