// Fuzzes the restoring of the application's own archives: arbitrary bytes read as a keyed
// archive of a Feed (its entries, links, geo points and PNG thumbnails), of a lone Entry,
// Link or GeoPoint, and every restored thumbnail decoded as the list screen would.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target feed_archive_fuzz
//   build/fuzz/fuzz/app/feed_archive_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/log.h"
#include "src/app/model/entry.h"
#include "src/app/model/feed.h"
#include "src/app/model/geo_point.h"
#include "src/app/model/link.h"

namespace {

void touch(const std::shared_ptr<Entry>& entry) {
    if (!entry) return;
    entry->thumbnailImage();
    for (const auto& link : entry->links())
        if (link) link->href();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    platform::Data data(bytes, bytes + size);
    if (auto feed = platform::KeyedUnarchiver::unarchiveObjectWithData<Feed>(data))
        for (const auto& entry : feed->entries()) touch(entry);
    touch(platform::KeyedUnarchiver::unarchiveObjectWithData<Entry>(data));
    platform::KeyedUnarchiver::unarchiveObjectWithData<Link>(data);
    platform::KeyedUnarchiver::unarchiveObjectWithData<GeoPoint>(data);
    return 0;
}
