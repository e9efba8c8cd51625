// The AdMob fuzz targets' one-time setup: the offline home of fuzz/support/offline_home.h
// with both ad servers pointed at its closed port too, so no input can send traffic anywhere.
//
//   extern "C" int LLVMFuzzerInitialize(int*, char***) {
//       admob_fuzz::setUpOfflineHome("/tmp/varnex-admob-reply-fuzz-XXXXXX");
//       return 0;
//   }
#pragma once

#include "fuzz/support/offline_home.h"
#include "platform/foundation/settings.h"
#include "src/ads/admob/admob_servers.h"

namespace admob_fuzz {

// `pattern` is a mkdtemp pattern ending in "XXXXXX".
inline void setUpOfflineHome(const char* pattern) {
    fuzz_support::setUpOfflineHome(pattern);
    platform::Settings::setHostValue(kAdMobAdServerURLSetting.name, fuzz_support::kClosedAddress);
    platform::Settings::setHostValue(kAdMobStaticServerURLSetting.name, fuzz_support::kClosedAddress);
}

}  // namespace admob_fuzz
