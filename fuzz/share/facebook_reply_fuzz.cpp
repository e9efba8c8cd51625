// Fuzzes the reading of Facebook REST replies: the event-driven parser with FBXMLHandler,
// then the "error_response" reading, as FBRequest reads every reply.
//   cmake --preset fuzz && cmake --build build/fuzz --target facebook_reply_fuzz
//   build/fuzz/fuzz/share/facebook_reply_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "src/share/facebook/fb_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    platform::Data reply(bytes, bytes + size);
    platform::Error error;
    if (auto result = FBRequest::parseXMLResponse(reply, &error))
        result->description();
    else
        error.description();
    return 0;
}
