// AdMobFlexWebView: the page's movie commands ("play", "pause", "stop", "remove", "replay",
// or "new" with a "url" and an optional "remove"), which drive the flex ad's movie element.
// A flex ad builds no movie element yet, so every command finds nothing to drive; the
// sender check has already run when this is reached.
#include "src/ads/admob/flex/admob_flex_web_view.h"

void AdMobFlexWebView::runMovieCommand(const platform::Value&) {}
