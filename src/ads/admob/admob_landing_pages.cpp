#include "src/ads/admob/admob_landing_pages.h"

int AdMobVideoViewController::audioRoute() { return 0; }
