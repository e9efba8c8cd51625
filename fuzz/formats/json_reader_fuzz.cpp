// Fuzzes the JSON reader with arbitrary bytes, and writes back whatever it reads.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target json_reader_fuzz
//   build/fuzz/fuzz/formats/json_reader_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "src/formats/json_data_serializer.h"
#include "src/formats/json_deserializer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    platform::Data data(bytes, bytes + size);
    CJSONDeserializer reader;
    CJSONDataSerializer writer;
    platform::Error error;
    if (auto value = reader.deserialize(data, &error)) writer.serializeObject(*value);
    if (auto value = reader.deserializeAsDictionary(data, &error)) writer.serializeObject(*value);
    if (auto value = reader.deserializeAsArray(data, &error)) writer.serializeObject(*value);
    return 0;
}
