// AdMobFlexWebView: the page's movie commands ("play", "pause", "stop", "remove", "replay",
// or "new" with a "url" and an optional "remove"), which drive the flex ad's movie element.
// The sender check has already run when this is reached; without a movie element, or for
// another action, nothing happens.
#include "src/ads/admob/admob_movie_view.h"
#include "src/ads/admob/flex/admob_flex_ad.h"
#include "src/ads/admob/flex/admob_flex_web_view.h"

void AdMobFlexWebView::runMovieCommand(const platform::Value& arguments) {
    auto flexAd = flexAd_.lock();
    auto movie = flexAd ? flexAd->movieView() : nullptr;
    const platform::ValueString* action = arguments["action"].stringIf();
    if (!movie || !action) return;
    if (*action == "play") movie->play();
    else if (*action == "pause") movie->pause();
    else if (*action == "stop") movie->stop();
    else if (*action == "remove") movie->remove();
    else if (*action == "replay") movie->replay();
    else if (*action == "new") {
        if (const platform::ValueString* url = arguments["url"].stringIf())
            movie->playNewMovieAtRemoveOnCompletion(*url, arguments.contains("remove"));
    }
}
