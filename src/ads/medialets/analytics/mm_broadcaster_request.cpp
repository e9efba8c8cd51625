// The upload request: the multipart form in its three forms, and the compressed batch.
#include <zlib.h>

#include <memory>

#include "platform/foundation/base64.h"
#include "platform/foundation/concatenated.h"
#include "platform/foundation/format.h"
#include "platform/foundation/url.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/mm_broadcaster.h"
#include "src/ads/medialets/analytics/thrift_wire.h"

namespace {

// Separates the form's parts; by the multipart rules, these exact bytes must not occur inside any
// part's value.
constexpr const char* kBoundary = "0xKhTmLbOuNdArY";
// Used when no "MMBroadcastType" setting is stored.
constexpr const char* kDefaultBroadcastType = "v2m";

// Every part opens with this line: two dashes, the boundary, then CRLF.
std::string boundaryLine() { return platform::format("--%@\r\n", kBoundary); }

// Copies the characters only, with no terminating zero.
void append(platform::Data& body, std::string_view text) { body.insert(body.end(), text.begin(), text.end()); }

// The form's closing line, then a POST of the body to the tracking server; nullopt when
// the address is not a URL.
std::optional<platform::URLRequest> postRequest(platform::Data body) {
    // The closing delimiter ("--", boundary, "--") is added here for every form, so the builders
    // never close the body themselves.
    append(body, platform::format("--%@--\r\n", kBoundary));
    auto url = platform::URL::URLWithString(MMBroadcaster::broadcastURL());
    // When broadcastURL() does not parse as a URL, no request is built and the upload does not
    // start.
    if (!url) return std::nullopt;
    platform::URLRequest request(*url);
    request.setHTTPMethod("POST");
    // The header carries the same boundary as the body, which lets the server split the parts; the
    // value is the first argument and the header name the second.
    request.setValueForHTTPHeaderField(platform::format("multipart/form-data; boundary=%@", kBoundary),
                                       "Content-Type");
    request.setHTTPBody(std::move(body));
    return request;
}

// zlib's single call into a buffer of its bound; nullopt (logged) when it fails.
std::optional<platform::Data> compressed(const std::string& bytes) {
    // compressBound gives zlib's worst-case output size, so the single compress call always has
    // enough room; `length` is the capacity going in and the bytes written coming out.
    uLongf length = compressBound(uLong(bytes.size()));
    // Not zero-filled first: the bound is larger than the input, and zlib writes what it uses.
    std::unique_ptr<Bytef[]> buffer(new Bytef[length]);
    // compress uses zlib's default level and writes a complete zlib stream in one pass.
    int result = compress(buffer.get(), &length, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()));
    if (result != Z_OK) {
        const char* why = result == Z_MEM_ERROR   ? "Can't serialize event data. Error is NOT ENOUGH MEMORY."
                          : result == Z_BUF_ERROR ? "Can't serialize event data. Error is NOT ENOUGH ROOM IN OUTPUT BUFFER."
                                                  : "Can't serialize event data. Unknown error.";
        MedialetsAnalyticsManager::logInternal("%@", why);
        return std::nullopt;
    }
    // Only the first `length` bytes are kept, the count compress reported, not the whole
    // bound-sized buffer.
    return platform::Data(buffer.get(), buffer.get() + length);
}

}  // namespace

void MMBroadcaster::addStringWithValueToPostBodyUsingBoundary(const std::string& name,
                                                              const std::optional<std::string>& value,
                                                              platform::Data& body, const std::string& boundaryLine) {
    // An absent or empty value adds no part at all, so the server finds the field missing rather
    // than blank.
    if (!value || value->empty()) return;
    append(body, boundaryLine);
    append(body, platform::format("Content-Disposition: form-data; name=\"%@\"\r\n\r\n", name));
    append(body, platform::format("%@\r\n", *value));
}

void MMBroadcaster::addDataWithValueToPostBodyUsingBoundary(const std::string& name, const platform::Data& value,
                                                            platform::Data& body, const std::string& boundaryLine) {
    append(body, boundaryLine);
    append(body, platform::format("Content-Disposition: form-data; name=\"%@\"\r\n\r\n", name));
    append(body, "Content-Type: application/octet-stream\r\n\r\n");
    // The compressed bytes go in unchanged, with no escaping or encoding.
    body.insert(body.end(), value.begin(), value.end());
    // Formatted with the boundary line, not the bare boundary: the server reads this ending.
    append(body, platform::format("\r\n--%@--\r\n", boundaryLine));
}

std::optional<platform::URLRequest> MMBroadcaster::URLRequestForEvents(Events events) {
    // Any stored value other than exactly "v2z" or "v2m", such as a misspelling, selects the
    // first-version dictionary form.
    std::string type = MedialetsAnalyticsManager::stringForKey(MMBroadcastTypeKey).value_or(kDefaultBroadcastType);
    std::optional<platform::URLRequest> request = type == "v2z"   ? V2Z_URLRequestForEvents(events)
                                                  : type == "v2m" ? V2M_URLRequestForEvents(events)
                                                                  : V1_URLRequestForEvents(events);
    // Logged only when a request was built; a failed build logs nothing here.
    if (request) MedialetsAnalyticsManager::logInternal("contacting tracking server at: %@", request->url().absoluteString());
    return request;
}

std::optional<platform::URLRequest> MMBroadcaster::V2M_URLRequestForEvents(Events events) {
    return compressedURLRequestForEventsDataIsMIME64(events, true);
}

std::optional<platform::URLRequest> MMBroadcaster::V2Z_URLRequestForEvents(Events events) {
    return compressedURLRequestForEventsDataIsMIME64(events, false);
}

std::optional<platform::URLRequest> MMBroadcaster::compressedURLRequestForEventsDataIsMIME64(Events events,
                                                                                           bool dataIsMIME64) {
    auto manager = MedialetsAnalyticsManager::sharedInstance();
    const std::string line = boundaryLine();
    // The mark is appended to the version string so the server can tell the encoding. Debug takes
    // precedence: with broadcast debug on, both v2m and v2z send "D", otherwise v2m sends "M" and
    // v2z sends "Z".
    const char* mark = MedialetsAnalyticsManager::broadcastDebugEnabled() ? "D" : dataIsMIME64 ? "M" : "Z";
    platform::Data body;
    auto field = [&](const char* name, const std::optional<std::string>& value) {
        addStringWithValueToPostBodyUsingBoundary(name, value, body, line);
    };
    field("v", platform::concatenated(MedialetsAnalyticsManager::versionString(), mark));
    // The build number is sent as decimal text.
    field("b", platform::format("%d", MedialetsAnalyticsManager::buildNumber()));
    field("tok", broadcastClientToken());
    field("sys", MedialetsAnalyticsManager::deviceSystemName());
    field("sysv", MedialetsAnalyticsManager::deviceSystemVersion());
    // Identity fields that come back absent or empty are dropped by
    // addStringWithValueToPostBodyUsingBoundary, not sent empty.
    field("dev", manager->md5DeviceID());
    field("model", MedialetsAnalyticsManager::deviceModel());
    field("app", manager->appID());
    field("appv", manager->appVersion());
    field("appTok", manager->appToken());
    field("devTok", manager->deviceToken());

    // The whole BroadcastData record is written with Thrift, then compressed; if compression
    // fails, the form built so far is discarded and no request is returned.
    const std::string serialized = medialets::serializeRecord(broadcastDataForEvents(events));
    auto data = compressed(serialized);
    if (!data) return std::nullopt;
    // Base64 output is sent as an ordinary text part ending in CRLF; raw bytes go through the
    // octet-stream part.
    if (dataIsMIME64) {
        std::string text = platform::base64Encode(*data);
        MedialetsAnalyticsManager::logInternal(
            "run data - serializedLength = %d, compressedLength = %d, mime64CompressedData = %d", serialized.size(),
            data->size(), text.size());
        // The Base64 text reaches the server as a text field named "data", just like the identity
        // fields.
        field("data", text);
    } else {
        MedialetsAnalyticsManager::logInternal("run data - serializedLength = %d, compressedLength = %d",
                                               serialized.size(), data->size());
        addDataWithValueToPostBodyUsingBoundary("data", *data, body, line);
    }
    return postRequest(std::move(body));
}

std::optional<platform::URLRequest> MMBroadcaster::V1_URLRequestForEvents(Events events) {
    auto manager = MedialetsAnalyticsManager::sharedInstance();
    // Each event's dictionary is collected into one array, which is sent as the text of its
    // description() in "eventsData".
    platform::Value dictionaries = platform::Value::array();
    for (const MedialetsTrackedEvent& event : events) dictionaries.append(event.dictionaryRepresentation());
    const std::string line = boundaryLine();
    // The body is built twice: the second, for the log, leaves the client token out.
    auto form = [&](const std::string& token) {
        platform::Data body;
        auto field = [&](const char* name, const std::optional<std::string>& value) {
            addStringWithValueToPostBodyUsingBoundary(name, value, body, line);
        };
        // The first-version form always declares version "1.0".
        field("vers", std::string("1.0"));
        field("clientToken", token);
        field("appID", manager->appID());
        field("appVersion", manager->appVersion());
        field("deviceID", MedialetsAnalyticsManager::deviceID());
        field("deviceModel", MedialetsAnalyticsManager::deviceModel());
        field("deviceSystemName", MedialetsAnalyticsManager::deviceSystemName());
        field("deviceSystemVersion", MedialetsAnalyticsManager::deviceSystemVersion());
        field("runCount", platform::format("%d", manager->runCount()));
        field("eventsData", dictionaries.description());
        return body;
    };
    // The request that is sent carries the real client token.
    auto request = postRequest(form(broadcastClientToken()));
    if (!request) return std::nullopt;
    MedialetsAnalyticsManager::logInternal("contacting tracking server at: %@", request->url().absoluteString());
    // The body without the token is built only when internal logging is on. Because an empty value
    // is skipped, that copy has no clientToken part at all.
    if (MedialetsAnalyticsManager::logInternalEnabled())
        MedialetsAnalyticsManager::logInternal("tracking server post: %@", platform::stringFromData(form("")));
    // Each event is listed separately, through its own logging description.
    if (MedialetsAnalyticsManager::logDebugEnabled()) {
        MedialetsAnalyticsManager::logDebug("uploading events:");
        for (const MedialetsTrackedEvent& event : events) MedialetsAnalyticsManager::logDebug("%@", event.loggingDescription());
    }
    return request;
}
