/*
 * Downloads a sound from an http or https address into memory, within the download limit, writes
 * it to a private temporary file and plays it with a system audio player. Load, progress and play
 * outcomes go to a weakly held delegate. With page holdings, the download waits for them to grant
 * a slot, and they can stop it; without holdings it starts at once. Download reaches the audio
 * weakly, so releasing the audio mid-download quietly ends the callbacks. Failures before any
 * connection exists are posted to the main run loop.
 */
#include "src/ads/google/gad_audio.h"

#include <cmath>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url.h"
#include "platform/net/download_limit.h"
#include "platform/net/stream_errors.h"
#include "platform/ui/page_account.h"

class GADAudio::Download : public platform::URLConnectionDelegate {
public:
    explicit Download(std::weak_ptr<GADAudio> audio) : audio_(std::move(audio)) {}
    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override {
        auto a = audio_.lock();
        if (!a) return;
        // A response can arrive more than once, so the buffer restarts with each one. An announced
        // length over the limit fails at once.
        a->audioData_.clear();
        if (!platform::announcedLengthFitsDownloadLimit(response.expectedContentLength()))
            a->downloadFailed(platform::downloadLimitError(connection.currentRequest().url()));
    }
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override {
        auto a = audio_.lock();
        // Each chunk is checked as it arrives; the first one that would pass the limit ends the
        // download as a failure.
        if (a && !platform::appendWithinDownloadLimit(a->audioData_, data))
            a->downloadFailed(platform::downloadLimitError(connection.currentRequest().url()));
    }
    void connectionDidFinishLoading(platform::URLConnection&) override {
        if (auto a = audio_.lock()) a->downloadFinished();
    }
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override {
        if (auto a = audio_.lock()) a->downloadFailed(error);
    }

private:
    std::weak_ptr<GADAudio> audio_;
};

// The delegate is set before load, so a failure posted by load still finds it.
std::shared_ptr<GADAudio> GADAudio::audioFromUrlDelegate(const std::string& url, std::weak_ptr<GADAudioDelegate> delegate,
                                                        const std::shared_ptr<platform::PageHoldings>& holdings) {
    auto audio = std::make_shared<GADAudio>();
    audio->delegate_ = std::move(delegate);
    audio->load(url, holdings);
    return audio;
}

GADAudio::~GADAudio() {
    // The player is released before its temporary file is removed.
    if (connection_) connection_->cancel();
    if (playProgressTimer_) playProgressTimer_->invalidate();
    audioPlayer_.reset();
    if (!filePath_.empty()) platform::removeItem(filePath_);
}

void GADAudio::load(const std::string& url, const std::shared_ptr<platform::PageHoldings>& holdings) {
    auto address = platform::URL::URLWithString(url);
    // Only http and https are accepted; a string that is no URL, or any other scheme, fails.
    const bool web = address && address->scheme() && (*address->scheme() == "http" || *address->scheme() == "https");
    if (!web) {
        failLater("couldn't make the connection");
        return;
    }
    platform::URLRequest request(*address);
    request.setTimeoutInterval(60);
    std::weak_ptr<GADAudio> weak = weak_from_this();
    // start may run later, when a slot frees, so it checks that the audio still exists. The
    // holding it receives is kept until the download ends, which releases the slot.
    auto start = [weak, request](std::shared_ptr<platform::PageHoldings::Holding> held) {
        auto self = weak.lock();
        if (!self) return;
        self->downloadHolding_ = std::move(held);
        self->connection_ = platform::URLConnection::connectionWithRequest(request, std::make_shared<Download>(weak));
    };
    if (!holdings) {
        // Without holdings there is no slot to wait for and no holding to keep.
        start(nullptr);
        return;
    }
    auto stop = [weak] {
        if (auto self = weak.lock()) self->endDownload();
    };
    // A false return means no slot was granted; that is reported as a failure.
    if (!holdings->startDownload(start, stop)) failLater("too many downloads");
}

void GADAudio::failLater(const std::string& reason) {
    std::weak_ptr<GADAudio> weak = weak_from_this();
    // Posting makes the failure arrive after audioFromUrlDelegate has returned the object to its
    // caller.
    platform::RunLoop::main().post([weak, reason] {
        if (auto self = weak.lock()) self->loadFailed(reason);
    });
}

void GADAudio::endDownload() {
    // connection_ is emptied before the cancel, so a second endDownload finds nothing to cancel.
    if (auto connection = std::move(connection_)) connection->cancel();
    downloadHolding_.reset();
}

void GADAudio::loadFailed(const std::string& reason) {
    // The delegate may drop its last reference during the callback; keepAlive keeps the object
    // alive until the call returns.
    auto keepAlive = shared_from_this();
    if (auto d = delegate_.lock()) d->loadOfAudioFailed(*this, reason);
}

void GADAudio::downloadFailed(const platform::Error& error) {
    endDownload();
    audioData_.clear();
    // The failing address comes from the error's userInfo, or "(null)" when the error has none.
    const platform::Value& failing = error.userInfo[platform::kErrorFailingURLStringKey];
    loadFailed(platform::format("Connection failed! Error - %@ %@", error.localizedDescription(),
                                failing.isNull() ? std::string("(null)") : failing.stringValue()));
}

void GADAudio::downloadFinished() {
    auto keepAlive = shared_from_this();
    // The connection and slot are released before the file is written, so the slot is freed
    // whatever follows.
    connection_.reset();
    downloadHolding_.reset();
    // A file of its own, made exclusively: two loads at once never share or delete one file.
    auto path = platform::Sandbox::createTemporaryFile("AudioFile", ".mp3");
    // The file is owner-only (0600). On a failed write, a file that was created is removed, so no
    // partial file remains.
    if (!path || !platform::writeFileAtomically(*path, audioData_, nullptr, 0600)) {
        if (path) platform::removeItem(*path);
        loadFailed("write failed");
        return;
    }
    filePath_ = *path;
    platform::URL fileURL = platform::URL::fileURLWithPath(filePath_);
    filename_ = fileURL.absoluteString();
    // The buffer is cleared once the data is on disk; the player reads from the file.
    audioData_.clear();
    audioPlayer_ = platform::AudioPlayer::initWithContentsOfURL(fileURL);
    if (!audioPlayer_) {
        loadFailed("audioPlayer failed");
        return;
    }
    if (!audioPlayer_->prepareToPlay()) {
        audioPlayer_.reset();
        loadFailed("prepareToPlay failed");
        return;
    }
    if (auto d = delegate_.lock()) d->loadOfAudioFinished(*this);
}

bool GADAudio::playStartingAtMillisecondsWithProgressEvery(long long start, long long periodMilliseconds) {
    // start is in milliseconds and must lie between 0 and the duration: for a 90-second sound, 0
    // to 90000 is accepted and 90001 is refused. A loaded player is required.
    if (!audioPlayer_ || start < 0 || double(start) > audioPlayer_->duration() * 1000.0) return false;
    audioPlayer_->setDelegate(platform::pointerCast<platform::AudioPlayerDelegate>(shared_from_this()));
    audioPlayer_->setCurrentTime(double(start) / 1000.0);
    // Any earlier timer is stopped, so replays never stack progress reports.
    stopProgressReports();
    // A period of zero or less means no progress reports at all.
    if (periodMilliseconds > 0) {
        std::weak_ptr<GADAudio> weak = weak_from_this();
        // The reports are the work of the page that asked for them, at the period it chose:
        // they end when that page is stopped for its share, whether or not the sound plays on.
        std::weak_ptr<platform::PageAccount> asker = platform::PageAccount::current();
        playProgressTimer_ = platform::Timer::scheduled(double(periodMilliseconds) / 1000.0, true, [weak, asker](platform::Timer&) {
            auto self = weak.lock();
            if (!self || !self->audioPlayer_) return;
            if (auto page = asker.lock(); page && page->isSpent()) {
                self->stopProgressReports();
                return;
            }
            // The playhead is floored to whole milliseconds, so 1.2345 s becomes 1234.
            if (auto d = self->delegate_.lock())
                d->playingAudioWithPlayheadAt(*self, int(std::floor(self->audioPlayer_->currentTime() * 1000.0)));
        });
    }
    return audioPlayer_->play();
}

void GADAudio::stopProgressReports() {
    if (playProgressTimer_) playProgressTimer_->invalidate();
    playProgressTimer_.reset();
}

void GADAudio::pause() {
    if (audioPlayer_) audioPlayer_->pause();
}

void GADAudio::resume() {
    // Resuming plays from wherever pause left the playhead.
    if (audioPlayer_) audioPlayer_->play();
}

void GADAudio::setVolume(float volume) {
    if (audioPlayer_) audioPlayer_->setVolume(volume);
}

// The duration is 0 while nothing is loaded.
double GADAudio::duration() const { return audioPlayer_ ? audioPlayer_->duration() : 0; }

void GADAudio::audioPlayerDidFinishPlayingSuccessfully(platform::AudioPlayer&, bool successfully) {
    auto keepAlive = shared_from_this();
    // Progress reports end with playback. The successfully flag chooses between the finished and
    // failed reports.
    stopProgressReports();
    if (auto d = delegate_.lock()) {
        if (successfully) d->playOfAudioFinished(*this);
        else d->playOfAudioFailed(*this);
    }
}
