// The JSON text of request dictionaries. Keys and every text are written as script string
// literals: the page embeds this text in a script element, so a value holding a quote,
// a line break or "</script>" must not end the string, the line or the element. Plain
// keys and values come out exactly as the ad script has always read them.
#include <string>

#include "platform/foundation/script_literal.h"
#include "platform/ui/color_value.h"
#include "src/ads/google/gad_utilities.h"

namespace {

void appendJSON(std::string& out, const platform::Value& value);

void appendDictionary(std::string& out, const platform::Value& value) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value.asDictionary()) {
        if (!first) out += ',';
        first = false;
        platform::appendScriptStringLiteral(out, key);
        out += ':';
        appendJSON(out, item);
    }
    out += '}';
}

void appendJSON(std::string& out, const platform::Value& value) {
    using Type = platform::Value::Type;
    switch (value.type()) {
        case Type::Null: out += "null"; return;
        case Type::Bool:
        case Type::Integer:
        case Type::Real: out += value.stringValue(); return;
        case Type::Dictionary: appendDictionary(out, value); return;
        case Type::Array: {
            out += '[';
            bool first = true;
            for (const auto& item : value.asArray()) {
                if (!first) out += ',';
                first = false;
                appendJSON(out, item);
            }
            out += ']';
            return;
        }
        case Type::Object:
            if (auto color = value.objectAs<platform::ColorValue>()) {
                platform::appendScriptStringLiteral(out, GADUtilities::webColorStringFromUIColor(color->color()).value_or(""));
                return;
            }
            break;
        default: break;
    }
    platform::appendScriptStringLiteral(out, value.stringValue());
}

}  // namespace

std::string GADUtilities::dictionaryAsJSON(const platform::Value& dictionary) {
    if (!dictionary.isDictionary()) return "{}";
    std::string out;
    appendDictionary(out, dictionary);
    return out;
}

std::string GADUtilities::objectAsJSONKey(const platform::Value& object, const std::string& key) {
    std::string out;
    platform::appendScriptStringLiteral(out, key);
    out += ':';
    appendJSON(out, object);
    return out;
}

std::string GADUtilities::objectAsJSON(const platform::Value& object) {
    std::string out;
    appendJSON(out, object);
    return out;
}
