// The Medialets servers' replies from random bytes: the tracking server's ECActionResponse and
// the ad server's MMSlotZeroResponse, through the same bounded reader the code uses. A record
// that reads is written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "medialets/medialets_reply_records_types.h"
#include "src/ads/medialets/analytics/thrift_wire.h"

namespace {

template <class Record>
void roundTrip(std::string_view bytes) {
    Record record;
    if (!medialets::deserializeRecord(bytes, record)) return;
    std::string again = medialets::serializeRecord(record);
    Record reread;
    if (!medialets::deserializeRecord(again, reread) || !(reread == record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    roundTrip<medialets::ECActionResponse>(bytes);
    roundTrip<medialets::MMSlotZeroResponse>(bytes);
    return 0;
}
