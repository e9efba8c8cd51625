// Runs tests/support/flurry_upload_decoder.py on an upload message and reads its JSON.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/value.h"
#include "src/formats/json_deserializer.h"

// The decoded message; a dictionary with "error" when the bytes do not parse.
inline platform::Value decodeUploadMessage(const platform::Data& message) {
    const char* source = std::getenv("VARNEX_SOURCE_DIR");
    std::string script = std::string(source ? source : ".") + "/tests/support/flurry_upload_decoder.py";
    auto path = platform::Sandbox::createTemporaryFile("upload", ".bin");
    if (!path || !platform::writeFileAtomically(*path, message)) return platform::Value();
    std::string command = "python3 '" + script + "' '" + *path + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    auto decoded = CJSONDeserializer::deserializer()->deserialize(platform::dataFromString(output));
    return decoded ? *decoded : platform::Value();
}
