#include "src/analytics/flurry_ad_side.h"

namespace flurry_ad_side {

void setUpCaches(const std::string&) {}

void loadStoredParser() {}

}  // namespace flurry_ad_side
