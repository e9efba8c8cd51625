// ContentDecoder: inflates a gzip or deflate response body as its pieces arrive.
// "deflate" bodies are taken with a zlib wrapper or, as some servers send them, raw.
//
// Single-threaded.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/data.h"

namespace platform::net_detail {

class ContentDecoder {
public:
    // Null for an encoding this layer does not decode (identity included).
    static std::unique_ptr<ContentDecoder> forEncoding(const std::string& contentEncoding);
    ~ContentDecoder();

    // Appends decoded bytes to `out`; false when the data is corrupt.
    bool decode(const std::uint8_t* data, std::size_t length, Data& out);
    // False when the compressed stream ended early.
    bool finish() const { return ended_; }

private:
    ContentDecoder() = default;
    bool init(int windowBits);

    struct Stream;
    std::unique_ptr<Stream> z_;
    bool deflate_ = false;
    bool triedRaw_ = false;
    bool sawInput_ = false;
    bool ended_ = false;
    Data pending_;  // the first bytes, kept for a raw-deflate retry
};

}  // namespace platform::net_detail
