/*
 * Writes a whole buffer to an output stream, looping over partial writes, and reports failure
 * through error.
 */
#include "src/http/asi_output_file.h"

#include "platform/net/stream.h"

namespace asi_detail {

bool writeAll(platform::OutputStream& stream, const std::uint8_t* bytes, std::size_t length, platform::Error* error) {
    while (length > 0) {
        long n = stream.write(bytes, length);
        // A count of zero also fails, so the loop never spins. A generic error is made when the
        // stream has none.
        if (n <= 0) {
            platform::Error e = stream.streamError();
            if (!e.isSet()) e = platform::Error::withDescription("NSPOSIXErrorDomain", 5, "The file could not be written.");
            platform::Error::set(error, e);
            return false;
        }
        bytes += n;
        length -= std::size_t(n);
    }
    platform::Error::clear(error);
    return true;
}

}  // namespace asi_detail
