// Ad control dictionaries from random bytes: whatever property list they read as (XML,
// binary or old-style text) is made into a cached-ad record and applied to one as an
// update, and the record's keyword rules run over the patterns it brought. No control
// text, however odd, may crash the record or throw out of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/temporary_home.h"
#include "platform/foundation/log.h"
#include "platform/foundation/property_list.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The library logs through its settings, which live in the device's home.
    platform::setLogToStderr(false);
    fuzz_support::setUpTemporaryHome("/tmp/varnex-medialets-ad-control-fuzz-home-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto control = platform::PropertyListSerialization::propertyListFromData(platform::Data(data, data + size));
    if (!control) return 0;
    auto made = MMCachedAd::initWithDictionary(*control);
    MMCachedAd updated;
    updated.updateWithDictionary(*control);
    static const platform::Value slotWords = platform::Value::array({platform::Value("sports"), platform::Value("news")});
    for (const MMCachedAd* ad : {made.get(), &updated}) {
        ad->matchesSlotTargetKeywords(slotWords);
        ad->blockedByBlockKeywords(slotWords, slotWords);
        ad->matchesSlotName("home");
        ad->blockedByTimeSlices();
        ad->blockedByStartEndDates();
        ad->mainFilePath();
        (void)ad->loggingDescription();
    }
    return 0;
}
