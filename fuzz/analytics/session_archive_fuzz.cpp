// Fuzzes the analytics library's device files read back: arbitrary bytes decoded as a
// current session and as the stored-session list, whatever is decoded archived again.
//   cmake --preset fuzz && cmake --build --preset fuzz --target session_archive_fuzz
//   build/fuzz/fuzz/analytics/session_archive_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "platform/foundation/keyed_archiver.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_event.h"
#include "src/analytics/flurry_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    platform::Data data(bytes, bytes + size);
    if (auto session = platform::KeyedUnarchiver::unarchiveObjectWithData<FlurrySession>(data)) {
        session->sessionLength();
        for (const auto& event : session->eventLog()) {
            event->duration();
            event->startOffsetFromSessionStart(session->startTime());
        }
        platform::KeyedArchiver::archivedDataWithRootObject(session);
    }
    if (auto coder = platform::KeyedUnarchiver::unarchiverForReadingWithData(data)) {
        auto stored = coder->decodeArrayOfObjectsOfClassForKey<FlurrySession>(platform::KeyedArchiver::kRootKey);
        if (stored) {
            platform::KeyedArchiver archiver;
            archiver.encodeArrayOfObjectsForKey(*stored, platform::KeyedArchiver::kRootKey);
            archiver.encodedData();
        }
    }
    return 0;
}
