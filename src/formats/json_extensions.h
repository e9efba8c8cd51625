// JSON reading added to dictionaries: the one-call form of CJSONDeserializer::deserialize.
// Any JSON value may come back, not only an object. Thread-safe.
#pragma once

#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

std::optional<platform::Value> dictionaryWithJSONData(const platform::Data& data, platform::Error* error = nullptr);
