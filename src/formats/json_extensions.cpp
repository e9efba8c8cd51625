/*
 * Makes a new deserializer for each call and leaves all the work to its deserialize.
 */
#include "src/formats/json_extensions.h"

#include "src/formats/json_deserializer.h"

std::optional<platform::Value> dictionaryWithJSONData(const platform::Data& data, platform::Error* error) {
    return CJSONDeserializer::deserializer()->deserialize(data, error);
}
