// AdMobVideoInfo: what the video landing page plays and how: the video's address, the
// player's scaling and control modes, the splash image and how long it shows, the title,
// the interaction buttons of the overlay, and the pictures of the done and replay buttons.
//
// Control mode 2 means the page draws its own controls (overlay, done and replay
// buttons); any other mode leaves the controls to the player.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
}
class AdMobDelegateWrapper;
class AdMobVideoPlayerButton;

class AdMobVideoInfo {
public:
    static constexpr double kDefaultSplashDuration = 1.5;
    // The longest splash a click reply may ask for.
    static constexpr double kLongestSplashDuration = 10;

    std::optional<std::string> videoURL;
    int scalingMode = 1;
    int controlMode = 2;
    bool doneButtonOnSplash = false;
    std::shared_ptr<platform::Image> splash;
    std::optional<std::string> title;
    std::vector<std::shared_ptr<AdMobVideoPlayerButton>> overlayButtons;
    double splashDuration = kDefaultSplashDuration;
    bool doneButtonSaysSkip = false;
    std::shared_ptr<platform::Image> doneButtonDownState;
    std::shared_ptr<platform::Image> doneButtonUpState;
    std::shared_ptr<platform::Image> replayButtonDownState;
    std::shared_ptr<platform::Image> replayButtonUpState;

    bool drawsOwnControls() const { return controlMode == 2; }
    // Own controls and both replay pictures.
    bool hasReplayButton() const;
    // Own controls and at least one overlay button.
    bool hasInteractionButtons() const;
    // A splash time from a click reply, in seconds: one that is not finite or is negative
    // is the default, a longer one than kLongestSplashDuration is cut to it, so the video
    // always starts.
    static double boundedSplashDuration(double seconds);
    // Hands the host's delegate to every overlay button's opener.
    void setPubDelegate(const std::weak_ptr<AdMobDelegateWrapper>& delegate);
};
