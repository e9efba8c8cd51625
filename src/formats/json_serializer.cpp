/*
 * Each method appends into a fresh empty string through CJSONDataSerializer and returns that
 * string, and serializer() makes a new instance on every call.
 */
#include "src/formats/json_serializer.h"

std::shared_ptr<CJSONSerializer> CJSONSerializer::serializer() { return std::make_shared<CJSONSerializer>(); }

std::string CJSONSerializer::serializeObject(const platform::Value& object) const {
    std::string out;
    CJSONDataSerializer::appendObject(out, object);
    return out;
}

std::string CJSONSerializer::serializeDictionary(const platform::Dictionary& dictionary) const {
    std::string out;
    CJSONDataSerializer::appendDictionary(out, dictionary);
    return out;
}

std::string CJSONSerializer::serializeArray(const platform::Array& array) const {
    std::string out;
    CJSONDataSerializer::appendArray(out, array);
    return out;
}
