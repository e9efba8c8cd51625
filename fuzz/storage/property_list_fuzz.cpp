// Fuzzes property-list reading (binary, XML and old-style text, detected from the bytes)
// and writes back whatever it reads in every form.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target property_list_fuzz
//   build/fuzz/fuzz/storage/property_list_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "platform/foundation/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using platform::PropertyListFormat;
    using platform::PropertyListSerialization;
    platform::Data data(bytes, bytes + size);
    platform::Error error;
    auto value = PropertyListSerialization::propertyListFromData(data, nullptr, &error);
    if (!value) return 0;
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::XML, PropertyListFormat::OpenStep}) {
        auto written = PropertyListSerialization::dataFromPropertyList(*value, format, &error);
        if (written) PropertyListSerialization::propertyListFromData(*written, nullptr, &error);
    }
    return 0;
}
