// Internal to the analytics library: what the analytics start prepares for the ad side:
// the ad caches (the file cache with the key, then the image cache on it) and the ad
// parser stored by an earlier run.
#pragma once

#include <string>

namespace flurry_ad_side {

void setUpCaches(const std::string& apiKey);
void loadStoredParser();

}  // namespace flurry_ad_side
