// Fuzzes the image decoders that read downloaded thumbnails and archived pictures: PNG,
// JPEG and GIF bytes (the first byte picks which signature goes in front, so each decoder
// is reached from the start); a decoded image must have a size.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target image_decode_fuzz
//   build/fuzz/fuzz/ui/image_decode_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view kSignatures[] = {
        {"\x89PNG\r\n\x1a\n", 8}, {"\xff\xd8\xff", 3}, {"GIF89a", 6}, {"", 0}};
    std::string_view signature = kSignatures[bytes[0] % 4];
    platform::Data data(signature.begin(), signature.end());
    data.insert(data.end(), bytes + 1, bytes + size);
    if (auto image = platform::Image::imageWithData(data)) {
        auto extent = image->size();
        if (extent.width <= 0 || extent.height <= 0) __builtin_trap();
    }
    return 0;
}
