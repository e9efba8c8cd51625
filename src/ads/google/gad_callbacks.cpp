/*
 * Dispatches calls from the ad page and relays audio events back to it. Calls that are not audio
 * methods go to the receiver with the ad view controller. Audio methods create and drive GADAudio
 * objects, indexed both by the page's audio ID and by the audio's address; the audio's delegate
 * events are looked up by address and answered by calling the page's JavaScript functions named in
 * the original call. Page holdings bound how many audios a page may load and forget an audio when
 * its holding is released.
 */
#include "src/ads/google/gad_callbacks.h"

#include <cmath>
#include <optional>

#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "src/ads/google/gad_ad_view_controller.h"

namespace {

std::optional<std::string> textParam(const platform::Value& params, const char* key) {
    const platform::Value& v = params[key];
    if (v.isNull()) return std::nullopt;
    return v.stringValue();
}

}  // namespace

bool GADCallbacks::callMethodWithParams(const std::string& method, const platform::Value& params) {
    // Keeps this object alive while a delegate or page callback releases it mid-dispatch.
    auto keepAlive = shared_from_this();
    auto audioId = textParam(params, "id");
    std::optional<std::string> failure;
    static const char* const kAudioMethods[] = {"loadAudio", "playAudio", "pauseAudio", "resumeAudio", "deleteAudio", "setVolume"};
    const bool isAudio = std::find(std::begin(kAudioMethods), std::end(kAudioMethods), method) != std::end(kAudioMethods);

    // Calls that are not audio methods are forwarded and always return true.
    if (!isAudio) {
        callDelegate(method, params);
    } else if (!audioId) {
        failure = "missing audio ID";
    } else if (method == "loadAudio") {
        auto url = textParam(params, "url");
        std::string onComplete = textParam(params, "onComplete").value_or("");
        if (!url) {
            failure = "missing url";
        } else if (!loadAudio(*audioId, *url, onComplete)) {
            failure = "too many audios";
            // Only this refusal is reported to the page's onComplete; the other failures here are
            // logged and return false.
            callPage(onComplete, platform::Value::dictionary({{"id", *audioId}, {"failure", *failure}}));
        }
    } else if (method == "playAudio") {
        // Failures of a play reach the page through onComplete, so this branch returns true.
        playAudio(*audioId, params["startTime"].longLongValue(), textParam(params, "onComplete").value_or(""),
                  textParam(params, "playProgressCallback").value_or(""), params["playProgressFrequency"].longLongValue());
    } else if (method == "setVolume" && params["volume"].isNull()) {
        failure = "missing volume";
    } else if (method == "deleteAudio") {
        // An unknown ID is ignored and still returns true.
        if (auto it = audioInfoByAudioId_.find(*audioId); it != audioInfoByAudioId_.end()) {
            if (it->second->audio) audioInfoByAudio_.erase(it->second->audio.get());
            audioInfoByAudioId_.erase(it);
        }
    } else if (auto info = audioInfoForId(*audioId)) {
        if (method == "pauseAudio") info->audio->pause();
        else if (method == "resumeAudio") info->audio->resume();
        else if (method == "setVolume") info->audio->setVolume(params["volume"].floatValue());
    }

    if (failure) {
        platform::log("callMethod of %@ failed:%@", method, *failure);
        return false;
    }
    return true;
}

bool GADCallbacks::loadAudio(const std::string& audioId, const std::string& url, const std::string& onComplete) {
    auto info = std::make_shared<AudioInfo>();
    // Without page holdings the audio is loaded with no bound on how many a page may have.
    auto holdings = platform::PageHoldings::current();
    if (holdings) {
        std::weak_ptr<GADCallbacks> weak = weak_from_this();
        std::weak_ptr<AudioInfo> weakInfo = info;
        // The release callback captures only weak pointers, so the holding keeps neither this
        // object nor the entry alive.
        info->holding = holdings->hold(platform::PageHoldings::Kind::Player, [weak, weakInfo] {
            auto self = weak.lock();
            if (auto held = weakInfo.lock(); self && held) self->forgetAudio(held);
        });
        // A null holding means the page is past its bound, and the caller reports "too many
        // audios".
        if (!info->holding) return false;
    }
    info->audioId = audioId;
    info->loadCallback = onComplete;
    info->audio = GADAudio::audioFromUrlDelegate(url, platform::pointerCast<GADAudioDelegate>(shared_from_this()), holdings);
    // A reused identifier replaces the entry; the old audio plays on while anything holds it.
    audioInfoByAudio_[info->audio.get()] = info;
    audioInfoByAudioId_[audioId] = info;
    return true;
}

void GADCallbacks::forgetAudio(const std::shared_ptr<AudioInfo>& info) {
    // The ID entry is erased only if it still points to this entry, so releasing an old audio does
    // not remove a newer one loaded under the same ID.
    if (auto it = audioInfoByAudioId_.find(info->audioId); it != audioInfoByAudioId_.end() && it->second == info)
        audioInfoByAudioId_.erase(it);
    if (info->audio) audioInfoByAudio_.erase(info->audio.get());
}

std::shared_ptr<AudioInfo> GADCallbacks::audioInfoForId(const std::string& audioId) const {
    auto it = audioInfoByAudioId_.find(audioId);
    if (it == audioInfoByAudioId_.end()) {
        platform::log("audio requested for ID %@ but not found", audioId);
        return nullptr;
    }
    if (!it->second->audio) {
        platform::log("nil audio for audio ID:%@", audioId);
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<AudioInfo> GADCallbacks::audioInfoFor(const GADAudio& audio) const {
    auto it = audioInfoByAudio_.find(&audio);
    return it == audioInfoByAudio_.end() ? nullptr : it->second;
}

// An empty function name means the page asked for no callback.
void GADCallbacks::callPage(const std::string& function, const platform::Value& param) {
    if (function.empty()) return;
    if (auto runner = javascriptRunner_.lock()) runner->callJSFunctionWithParam(function, param);
}

void GADCallbacks::callDelegate(const std::string& method, const platform::Value& params) {
    auto receiver = objectToReceiveNonAudioCallbacks_.lock();
    auto controller = adViewController_.lock();
    // The call is dropped if either the receiver or the controller is gone.
    if (!receiver || !controller) return;
    if (method == "loadSucceeded") {
        receiver->loadSucceededWithResults(*controller, params);
        return;
    }
    if (method == "loadFailed" || method == "showFailed") {
        auto message = textParam(params, "message");
        // The error has code 0 in kGADCallbackErrorDomain and carries the page's message, or
        // "unknown error" when the page gave none.
        platform::Error error = platform::Error::withDescription(kGADCallbackErrorDomain, 0, message.value_or("unknown error"));
        if (method == "loadFailed") receiver->loadFailedWithError(*controller, error);
        else receiver->pageMethodWithError(*controller, method, error);
        return;
    }
    receiver->pageMethodWithParams(*controller, method, params);
}

void GADCallbacks::playAudio(const std::string& audioId, long long start, const std::string& onComplete,
                             const std::string& progressCallback, long long frequency) {
    auto entry = audioInfoByAudioId_.find(audioId);
    auto info = entry == audioInfoByAudioId_.end() ? nullptr : entry->second;
    if (!info || !info->audio) {
        callPage(onComplete, platform::Value::dictionary({{"id", audioId}, {"failure", "invalid audio ID"}}));
        return;
    }
    if (playAudioAlwaysFails_) {
        callPage(onComplete, platform::Value::dictionary({{"id", audioId}, {"failure", "forced play failure"}}));
        return;
    }
    // Stored before the play starts, so the finish and progress events go to these functions; they
    // stay set even when the start fails.
    info->playCallback = onComplete;
    info->playProgressCallback = progressCallback;
    if (!info->audio->playStartingAtMillisecondsWithProgressEvery(start, frequency)) {
        platform::log("audio didn't play!");
        callPage(onComplete,
                 platform::Value::dictionary({{"id", audioId}, {"failure", "play could not begin for unknown reason"}}));
    }
}

void GADCallbacks::loadOfAudioFinished(GADAudio& audio) {
    auto info = audioInfoFor(audio);
    if (!info) return;
    info->loaded = true;
    // The duration is converted from seconds to whole milliseconds, rounding down: 2.5006 s
    // becomes 2500.
    callPage(info->loadCallback,
             platform::Value::dictionary({{"duration", static_cast<long long>(std::floor(audio.duration() * 1000.0))},
                                          {"id", info->audioId}}));
}

void GADCallbacks::loadOfAudioFailed(GADAudio& audio, const std::string& reason) {
    auto info = audioInfoFor(audio);
    if (!info) return;
    // A failed load also counts as loaded.
    info->loaded = true;
    callPage(info->loadCallback, platform::Value::dictionary({{"id", info->audioId}, {"failure", reason}}));
}

void GADCallbacks::playingAudioWithPlayheadAt(GADAudio& audio, int milliseconds) {
    if (auto info = audioInfoFor(audio))
        callPage(info->playProgressCallback, platform::Value::dictionary({{"currentTime", milliseconds}, {"id", info->audioId}}));
}

void GADCallbacks::playOfAudioFinished(GADAudio& audio) {
    auto info = audioInfoFor(audio);
    if (!info) {
        platform::log("audio %@ finished playing but no audio info", platform::format("%p", static_cast<const void*>(&audio)));
        return;
    }
    callPage(info->playCallback, platform::Value::dictionary({{"id", info->audioId}}));
}

void GADCallbacks::playOfAudioFailed(GADAudio& audio) {
    auto info = audioInfoFor(audio);
    if (!info) {
        platform::log("audio %@ finished playing but no audio info", platform::format("%p", static_cast<const void*>(&audio)));
        return;
    }
    callPage(info->playCallback, platform::Value::dictionary({{"id", info->audioId}, {"failure", "unknown play failure"}}));
}
