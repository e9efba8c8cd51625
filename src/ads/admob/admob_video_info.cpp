/*
 * Implements AdMobVideoInfo's derived checks and its splash-time clamp. Both button checks first
 * require the page to draw its own controls, and the publisher delegate reaches the openers
 * through the overlay buttons.
 */
#include "src/ads/admob/admob_video_info.h"

#include <algorithm>
#include <cmath>

#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_video_player_button.h"

double AdMobVideoInfo::boundedSplashDuration(double seconds) {
    // Worked cases: NaN or -2 gives 1.5, 30 gives 10, and 4 stays 4.
    if (!std::isfinite(seconds) || seconds < 0) return kDefaultSplashDuration;
    return std::min(seconds, kLongestSplashDuration);
}

bool AdMobVideoInfo::hasReplayButton() const {
    return drawsOwnControls() && replayButtonDownState && replayButtonUpState;
}

bool AdMobVideoInfo::hasInteractionButtons() const { return drawsOwnControls() && !overlayButtons.empty(); }

void AdMobVideoInfo::setPubDelegate(const std::weak_ptr<AdMobDelegateWrapper>& delegate) {
    // Buttons without an opener are passed over.
    for (const auto& button : overlayButtons)
        if (const auto& opener = button->opener()) opener->setPublisherDelegate(delegate);
}
