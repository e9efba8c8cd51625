// GADAudio: one sound file of an audio ad: downloaded from the address the page gives,
// written to a file of its own in the private temporary folder, and played. It reports
// the load, the playhead and the end to its delegate (the page callback dispatcher). The
// playhead reports stop with the page that asked for them, when it is stopped for its share.
//
//   auto audio = GADAudio::audioFromUrlDelegate("http://ads.example/a.mp3", callbacks);
//   ... loadOfAudioFinished(audio) ...
//   audio->playStartingAtMillisecondsWithProgressEvery(0, 250);
//
// Only http and https addresses are fetched (a page must not make the library read local
// files), and a sound larger than the download limit (platform/net/download_limit.h) fails as a lost
// connection. The temporary file is deleted when the audio goes. An audio a page asked for
// downloads through the page's holdings (platform/ui/page_holdings.h), a few at once; past
// their bound its load fails. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/device/audio_player.h"
#include "platform/foundation/data.h"
#include "platform/foundation/timer.h"
#include "platform/net/url_connection.h"
#include "platform/ui/page_holdings.h"

class GADAudio;

class GADAudioDelegate {
public:
    virtual ~GADAudioDelegate() = default;
    virtual void loadOfAudioFailed(GADAudio& audio, const std::string& reason) = 0;
    virtual void playOfAudioFailed(GADAudio& audio) = 0;
    virtual void playOfAudioFinished(GADAudio& audio) = 0;
    virtual void loadOfAudioFinished(GADAudio& audio) {}
    virtual void playingAudioWithPlayheadAt(GADAudio& audio, int milliseconds) {}
};

class GADAudio : public std::enable_shared_from_this<GADAudio>, public platform::AudioPlayerDelegate {
public:
    // `holdings`: those of the page that asked, if a page did.
    static std::shared_ptr<GADAudio> audioFromUrlDelegate(const std::string& url, std::weak_ptr<GADAudioDelegate> delegate,
                                                          const std::shared_ptr<platform::PageHoldings>& holdings = nullptr);
    ~GADAudio() override;

    // False without a player, for a negative start or one beyond the end.
    bool playStartingAtMillisecondsWithProgressEvery(long long start, long long periodMilliseconds);
    bool playStartingAtMilliseconds(long long start) { return playStartingAtMillisecondsWithProgressEvery(start, 0); }
    void pause();
    void resume();
    void setVolume(float volume);
    // Seconds; 0 without a player.
    double duration() const;

    const std::string& filename() const { return filename_; }
    const std::shared_ptr<platform::AudioPlayer>& player() const { return audioPlayer_; }
    // Whether the playhead is being reported (a play with a period, until its end, or until
    // the page that asked was stopped).
    bool reportsProgress() const { return playProgressTimer_ != nullptr; }

    void audioPlayerDidFinishPlayingSuccessfully(platform::AudioPlayer& player, bool successfully) override;

    GADAudio() = default;

private:
    class Download;
    void load(const std::string& url, const std::shared_ptr<platform::PageHoldings>& holdings);
    // Reported once the caller has the audio in hand, as a connection's failure would be.
    void failLater(const std::string& reason);
    void endDownload();
    void loadFailed(const std::string& reason);
    // A connection that failed, or was stopped at the download limit.
    void downloadFailed(const platform::Error& error);
    void downloadFinished();
    void stopProgressReports();

    std::weak_ptr<GADAudioDelegate> delegate_;
    platform::Data audioData_;
    std::shared_ptr<platform::AudioPlayer> audioPlayer_;
    std::string filename_;  // the file URL of the sound file
    std::string filePath_;
    std::shared_ptr<platform::Timer> playProgressTimer_;
    std::shared_ptr<platform::URLConnection> connection_;
    std::shared_ptr<platform::PageHoldings::Holding> downloadHolding_;  // the page's, while it downloads
};
