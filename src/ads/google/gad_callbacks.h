// GADCallbacks: the native side of the ad page's "callback" URLs. Six audio commands run
// here (audio ads play sound files the page names); every other method goes to the host
// delegate. Results go back to the page by calling the functions it named.
//
//   callbacks->callMethodWithParams("loadAudio", {{"id", "a1"}, {"url", "http://..."}, {"onComplete", "loaded"}});
//   // later: loaded({"duration":2000,"id":"a1"}) runs in the page
//
// Methods reach the host through a fixed table, never by a name made from the page:
// "loadSucceeded" is loadSucceededWithResults, "loadFailed" loadFailedWithError, and any
// other method goes to pageMethodWithParams ("showFailed", with its error, to pageMethodWithError).
//
// An audio a page asks for is the page's (platform/ui/page_holdings.h): a few per page, the
// load of one more fails (its function is told "too many audios"), and all of them, with
// their downloads, files and players, go when the page is stopped or goes.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/page_holdings.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_ad_view_controller_delegate.h"
#include "src/ads/google/gad_audio.h"

// One audio of the page: its identifier, the page functions to call, and the audio.
struct AudioInfo {
    std::string loadCallback;
    std::string playCallback;
    std::string playProgressCallback;
    std::string audioId;
    std::shared_ptr<GADAudio> audio;
    bool loaded = false;
    std::shared_ptr<platform::PageHoldings::Holding> holding;  // of the page that asked, if a page did
};

inline constexpr const char* kGADCallbackErrorDomain = "GADError";

class GADCallbacks : public GADAudioDelegate, public std::enable_shared_from_this<GADCallbacks> {
public:
    GADCallbacks() = default;

    void setJavascriptRunner(std::weak_ptr<GADJavascriptRunner> runner) { javascriptRunner_ = std::move(runner); }
    void setAdViewController(std::weak_ptr<GADAdViewController> controller) { adViewController_ = std::move(controller); }
    void setObjectToReceiveNonAudioCallbacks(std::weak_ptr<GADAdViewControllerDelegate> receiver) {
        objectToReceiveNonAudioCallbacks_ = std::move(receiver);
    }
    void setPlayAudioAlwaysFails(bool on) { playAudioAlwaysFails_ = on; }

    // True when the command succeeded; a failed one is logged.
    bool callMethodWithParams(const std::string& method, const platform::Value& params);

    const std::map<std::string, std::shared_ptr<AudioInfo>>& audioInfoByAudioId() const { return audioInfoByAudioId_; }

    // ---- GADAudioDelegate
    void loadOfAudioFailed(GADAudio& audio, const std::string& reason) override;
    void playOfAudioFailed(GADAudio& audio) override;
    void playOfAudioFinished(GADAudio& audio) override;
    void loadOfAudioFinished(GADAudio& audio) override;
    void playingAudioWithPlayheadAt(GADAudio& audio, int milliseconds) override;

private:
    // False when the page holds its bound of audios already.
    bool loadAudio(const std::string& audioId, const std::string& url, const std::string& onComplete);
    // The page that asked for `info`'s audio was stopped or went.
    void forgetAudio(const std::shared_ptr<AudioInfo>& info);
    std::shared_ptr<AudioInfo> audioInfoForId(const std::string& audioId) const;
    std::shared_ptr<AudioInfo> audioInfoFor(const GADAudio& audio) const;
    void callPage(const std::string& function, const platform::Value& param);
    void callDelegate(const std::string& method, const platform::Value& params);
    void playAudio(const std::string& audioId, long long start, const std::string& onComplete,
                   const std::string& progressCallback, long long frequency);

    std::map<const GADAudio*, std::shared_ptr<AudioInfo>> audioInfoByAudio_;
    std::map<std::string, std::shared_ptr<AudioInfo>> audioInfoByAudioId_;
    std::weak_ptr<GADJavascriptRunner> javascriptRunner_;
    std::weak_ptr<GADAdViewController> adViewController_;
    std::weak_ptr<GADAdViewControllerDelegate> objectToReceiveNonAudioCallbacks_;
    bool playAudioAlwaysFails_ = false;
};
