/*
 * Backs the page bridge's sound hook with a process-wide object that keeps at most one player.
 * Each request stops and forgets any current player first, and the state callback forgets a player
 * once its queue stops running.
 */
#include "src/ads/medialets/ads/mm_js_bridge_sound.h"

#include "platform/device/audio_session.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/url.h"

std::shared_ptr<MMJSBridgeSound> MMJSBridgeSound::sharedInstance() {
    return platform::Singletons::instance<MMJSBridgeSound>([] { return std::make_shared<MMJSBridgeSound>(); });
}

std::function<void(const std::optional<std::string>& path)> MMJSBridgeSound::soundPlayer() {
    return [](const std::optional<std::string>& path) { sharedInstance()->playSoundAtPath(path); };
}

void MMJSBridgeSound::playSoundAtPath(const std::optional<std::string>& path) {
    auto& session = platform::AudioSession::shared();
    // Moving the player out clears audioPlayer_ before the stop, so any state callback the stop
    // brings finds no match and leaves the field alone.
    if (auto playing = std::move(audioPlayer_)) {
        playing->setAudioPlayerShouldStopImmediately(true);
        playing->stop();
        session.setActive(false);
    }
    if (!path) return;
    session.setCategory(platform::AudioSessionCategory::MediaPlayback);
    auto player = MMAudioPlayer::initWithURL(platform::URL::fileURLWithPath(*path));
    // A file that cannot be opened leaves no player, and this call does not activate the session.
    if (!player) return;
    audioPlayer_ = player;
    player->setNotificationDelegate(weak_from_this());
    session.setActive(true);
    player->play();
}

void MMJSBridgeSound::audioQueueStateChangeCallback(MMAudioQueueObject& player) {
    if (audioPlayer_.get() == &player && !player.isRunning()) audioPlayer_.reset();
}
