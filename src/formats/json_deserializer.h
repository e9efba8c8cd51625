// CJSONDeserializer: reads JSON text (bytes) into platform values. Objects become
// dictionaries, arrays arrays, strings strings, numbers doubles, true and false booleans,
// null the null value. Failures come back through the error out-argument (cleared on
// success): empty data as kJSONDeserializerErrorDomain -1, a scan failure as the scanner's
// error (see json_scanner.h). Whatever follows the first value is ignored.
//
// Stateless; make one per parse or share one between threads.
//
//   platform::Error error;
//   auto reply = CJSONDeserializer::deserializer()->deserializeAsDictionary(body, &error);
//   if (!reply) return;                         // error says why
//   std::string url = (*reply)["url"].stringValue();
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

inline constexpr const char* kJSONDeserializerErrorDomain = "CJSONDeserializerErrorDomain";

class CJSONDeserializer {
public:
    static std::shared_ptr<CJSONDeserializer> deserializer();

    // Any JSON value. Nothing, with the error cleared, when the data begins with no value.
    std::optional<platform::Value> deserialize(const platform::Data& data, platform::Error* error = nullptr) const;
    // The data must begin with '{' (white space before it is not skipped).
    std::optional<platform::Value> deserializeAsDictionary(const platform::Data& data,
                                                           platform::Error* error = nullptr) const;
    // The data must begin with '['.
    std::optional<platform::Value> deserializeAsArray(const platform::Data& data, platform::Error* error = nullptr) const;
};
