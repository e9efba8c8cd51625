// Fuzzes the JSON reader with arbitrary bytes, and writes back whatever it reads. The quick
// reading of short decimals must agree with the general one wherever it answers.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target json_reader_fuzz
//   build/fuzz/fuzz/formats/json_reader_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "src/formats/json_data_serializer.h"
#include "src/formats/json_deserializer.h"
#include "src/formats/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    platform::Data data(bytes, bytes + size);
    CJSONDeserializer reader;
    CJSONDataSerializer writer;
    platform::Error error;
    if (auto value = reader.deserialize(data, &error)) writer.serializeObject(*value);
    if (auto value = reader.deserializeAsDictionary(data, &error)) writer.serializeObject(*value);
    if (auto value = reader.deserializeAsArray(data, &error)) writer.serializeObject(*value);

    const char* text = reinterpret_cast<const char*>(bytes);
    double quick;
    if (const char* end = json_text::readShortDecimal(text, text + size, &quick)) {
        double general = json_text::leadingDouble(std::string_view(text, std::size_t(end - text)));
        if (std::memcmp(&quick, &general, sizeof quick) != 0) std::abort();
    }
    return 0;
}
