// Fuzzes gzip and deflate bodies as they arrive: the read stream's content decoder fed in
// pieces (the first byte picks the encoding and the piece size), and the HTTP client's own
// inflation of a whole body in memory.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target content_decoding_fuzz
//   build/fuzz/fuzz/net/content_decoding_fuzz -max_total_time=60
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/net/detail/content_decoder.h"
#include "src/http/asi_http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const char* encoding = (bytes[0] & 1) ? "gzip" : "deflate";
    std::size_t piece = std::size_t(bytes[0] >> 1) + 1;
    ++bytes;
    --size;

    auto decoder = platform::net_detail::ContentDecoder::forEncoding(encoding);
    if (!decoder) __builtin_trap();
    platform::Data out;
    for (std::size_t at = 0; at < size; at += piece) {
        if (!decoder->decode(bytes + at, std::min(piece, size - at), out)) break;
        if (out.size() > (64u << 20)) break;  // a bomb: enough has been shown
    }
    decoder->finish();

    ASIHTTPRequest::uncompressZippedData(platform::Data(bytes, bytes + size));
    return 0;
}
