// CJSONSerializer: the JSON writer that hands back text instead of bytes; the output is
// exactly CJSONDataSerializer's (see json_data_serializer.h), as a UTF-8 string.
//
// Thread-safe; it owns its byte writer, which keeps no state.
//
//   std::string body = CJSONSerializer::serializer()->serializeDictionary(history.asDictionary());
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/value.h"
#include "src/formats/json_data_serializer.h"

class CJSONSerializer {
public:
    static std::shared_ptr<CJSONSerializer> serializer();

    std::string serializeObject(const platform::Value& object) const;
    std::string serializeDictionary(const platform::Dictionary& dictionary) const;
    std::string serializeArray(const platform::Array& array) const;

    const CJSONDataSerializer& dataSerializer() const { return serializer_; }

private:
    CJSONDataSerializer serializer_;
};
