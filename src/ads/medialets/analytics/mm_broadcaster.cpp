/*
 * Uploads tracked events to the tracking server and applies what its reply says. sendEvents posts
 * the request on a URLConnection whose UploadConnectionDelegate reaches the broadcaster through a
 * weak pointer and collects the body within the download limit, while sendEventsSynchronously
 * reads the body in one call. Both paths end in processReceivedData, which checks for the plain
 * good reply, an HTML page or a record, and hands a decoded ECActionResponse to applyResponse.
 * available_ lets one upload run at a time: every send clears it first, and only
 * processReceivedData sets it again, so a failed connection or a shutdown reply leaves sending
 * closed. Static helpers choose the server address, client token and device-ID flag from manager
 * keys, the environment, user defaults and settings.
 */
#include "src/ads/medialets/analytics/mm_broadcaster.h"

#include <atomic>
#include <charconv>

#include "platform/foundation/bundle.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/download_limit.h"
#include "platform/net/stream_errors.h"
#include "platform/net/url_connection.h"
#include "src/ads/medialets/analytics/medialets_ad_instructions.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_iso8601.h"
#include "src/ads/medialets/analytics/thrift_wire.h"

namespace {

constexpr const char* kBroadcastClientToken = "MMBroadcastClientToken";
constexpr const char* kSendClearDeviceID = "MMSendClearDeviceID";
constexpr const char* kLastRunLastEventTime = "MMLastRunLastEventTime";
constexpr const char* kGoodReply = "You're good";

// Counts the upload delegates that are alive: each constructor raises it and each destructor
// lowers it. It is atomic because asynchronousUploadsInFlight reads it.
std::atomic<int> uploadsInFlight{0};

// The asynchronous upload's delegate; a reply for a broadcaster that is gone (a relaunch)
// is dropped. The connection holds it until the upload has ended.
class UploadConnectionDelegate : public platform::URLConnectionDelegate {
public:
    explicit UploadConnectionDelegate(std::weak_ptr<MMBroadcaster> owner) : owner_(std::move(owner)) {
        ++uploadsInFlight;
    }
    ~UploadConnectionDelegate() override { --uploadsInFlight; }

    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override {
        if (auto o = owner_.lock()) o->connectionDidReceiveResponse();
        // A response that announces more bytes than the download limit allows is given up before
        // any of its data is read.
        if (!platform::announcedLengthFitsDownloadLimit(response.expectedContentLength())) giveUp(connection);
    }
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override {
        auto o = owner_.lock();
        // When the broadcaster is gone, the data is dropped without cancelling. When the
        // broadcaster refuses the data because the body would pass the limit, the connection is
        // given up.
        if (o && !o->connectionDidReceiveData(data)) giveUp(connection);
    }
    void connectionDidFinishLoading(platform::URLConnection&) override {
        if (auto o = owner_.lock()) o->connectionDidFinishLoading();
    }
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override {
        if (auto o = owner_.lock()) o->connectionDidFailWithError(error);
    }

private:
    // A reply past the download limit is not read on: the upload fails as a lost connection.
    void giveUp(platform::URLConnection& connection) {
        platform::Error error = platform::downloadLimitError(connection.currentRequest().url());
        // After the cancel, the broadcaster is told of a failure, so its buffer is cleared and
        // available_ stays false.
        connection.cancel();
        connectionDidFailWithError(connection, error);
    }

    std::weak_ptr<MMBroadcaster> owner_;
};

// Event identifiers the queue may be given: unsigned decimal numbers only.
std::vector<std::uint64_t> eventIDsFrom(const std::vector<std::string>& texts) {
    std::vector<std::uint64_t> ids;
    for (const std::string& text : texts) {
        std::uint64_t id = 0;
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, id);
        // The whole text must parse: "42" gives 42, while "42a" stops short of the end and is
        // skipped. An empty text, a sign, or a value past the uint64 range is also skipped.
        if (!text.empty() && error == std::errc() && stop == end && text.front() != '-' && text.front() != '+')
            ids.push_back(id);
    }
    return ids;
}

// Later uploads go to this address, so only an absolute http(s) URL with a host is kept.
bool isUploadAddress(const std::string& text) {
    auto url = platform::URL::URLWithString(text);
    // A relative address such as "/upload", or one with an empty host, is refused.
    if (!url || !url->scheme() || !url->host() || url->host()->empty()) return false;
    std::string scheme = platform::lowercase(*url->scheme());
    return scheme == "http" || scheme == "https";
}

std::string latin1Text(const platform::Data& data) {
    // Text that does not decode is logged as an empty string rather than failing the log call.
    return platform::decodeString(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                  platform::StringEncoding::ISOLatin1)
        .value_or("");
}

}  // namespace

// ---- Creation

std::shared_ptr<MMBroadcaster> MMBroadcaster::sharedInstance() {
    return platform::Singletons::instance<MMBroadcaster>([] { return std::make_shared<MMBroadcaster>(); });
}

MMBroadcaster::MMBroadcaster() : clientToken_(platform::Settings::value(kMedialetsClientTokenSetting)) {}

// ---- Sending

void MMBroadcaster::sendEvents(Events events) {
    // available_ is cleared before the request is built and stays cleared until
    // processReceivedData sets it again, so a second send meanwhile does nothing.
    if (!available_) return;
    available_ = false;
    auto request = URLRequestForEvents(events);
    if (!request) return;
    if (!platform::URLConnection::canHandleRequest(*request)) {
        connectionCouldNotBeMade();
        return;
    }
    // The buffer is cleared before connecting so that bytes from an earlier upload cannot prefix
    // this reply.
    receivedData_.clear();
    platform::URLConnection::connectionWithRequest(*request,
                                                   std::make_shared<UploadConnectionDelegate>(weak_from_this()));
}

void MMBroadcaster::sendEventsSynchronously(Events events) {
    if (!available_) return;
    available_ = false;
    auto request = URLRequestForEvents(events);
    if (!request) return;
    std::optional<platform::URLResponse> response;
    platform::Error error;
    // The body is capped at kDownloadLimitBytes. On failure it is empty and the method returns
    // with available_ still cleared.
    auto body = platform::URLConnection::sendSynchronousRequest(*request, &response, &error, platform::kDownloadLimitBytes);
    if (!body) {
        MedialetsAnalyticsManager::logInternal("-sendEventsSynchronously: failed with error: '%@'", error.description());
        MedialetsAnalyticsManager::logDebug("Could not send events to server.");
        return;
    }
    processReceivedData(*body);
}

void MMBroadcaster::connectionCouldNotBeMade() {
    MedialetsAnalyticsManager::logInternal("can't create a connection for %@.", broadcastURL());
    MedialetsAnalyticsManager::logDebug("server connection could not be established.");
}

// Each new response restarts the body, so only the bytes of the last response are processed.
void MMBroadcaster::connectionDidReceiveResponse() { receivedData_.clear(); }

bool MMBroadcaster::connectionDidReceiveData(const platform::Data& data) {
    return platform::appendWithinDownloadLimit(receivedData_, data);
}

void MMBroadcaster::connectionDidFinishLoading() {
    // The buffer is cleared after the move so it is known to be empty for the next upload.
    platform::Data body = std::move(receivedData_);
    receivedData_.clear();
    processReceivedData(body);
}

void MMBroadcaster::connectionDidFailWithError(const std::optional<platform::Error>& error) {
    receivedData_.clear();
    if (error)
        MedialetsAnalyticsManager::logInternal("server connection failed! Error - %@ %@", error->localizedDescription(),
                                               error->userInfo[platform::kErrorFailingURLStringKey].stringValue());
    else
        MedialetsAnalyticsManager::logInternal("server connection failed!");
    MedialetsAnalyticsManager::logDebug("could not send events to server");
}

// ---- The reply

void MMBroadcaster::processReceivedData(const platform::Data& data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // The whole body must equal kGoodReply exactly. It carries no confirmations, so no rows are
    // marked and only sending reopens.
    if (bytes == kGoodReply) {
        available_ = true;
        return;
    }
    // A body that starts with '<' is taken for an HTML page, logged as Latin-1 text, and ignored
    // apart from reopening sending.
    if (!bytes.empty() && bytes.front() == '<') {
        MedialetsAnalyticsManager::logDebugOrInternal(
            "received an unexpected HTML response from the tracking server: %@", latin1Text(data));
        available_ = true;
        return;
    }
    // A reply that does not read whole is no reply: nothing of a partly read record is applied.
    medialets::ECActionResponse response;
    // A record that lacks a non-empty broadcastURL is treated like one that does not read at all.
    if (!medialets::deserializeRecord(bytes, response) || !response.__isset.broadcastURL ||
        response.broadcastURL.empty()) {
        MedialetsAnalyticsManager::logDebugOrInternal("did not receive an ECActionResponse object from the server");
        available_ = true;
        return;
    }
    // When applyResponse returns false (a shutdown reply), available_ stays cleared, so this
    // broadcaster sends nothing more.
    if (applyResponse(response)) available_ = true;
}

bool MMBroadcaster::applyResponse(const medialets::ECActionResponse& response) {
    auto manager = MedialetsAnalyticsManager::sharedInstance();
    const auto& set = response.__isset;
    // A shutdown of false is still stored and processing continues. A shutdown of true stops
    // before any event is marked or any token is changed.
    if (set.shutdown) {
        manager->setShutdown(response.shutdown);
        if (response.shutdown) return false;
    }
    // Both lists pass through eventIDsFrom, so entries that are not plain decimal numbers are
    // dropped instead of being sent to the queue.
    if (set.receivedEvents) manager->markEventsAsBroadcast(eventIDsFrom(response.receivedEvents));
    if (set.receivedAdEvents) manager->markEventsAsBroadcast(eventIDsFrom(response.receivedAdEvents));
    if (set.minBroadcastInterval) manager->setBroadcastInterval(double(response.minBroadcastInterval));
    // The address is saved under MMTrackingServerURLKey, which broadcastURL consults only after
    // MedialetsTrackingServerURLKey and MedialetsUseTestServersKey.
    if (isUploadAddress(response.broadcastURL))
        MedialetsAnalyticsManager::setStringForKey(response.broadcastURL, MMTrackingServerURLKey);
    // Empty tokens are ignored, so a reply cannot blank a token that is already stored.
    if (set.clientToken && !response.clientToken.empty()) setBroadcastClientToken(response.clientToken);
    if (set.appTok && !response.appTok.empty()) manager->setAppToken(response.appTok);
    if (set.devTok && !response.devTok.empty()) manager->setDeviceToken(response.devTok);
    if (set.debugMessage && !response.debugMessage.empty())
        MedialetsAnalyticsManager::logDebugOrInternal("tracking server response: %@", response.debugMessage);
    if (set.userMessage) {
        if (!response.userMessage.empty())
            MedialetsAnalyticsManager::logDebugOrInternal("latest version available: %@", response.userMessage);
        // The message is recorded even when empty. The URL is passed only when the reply sets one,
        // and is otherwise left unchanged.
        manager->recordVersionMessageWithUrl(
            response.userMessage, set.userMessageURL ? std::optional(response.userMessageURL) : std::nullopt);
    }
    if (set.adInstructions) {
        // The ad cache is looked up by class name, and when no such object is registered the
        // instructions are dropped.
        if (auto cache = platform::ClassRegistry::objectOf<MedialetsAdInstructionsReceiver>(kMedialetsAdCacheClassName))
            cache->updateAdInfo(response.adInstructions);
    }
    // This runs only after every field of the reply has been applied.
    manager->recordBroadcastSuccess();
    MedialetsAnalyticsManager::logDebugOrInternal("successfully sent events to server");
    return true;
}

// ---- Class operations

int MMBroadcaster::asynchronousUploadsInFlight() { return uploadsInFlight.load(); }

// The first match wins: the Medialets address key, then the Medialets test flag, then the MM
// address key, then the MM test flag, and finally the production setting. A test flag that exists
// but is false selects the production URL.
std::string MMBroadcaster::broadcastURL() {
    auto testOrProduction = [](const char* key) {
        return platform::Settings::value(MedialetsAnalyticsManager::boolForKey(key) ? kMedialetsTestTrackingURLSetting
                                                                                     : kMedialetsTrackingURLSetting);
    };
    if (auto url = MedialetsAnalyticsManager::stringForKey(MedialetsTrackingServerURLKey)) return *url;
    if (MedialetsAnalyticsManager::keyExists(MedialetsUseTestServersKey)) return testOrProduction(MedialetsUseTestServersKey);
    if (auto url = MedialetsAnalyticsManager::stringForKey(MMTrackingServerURLKey)) return *url;
    if (MedialetsAnalyticsManager::keyExists(MMUseTestServersKey)) return testOrProduction(MMUseTestServersKey);
    return platform::Settings::value(kMedialetsTrackingURLSetting);
}

std::string MMBroadcaster::broadcastClientToken() {
    // The environment wins over user defaults, and user defaults win over the token held in
    // memory, which comes from settings or the last setBroadcastClientToken.
    if (auto token = platform::ProcessInfo::environmentValue(kBroadcastClientToken)) return *token;
    if (auto token = platform::UserDefaults::standardUserDefaults()->stringForKey(kBroadcastClientToken)) return *token;
    return sharedInstance()->clientToken_;
}

void MMBroadcaster::setBroadcastClientToken(const std::string& token) {
    sharedInstance()->clientToken_ = token;
    MedialetsAnalyticsManager::setStringForKey(token, kBroadcastClientToken);
}

bool MMBroadcaster::sendClearDeviceID() {
    if (auto value = platform::ProcessInfo::environmentValue(kSendClearDeviceID)) return platform::Value(*value).boolValue();
    const platform::Value stored = platform::UserDefaults::standardUserDefaults()->objectForKey(kSendClearDeviceID);
    // With no environment value and nothing stored, the clear device ID is sent.
    return stored.isNull() ? true : stored.boolValue();
}

void MMBroadcaster::setSendClearDeviceID(bool send) { MedialetsAnalyticsManager::setBoolForKey(send, kSendClearDeviceID); }

std::string MMBroadcaster::iso8601stringFromDate(platform::Date date) { return medialets::iso8601StringFromDate(date); }

std::optional<platform::Date> MMBroadcaster::lastRunLastEventTime() {
    return platform::UserDefaults::standardUserDefaults()->dateForKey(kLastRunLastEventTime);
}

void MMBroadcaster::setLastRunLastEventTime(const std::optional<platform::Date>& date) {
    // A nullopt date writes an empty Value under the key.
    MedialetsAnalyticsManager::setObjectForKey(date ? platform::Value(*date) : platform::Value(), kLastRunLastEventTime);
}

std::optional<medialets::ECActionResponse> MMBroadcaster::fakeResponse() {
    // Reads ECResponse.thrifty from the main bundle. The result is nullopt when the file is
    // absent, unreadable, or not a whole record.
    auto path = platform::Bundle::mainBundle()->pathForResourceOfType("ECResponse", "thrifty");
    if (!path) return std::nullopt;
    auto bytes = platform::readFile(*path);
    medialets::ECActionResponse response;
    if (!bytes || !medialets::deserializeRecord(platform::stringFromData(*bytes), response)) return std::nullopt;
    return response;
}
