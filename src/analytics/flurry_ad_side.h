// Internal to the analytics library: what the analytics start prepares for the ad side
// (the ad caches, the ad parser stored by an earlier run). The ad side is not built yet:
// until it is, these do nothing.
#pragma once

#include <string>

namespace flurry_ad_side {

void setUpCaches(const std::string& apiKey);
void loadStoredParser();

}  // namespace flurry_ad_side
