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
    std::optional<std::string> videoURL;
    int scalingMode = 1;
    int controlMode = 2;
    bool doneButtonOnSplash = false;
    std::shared_ptr<platform::Image> splash;
    std::optional<std::string> title;
    std::vector<std::shared_ptr<AdMobVideoPlayerButton>> overlayButtons;
    double splashDuration = 1.5;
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
    // Hands the host's delegate to every overlay button's opener.
    void setPubDelegate(const std::weak_ptr<AdMobDelegateWrapper>& delegate);
};
