// Writing a whole buffer to a platform output stream, which may take fewer bytes than it
// is offered on each write.
//
// Used on the thread that owns the stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/foundation/error.h"

namespace platform {
class OutputStream;
}

namespace asi_detail {

// False, with the stream's error (or a generic one), when the stream fails.
bool writeAll(platform::OutputStream& stream, const std::uint8_t* bytes, std::size_t length, platform::Error* error);

}  // namespace asi_detail
