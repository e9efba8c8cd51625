// Runs tests/support/flurry_upload_decoder.py on an upload message and reads its JSON.
#pragma once

#include <string>

#include "platform/foundation/value.h"
#include "src/formats/json_deserializer.h"
#include "tests/support/python_script_output.h"

// The decoded message; a dictionary with "error" when the bytes do not parse.
inline platform::Value decodeUploadMessage(const platform::Data& message) {
    std::string output = pythonScriptOutput("flurry_upload_decoder.py", message);
    auto decoded = CJSONDeserializer::deserializer()->deserialize(platform::dataFromString(output));
    return decoded ? *decoded : platform::Value();
}
