// The cache load: when the server asks the ad server for the list of ads the device should
// hold (the slot-zero request), what it does with the reply, and the manual-mode pauses of
// the bundle downloads that follow. The delayed attempts and the open connection each hold
// the server until they are done.
#include <atomic>
#include <cctype>

#include "platform/foundation/exception.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_escape.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/download_limit.h"
#include "platform/net/stream_errors.h"
#include "platform/net/url_connection.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_server_state.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/thrift_wire.h"

using platform::Value;
using Log = MedialetsAnalyticsManager;

namespace {

// Stored count of failed loads since the last success. recordCacheLoadSuccess sets it to zero and
// recordCacheLoadFail adds one.
constexpr const char* kAttemptsSinceLastCacheLoadKey = "MMAttemptsSinceLastCacheLoad";
// Time of the last successful load. attemptCacheLoad treats a missing date as never loaded, and
// resetForImmediateAdDownload removes it to force the next attempt to load.
constexpr const char* kLastCacheLoadDateKey = "MMLastCacheLoadDate";
// Seconds between loads when MMCacheLoadInterval is unset. A load 1800 s old is skipped; one 10800
// s old is reloaded.
constexpr double kDefaultCacheLoadInterval = 7200.0;
// Wait before the next attempt after an attempt finds no connection, unless MMCacheLoadRetryDelay
// overrides it.
constexpr double kDefaultCacheLoadRetryDelay = 120.0;

std::shared_ptr<MedialetsAdServerProcessState> processState() { return MedialetsAdServerProcessState::instance(); }

std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

// Number of slot-zero delegates alive. Each constructor adds one and each destructor removes one,
// so it counts connections still holding the server.
std::atomic<int> cacheLoadsInFlight{0};

// The slot-zero request's delegate: it gathers the body and holds the server until the
// connection ends.
class SlotZeroConnectionDelegate : public platform::URLConnectionDelegate {
public:
    // The shared pointer keeps the server alive for as long as the connection holds this delegate.
    explicit SlotZeroConnectionDelegate(std::shared_ptr<MedialetsAdServer> server) : server_(std::move(server)) {
        ++cacheLoadsInFlight;
    }
    ~SlotZeroConnectionDelegate() override { --cacheLoadsInFlight; }

    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override {
        // Bytes gathered before a new response are dropped, so the body holds only this response.
        body_.clear();
        // If the announced length is over the limit, the load ends before any body is read.
        if (!platform::announcedLengthFitsDownloadLimit(response.expectedContentLength())) giveUp(connection);
    }
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override {
        // A chunk is appended only while the total stays within the download limit. The first
        // chunk past the limit cancels the load.
        if (!platform::appendWithinDownloadLimit(body_, data)) giveUp(connection);
    }
    void connectionDidFinishLoading(platform::URLConnection&) override {
        // Moving the body out and then clearing the member leaves it empty whatever state the move
        // left behind. Only then does the server parse the bytes.
        platform::Data body = std::move(body_);
        body_.clear();
        server_->processReceivedData(body);
    }
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override {
        body_.clear();
        server_->connectionDidFailWithError(error);
    }

private:
    // A reply past the download limit is not read on: it fails as a lost connection.
    void giveUp(platform::URLConnection& connection) {
        platform::Error error = platform::downloadLimitError(connection.currentRequest().url());
        connection.cancel();
        // The failure goes through this delegate's own handler. The body is cleared and the server
        // handles it like any other failed connection.
        connectionDidFailWithError(connection, error);
    }

    std::shared_ptr<MedialetsAdServer> server_;
    platform::Data body_;
};

// Decodes the reply as ISO Latin-1 and gives empty text if decoding fails. The text only serves
// the leading '<' check in processReceivedData.
std::string latin1Text(const platform::Data& data) {
    return platform::decodeString(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                  platform::StringEncoding::ISOLatin1)
        .value_or("");
}

// The bundle URL ends at its first white space; the ad server may put text after it.
std::string bundleURLOf(const std::string& text) {
    std::size_t end = 0;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(0, end);
}

}  // namespace

// ---- Configuration

std::string MedialetsAdServer::configURL() {
    // Order of precedence: an explicit MedialetsAdServerURL; then the beta server when
    // MedialetsUseTestServers exists and is true; then the same pair under the MM keys; last, the
    // production setting.
    if (auto url = Log::stringForKey("MedialetsAdServerURL")) return *url;
    if (Log::keyExists("MedialetsUseTestServers") && Log::boolForKey("MedialetsUseTestServers"))
        return platform::Settings::value(kMedialetsBetaAdServerURLSetting);
    if (auto url = Log::stringForKey("MMAdServerURL")) return *url;
    if (Log::keyExists("MMUseTestServers") && Log::boolForKey("MMUseTestServers"))
        return platform::Settings::value(kMedialetsBetaAdServerURLSetting);
    return platform::Settings::value(kMedialetsAdServerURLSetting);
}

// Writes the key that configURL reads first, so this URL overrides every other setting.
void MedialetsAdServer::setConfigURL(const std::string& url) { Log::setStringForKey(url, "MedialetsAdServerURL"); }

double MedialetsAdServer::cacheLoadInterval() {
    if (Log::keyExists("MMCacheLoadInterval")) return Log::floatForKey("MMCacheLoadInterval");
    // Until slotZeroURLRequest clears firstRequestPending, the interval is 0. Any earlier load
    // date then counts as past due.
    return processState()->firstRequestPending ? 0.0 : kDefaultCacheLoadInterval;
}

double MedialetsAdServer::cacheLoadRetryDelay() {
    if (Log::keyExists("MMCacheLoadRetryDelay")) return Log::floatForKey("MMCacheLoadRetryDelay");
    return kDefaultCacheLoadRetryDelay;
}

bool MedialetsAdServer::cacheLoadDisabled() { return Log::boolForKey("MMCacheLoadDisabled"); }

bool MedialetsAdServer::cacheDebugEnabled() { return Log::stringForKey("MMCacheDebugLevel") == Log::debugValue(); }

bool MedialetsAdServer::isManualMediaDownload() { return Log::boolForKey("MMManualMediaDownload"); }

bool MedialetsAdServer::areGesturesShared() { return Log::boolForKey("MedialetsShareGesturesWithApp"); }

// ---- Starting

void MedialetsAdServer::setCacheLoadAttemptInterval(double seconds) { processState()->initialCacheLoadDelay = seconds; }

void MedialetsAdServer::start() {
    // Housekeeping and the expansion of bundled ads run before the first attempt is scheduled, so
    // onboard ads are recorded even when no load follows.
    houseKeeping();
    expandOnboardAds();
    // setCacheLoadAttemptInterval must be called before start for its delay to apply to this first
    // attempt.
    scheduleCacheLoadAttempt(processState()->initialCacheLoadDelay);
}

void MedialetsAdServer::scheduleCacheLoadAttempt(double delay) {
    auto state = processState();
    // Invalidating the earlier timer keeps at most one attempt pending; a new call replaces the
    // old one.
    if (state->pendingCacheLoadAttempt) state->pendingCacheLoadAttempt->invalidate();
    state->pendingCacheLoadAttempt =
        platform::Timer::scheduled(delay, false, [server = shared_from_this()](platform::Timer&) {
            server->attemptCacheLoad();
        });
}

void MedialetsAdServer::retryCacheLoadAgainLater() { scheduleCacheLoadAttempt(cacheLoadRetryDelay()); }

// ---- Attempts

void MedialetsAdServer::attemptCacheLoad() {
    auto tracker = Log::sharedInstance();
    // When not tracking, there is no load and no retry. The server is only marked ready to show
    // the ads it already holds.
    if (!tracker->isTracking()) {
        anyAdsOnDevice();
        return;
    }
    Log::logInternal("checking if a cache load is needed and possible");
    if (cacheLoadDisabled()) {
        Log::logInternal("cache load disabled");
        anyAdsOnDevice();
        return;
    }
    tracker->updateConnStatus();
    // A status code of 0 is treated as no connection. The attempt is retried after
    // cacheLoadRetryDelay, and the server is still marked ready.
    if (tracker->internetConnectionStatusCode() == 0) {
        Log::logInternal("skipping cache load - no connection to server");
        retryCacheLoadAgainLater();
        anyAdsOnDevice();
        return;
    }
    const auto lastLoad = lastCacheLoadDate();
    const double interval = cacheLoadInterval();
    if (!lastLoad) {
        Log::logDebugOrInternal("never connected - attempting cache load");
        startCacheLoad();
    } else if (-lastLoad->timeIntervalSinceNow() > interval) {
        Log::logDebugOrInternal("max time between cache updates reached - attempting cache load");
        startCacheLoad();
    } else if (cacheDebugEnabled()) {
        Log::logInternal("debugging - attempting cache load");
        startCacheLoad();
    } else {
        Log::logInternal("skipping cache load - time since last update is less than %.2f seconds", interval);
        // Each branch that does not start a load marks the server ready. The branches that start
        // one leave the flag as it was.
        anyAdsOnDevice();
    }
}

void MedialetsAdServer::startCacheLoad() {
    Log::logInternal("starting cache load");
    auto request = slotZeroURLRequest();
    // A missing request (the URL did not parse) or one the connection class refuses ends the
    // attempt after logging. No retry is scheduled here.
    if (!request || !platform::URLConnection::canHandleRequest(*request)) {
        Log::logInternal("can't create a connection for %@", request ? request->url().absoluteString() : configURL());
        Log::logDebug("ad server connection could not be established");
        return;
    }
    platform::URLConnection::connectionWithRequest(*request,
                                                   std::make_shared<SlotZeroConnectionDelegate>(shared_from_this()));
}

std::optional<platform::URLRequest> MedialetsAdServer::slotZeroURLRequest() {
    // The flag is cleared before the URL is built. Even a request that fails to form ends the
    // zero-interval rule of cacheLoadInterval.
    processState()->firstRequestPending = false;
    auto tracker = Log::sharedInstance();
    const auto& location = tracker->currentLocation();
    // Without a known location, both coordinates are sent as 0.
    const double latitude = location ? location->coordinate().latitude : 0.0;
    const double longitude = location ? location->coordinate().longitude : 0.0;
    const platform::Size resolution = determineAppResolution().size;
    // The size is truncated to whole pixels; 320.5 becomes 320. The same pair fills both AR and
    // SR.
    const int width = int(resolution.width);
    const int height = int(resolution.height);
    // Every value is escaped: none may end its parameter or add another.
    auto escaped = [](const std::optional<std::string>& value) {
        return platform::escapedURLComponent(value.value_or(""));
    };
    // configURL forms the unescaped base. The build parameter joins the escaped version string, a
    // dot and the build number: version 2.1 and build 45 give build=2.1.45.
    const std::string text = platform::format(
        "%@?%@=%@&%@=%@&p=1&d=%@&v=%@&build=%@.%d&udid=%@&lat=%f&lon=%f&%@", configURL(), "appID",
        escaped(tracker->appIdentifier()), "appv", escaped(tracker->appVersion()), escaped(Log::deviceHardware()),
        escaped(tracker->systemVersion()), escaped(versionString()), buildNumber(), escaped(tracker->md5DeviceID()),
        latitude, longitude, platform::format("AR=%dx%d&SR=%dx%d", width, height, width, height));
    Log::logInternal("contacting ad server: %@", text);
    auto url = platform::URL::URLWithString(text);
    if (!url) return std::nullopt;
    return platform::URLRequest(*url);
}

int MedialetsAdServer::cacheLoadsInFlight() { return ::cacheLoadsInFlight.load(); }

// ---- The reply

void MedialetsAdServer::processReceivedData(const platform::Data& body) {
    const std::string text = latin1Text(body);
    // A reply starting with '<' is taken as HTML and counts as a failed load without being parsed.
    if (text.starts_with("<")) {
        recordCacheLoadFail();
        Log::logDebugOrInternal("received an unexpected HTML response from the ad server: %@", text);
        return;
    }
    medialets::MMSlotZeroResponse response;
    if (!medialets::deserializeRecord(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                                      response)) {
        // A cut or malformed list is a failed load; the reply kept for resuming stays.
        recordCacheLoadFail();
        Log::logDebugOrInternal("received an unreadable response from the ad server (%d bytes)", int(body.size()));
        return;
    }
    auto state = processState();
    // The reply is stored before its downloads start, so resumeMediaDownload can replay it after a
    // manual-mode pause.
    state->lastSlotZeroReply = std::move(response);
    downloadAdsFromAdServer(*state->lastSlotZeroReply);
    // Success is recorded after the downloads are handed over. This resets the failure count and
    // stamps the date that attemptCacheLoad compares against.
    recordCacheLoadSuccess();
    adDB_->fixCloseButtonNameValues();
    downloadAnyNewCloseButtons();
}

void MedialetsAdServer::connectionDidFailWithError(const std::optional<platform::Error>& error) {
    // The failing URL is read from the error's userInfo. Without an error, only the bare message
    // is logged.
    if (error)
        Log::logInternal("ad server connection failed! Error: %@ %@", error->localizedDescription(),
                         error->userInfo[platform::kErrorFailingURLStringKey].stringValue());
    else
        Log::logInternal("ad server connection failed!");
    Log::logDebug("could not fetch ad cache instructions");
}

void MedialetsAdServer::recordCacheLoadSuccess() {
    auto store = defaults();
    store->setIntegerForKey(0, kAttemptsSinceLastCacheLoadKey);
    store->setObjectForKey(Value(platform::Date::now()), kLastCacheLoadDateKey);
    store->synchronize();
}

void MedialetsAdServer::recordCacheLoadFail() {
    auto store = defaults();
    // Read-modify-write of the stored count; after three failures in a row it holds 3.
    store->setIntegerForKey(cacheLoadAttemptsSinceLastConnect() + 1, kAttemptsSinceLastCacheLoadKey);
    store->synchronize();
}

int MedialetsAdServer::cacheLoadAttemptsSinceLastConnect() {
    return int(defaults()->integerForKey(kAttemptsSinceLastCacheLoadKey));
}

std::optional<platform::Date> MedialetsAdServer::lastCacheLoadDate() {
    return defaults()->dateForKey(kLastCacheLoadDateKey);
}

// ---- Bundles of the reply

void MedialetsAdServer::downloadAdsFromAdServer(const medialets::MMSlotZeroResponse& response) {
    auto state = processState();
    // Manual mode is read once per pass. The allowed flag is checked before each ad, so a pause
    // during the pass stops the remaining ads.
    const bool manual = isManualMediaDownload();
    const int count = int(response.adDownloads.size());
    for (const medialets::MMAdDownload& download : response.adDownloads) {
        if (!state->manualDownloadingAllowed) continue;
        // In manual mode a pass skips the ads handed over before the pause.
        if (manual && state->adsDownloadedThisPass++ < state->adsDownloadedCount) continue;
        // The delegate is held weakly. Progress is reported as the 1-based number of the ad about
        // to be handed over, out of the reply's total.
        if (auto delegate = delegate_.lock()) delegate->downloadingAdOf(state->adsDownloadedCount + 1, count);
        downloadAd(download);
        ++state->adsDownloadedCount;
    }
}

void MedialetsAdServer::downloadAd(const medialets::MMAdDownload& download) {
    try {
        std::optional<Value> control;
        // The control plist is an optional field of the record. When it is unset, or does not
        // parse, an empty Value is passed.
        if (download.__isset.adControlPlist)
            control = platform::PropertyListSerialization::propertyListFromData(
                platform::Data(download.adControlPlist.begin(), download.adControlPlist.end()));
        MMCachedAdLoader::create()->downloadAdWithVersionControlPlistFromURL(
            download.adID, download.adVersion, control ? *control : Value(), bundleURLOf(download.bundleURL));
    } catch (const platform::Exception& exception) {
        Log::logDebug("Exception Handled: %@ %@", exception.name(), exception.reason());
    }
}

// ---- Manual mode and readiness

void MedialetsAdServer::pauseMediaDownload() {
    // Outside manual mode, pause and resume do nothing.
    if (!isManualMediaDownload()) return;
    processState()->manualDownloadingAllowed = false;
    Log::logDebug("Manual media downloads paused");
}

void MedialetsAdServer::resumeMediaDownload() {
    if (!isManualMediaDownload()) return;
    auto state = processState();
    state->manualDownloadingAllowed = true;
    // With no stored reply, resuming only lifts the pause.
    if (state->lastSlotZeroReply) {
        // Restarting the pass counter lets the replay skip exactly the ads already handed over.
        state->adsDownloadedThisPass = 0;
        downloadAdsFromAdServer(*state->lastSlotZeroReply);
    }
    Log::logDebug("Manual media downloads allowed to resume");
}

// Only sets the flag that readyForDisplayingAds reports; the cache itself is not checked.
void MedialetsAdServer::anyAdsOnDevice() { processState()->adsOnDevice = true; }

bool MedialetsAdServer::readyForDisplayingAds() { return processState()->adsOnDevice; }

void MedialetsAdServer::resetForImmediateAdDownload() {
    auto state = processState();
    state->houseKeepingDone = false;
    state->adsOnDevice = false;
    // Without the date, the next attempt takes the never-loaded branch. The cleared flag keeps
    // readyForDisplayingAds false until an attempt sets it again.
    defaults()->removeObjectForKey(kLastCacheLoadDateKey);
    defaults()->synchronize();
}
