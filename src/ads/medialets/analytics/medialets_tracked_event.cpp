/*
 * Builds tracked events and converts them to their upload and log forms. A new event takes its
 * identifier from nextEventID, which keeps the run state's previousEventID rising. The queue later
 * sets dbID and may raise eventID. thriftRepresentation fills the fields Event and AdEvent share
 * through one template. For ad events it adds the ad fields plus visit counts and timed page views
 * derived from the breadcrumb array. dictionaryRepresentation builds the version-1 dictionary with
 * long or short key names, chosen from the settings store.
 */
#include "src/ads/medialets/analytics/medialets_tracked_event.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "platform/foundation/format.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "src/ads/medialets/analytics/medialets_iso8601.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"

namespace medialets {

// Out-of-range values stick at the ends: 70000 becomes 32767 and -40000 becomes -32768.
std::int16_t clampToInt16(long long value) {
    return std::int16_t(std::clamp<long long>(value, std::numeric_limits<std::int16_t>::min(),
                                              std::numeric_limits<std::int16_t>::max()));
}

}  // namespace medialets

namespace {

// The literal text "(null)" counts as absent, just like nullopt and empty text.
bool isPresent(const std::optional<std::string>& text) { return text && !text->empty() && *text != "(null)"; }

// False for null, for a non-dictionary and for an empty dictionary.
bool hasEntries(const platform::Value& dictionary) {
    const platform::Dictionary* d = dictionary.dictionaryIf();
    return d && d->size() > 0;
}

std::vector<medialets::MMStringData> stringData(const platform::Value& dictionary) {
    std::vector<medialets::MMStringData> list;
    // The dictionaryIf() pointer is dereferenced unchecked, so callers must check hasEntries
    // first.
    for (const auto& [key, value] : *dictionary.dictionaryIf()) {
        medialets::MMStringData item;
        item.__set_key(key);
        item.__set_value(value.stringValue());
        list.push_back(std::move(item));
    }
    return list;
}

std::vector<medialets::MMNumberData> numberData(const platform::Value& dictionary) {
    std::vector<medialets::MMNumberData> list;
    for (const auto& [key, value] : *dictionary.dictionaryIf()) {
        medialets::MMNumberData item;
        item.__set_key(key);
        item.__set_value(value.doubleValue());
        list.push_back(std::move(item));
    }
    return list;
}

std::map<std::string, std::string> stringMap(const platform::Value& dictionary) {
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : *dictionary.dictionaryIf()) map[key] = value.stringValue();
    return map;
}

// A missing key gives nullopt; a present one is converted with stringValue whatever its type.
std::optional<std::string> stringValueOf(const platform::Value& dictionary, const char* key) {
    const platform::Value& value = dictionary[key];
    if (value.isNull()) return std::nullopt;
    return value.stringValue();
}

// Fields that Event and AdEvent share (their ids differ, their names do not). The lists are
// moved in (Thrift's setters copy): an upload converts every queued event.
template <class Record>
void fillCommonFields(Record& record, const MedialetsTrackedEvent& event) {
    record.__set_eventID(std::to_string(event.eventID));
    if (event.eventType) record.__set_key(*event.eventType);
    if (event.timestamp) record.__set_time(medialets::iso8601StringFromDate(*event.timestamp));
    record.__set_conn(event.connStatusEnum());
    // Only a location whose horizontal accuracy is zero or more sends its five fields; a negative
    // accuracy sends none of them.
    if (event.location && event.location->horizontalAccuracy() >= 0) {
        record.__set_lat(event.location->coordinate().latitude);
        record.__set_lon(event.location->coordinate().longitude);
        record.__set_alt(event.location->altitude());
        record.__set_horizontalAccuracy(event.location->horizontalAccuracy());
        record.__set_verticalAccuracy(event.location->verticalAccuracy());
    }
    // A count of zero or less leaves the field unset; larger counts are clamped, so 40000 goes out
    // as 32767.
    if (event.userCount > 0) record.__set_uCount(medialets::clampToInt16(event.userCount));
    // userDuration is unsigned, so it is first capped at the largest long long to survive the
    // signed cast; anything above 32767 then goes out as 32767.
    if (event.userDuration != 0)
        record.__set_uDur(medialets::clampToInt16(
            (long long)std::min<std::uint64_t>(event.userDuration, std::uint64_t(std::numeric_limits<long long>::max()))));
    // A missing or empty dictionary leaves its field unset rather than sending an empty list or
    // map.
    if (hasEntries(event.userDict)) {
        record.uDict = stringMap(event.userDict);
        record.__isset.uDict = true;
    }
    if (hasEntries(event.stringValues)) {
        record.stringValues = stringData(event.stringValues);
        record.__isset.stringValues = true;
    }
    if (hasEntries(event.numericValues)) {
        record.numericValues = numberData(event.numericValues);
        record.__isset.numericValues = true;
    }
    if (hasEntries(event.durationValues)) {
        record.durationValues = numberData(event.durationValues);
        record.__isset.durationValues = true;
    }
}

}  // namespace

// The identifier, run count and versions are taken at construction, so they describe when the
// event was made, not when it is stored. Each construction advances previousEventID.
MedialetsTrackedEvent::MedialetsTrackedEvent()
    : eventID(nextEventID()),
      runNumber(MedialetsRunState::current()->currentRunCount),
      appVersion(MedialetsAnalyticsManager::sharedInstance()->appVersion()),
      systemVersion(MedialetsAnalyticsManager::deviceSystemVersion()),
      hardwareVersion(MedialetsAnalyticsManager::deviceHardware()) {}

std::uint64_t MedialetsTrackedEvent::nextEventID() {
    auto state = MedialetsRunState::current();
    // A clock before the reference date gives a negative interval, which becomes 0 before the cast
    // to unsigned.
    auto now = std::uint64_t(std::max(0.0, std::floor(platform::Date::now().timeIntervalSinceReferenceDate())));
    // With previousEventID 500, a clock reading of 480 (clock moved back) or 500 gives 501, and a
    // reading of 600 gives 600.
    std::uint64_t id = now > state->previousEventID ? now : state->previousEventID + 1;
    state->previousEventID = id;
    return id;
}

bool MedialetsTrackedEvent::isAdEvent() const { return isPresent(adID); }

// Only a type exactly equal to MMRunStartEventKey; an event without a type is never a run event.
bool MedialetsTrackedEvent::isRunEvent() const { return eventType == std::string(MMRunStartEventKey); }

// The age is an absolute difference, so a future timestamp counts by its distance too. An event
// without a timestamp has age 0.
bool MedialetsTrackedEvent::ageGreaterThan(double seconds) const {
    double age = timestamp ? std::fabs(platform::Date::now().seconds - timestamp->seconds) : 0.0;
    return age > seconds;
}

// These upload codes do not match the MedialetsConnectionStatus numbers, which are CDN 1 and WiFi
// 2.
int MedialetsTrackedEvent::connStatusEnum() const {
    if (connStatus == std::string("NotConnected")) return 0;
    if (connStatus == std::string("CDNConnected")) return 2;
    if (connStatus == std::string("WiFiConnected")) return 3;
    return 1;
}

std::variant<medialets::Event, medialets::AdEvent> MedialetsTrackedEvent::thriftRepresentation() const {
    // Without a present ad identifier the result is a plain Event carrying only the shared fields.
    if (!isAdEvent()) {
        medialets::Event record;
        fillCommonFields(record, *this);
        return record;
    }
    medialets::AdEvent record;
    fillCommonFields(record, *this);
    record.__set_adID(*adID);
    record.__set_adExit(adExit);
    // Slot and version are read from the caller's stringValues, not from the adVersion member.
    if (auto slot = stringValueOf(stringValues, MMAdSlotKey)) record.__set_adSlotName(*slot);
    if (auto version = stringValueOf(stringValues, MMAdVersionKey)) record.__set_adVersion(*version);
    std::vector<medialets::MMAdEventURL> visits;
    std::vector<medialets::MMAdEventBreadcrumb> views;
    getVisitCountsAndBreadcrumbsFromArray(&visits, &views, breadcrumbs);
    // Empty lists are left unset, as in fillCommonFields.
    if (!visits.empty()) {
        record.visitedAdEventLinks = std::move(visits);
        record.__isset.visitedAdEventLinks = true;
    }
    if (!views.empty()) {
        record.breadcrumbs = std::move(views);
        record.__isset.breadcrumbs = true;
    }
    if (adChildAdID) record.__set_adChildAdID(*adChildAdID);
    if (adParentAdID) record.__set_adParentAdID(*adParentAdID);
    // The clone flag goes out as 0 or 1.
    record.__set_adIsAClone(adIsAClone ? 1 : 0);
    return record;
}

void MedialetsTrackedEvent::getVisitCountsAndBreadcrumbsFromArray(std::vector<medialets::MMAdEventURL>* visits,
                                                                   std::vector<medialets::MMAdEventBreadcrumb>* views,
                                                                   const platform::Value& history) {
    // Both outputs are cleared first, so a non-array or empty history yields two empty lists.
    visits->clear();
    views->clear();
    const platform::Array* entries = history.arrayIf();
    if (!entries || entries->empty()) return;

    std::vector<std::string> urls;  // distinct, in order of first visit; the ID is the position + 1
    auto idOf = [&](const std::string& url) -> int {
        auto found = std::find(urls.begin(), urls.end(), url);
        return found == urls.end() ? 0 : int(found - urls.begin()) + 1;
    };
    // First pass: collects distinct URLs in order of first appearance, skipping the browser-closed
    // marker. idOf is a linear search, so this pass is quadratic in the number of distinct URLs.
    for (const platform::Value& entry : *entries) {
        std::string url = entry["URL"].stringValue();
        if (url != MMEmbeddedBrowserClosedKey && idOf(url) == 0) urls.push_back(url);
    }

    std::vector<long long> counts(urls.size(), 0);
    std::optional<double> newerStart;
    // The second pass runs newest to oldest: each view's duration is the next newer entry's
    // timestamp minus its own. Example: A at 10, B at 25 and closed at 40 give view B (id 2, 15
    // s), then view A (id 1, 15 s), each URL visited once.
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        double start = (*it)["Timestamp"].doubleValue();
        int id = idOf((*it)["URL"].stringValue());
        double duration = newerStart ? *newerStart - start : 0.0;
        // The start is remembered before the skip, so a closed marker still ends the view just
        // before it; the newest entry with no later one gets duration 0.
        newerStart = start;
        if (id == 0) continue;
        ++counts[std::size_t(id - 1)];
        medialets::MMAdEventBreadcrumb view;
        // Past 32767 distinct URLs the ids are clamped, so later URLs all share 32767.
        view.__set_urlID(medialets::clampToInt16(id));
        view.__set_duration(duration);
        view.__set_viewStart(medialets::iso8601StringFromDate(platform::Date::fromReferenceInterval(start)));
        views->push_back(std::move(view));
    }
    for (std::size_t i = 0; i < urls.size(); ++i) {
        medialets::MMAdEventURL visit;
        visit.__set_id(medialets::clampToInt16((long long)i + 1));
        visit.__set_url(urls[i]);
        visit.__set_visitCount(medialets::clampToInt16(counts[i]));
        visits->push_back(std::move(visit));
    }
}

platform::Value MedialetsTrackedEvent::dictionaryRepresentation() const {
    // Only the exact text "v1" selects long names; a missing or different value selects short
    // ones.
    const bool longNames = MedialetsAnalyticsManager::stringForKey(MMBroadcastTypeKey) == std::string("v1");
    auto name = [&](const char* longName, const char* shortName) { return longNames ? longName : shortName; };
    platform::Value d = platform::Value::dictionary();
    // The queue row's dbID is sent as eventID, so an event never stored sends -1.
    d.set("eventID", platform::Value((long long)dbID));
    if (eventType) d.set(name("eventKey", "key"), *eventType);
    if (timestamp) {
        // Long names send the date's description; short names send whole seconds, floored, so
        // 1234.9 becomes 1234.
        if (longNames)
            d.set("eventTime", timestamp->description());
        else
            d.set("time", platform::Value((long long)std::floor(timestamp->seconds)));
    }
    // A missing, empty or "(null)" status is sent as NotConnected.
    d.set(name("connectionStatus", "conn"), isPresent(connStatus) ? *connStatus : std::string("NotConnected"));
    if (isPresent(adID)) d.set(name("adID", "ad"), *adID);
    // Run ID, duration and run number go out only with short names; a zero duration is left out.
    if (!longNames) {
        d.set("runID", platform::Value((unsigned long)runID));
        if (runDuration != 0) d.set("dur", platform::Value((unsigned long long)runDuration));
        d.set("runNum", runNumber);
    }
    // A location goes in only when its latitude's whole-degree part is non-zero, so a latitude of
    // 0.7 or -0.4 sends no location.
    if (location && std::trunc(location->coordinate().latitude) != 0) {
        d.set(name("latitude", "lat"), platform::Value(float(location->coordinate().latitude)));
        d.set(name("longitude", "lon"), platform::Value(float(location->coordinate().longitude)));
        d.set(name("alt", "altitude"), platform::Value(float(location->altitude())));
    }
    if (!longNames) {
        if (userCount > 0) d.set("uCount", userCount);
        if (userDuration != 0) d.set("uDur", platform::Value((unsigned long long)userDuration));
    }
    // The user dictionary goes as a single description string, not as nested entries.
    if (hasEntries(userDict)) d.set("uDict", userDict.description());
    if (appVersion) d.set("appVersion", *appVersion);
    if (systemVersion) d.set("systemVersion", *systemVersion);
    return d;
}

// The bracket holds run number, run ID and run duration; then come time, event ID, type and
// connection. Extra lines are added only for fields that are set.
std::string MedialetsTrackedEvent::loggingDescription() const {
    std::string text = platform::format("=> [%d:%d:%d] %@: %d \"%@\" (%@)", runNumber, runID, runDuration,
                                        timestamp ? timestamp->description() : std::string("(null)"), eventID,
                                        eventType.value_or("(null)"), connStatus.value_or("(null)"));
    if (location)
        text += platform::format("\nLocation: %.2f lat, %.2f lon, %.2f alt", location->coordinate().latitude,
                                 location->coordinate().longitude, location->altitude());
    if (adID) text += platform::format("\nadId: %@", *adID);
    if (userCount) text += platform::format("\nuserCount: %d", userCount);
    if (userDuration) text += platform::format("\nuserDur: %d", userDuration);
    // Only the number of user entries is logged, not their contents.
    if (hasEntries(userDict)) text += platform::format("\nuserDict: %d", userDict.dictionaryIf()->size());
    if (hasEntries(stringValues)) text += platform::format("\nstringValues: %@", stringValues);
    if (hasEntries(numericValues)) text += platform::format("\nnumericValues: %@", numericValues);
    if (hasEntries(durationValues)) text += platform::format("\ndurationValues: %@", durationValues);
    return text;
}

std::string MedialetsTrackedEvent::loggingAdDescription() const {
    return platform::format("=> [adID:%@  MMAdSlot:%@]\n", adID.value_or("(null)"),
                            stringValueOf(stringValues, MMAdSlotKey).value_or("(null)"));
}

// A missing location prints as 0.00/0.00/0.00, and missing strings print as "(null)".
std::string MedialetsTrackedEvent::description() const {
    double lat = location ? location->coordinate().latitude : 0, lon = location ? location->coordinate().longitude : 0,
           alt = location ? location->altitude() : 0;
    return platform::format("%d %d %d %d %d %@ %@ %@ %d %d %d %d %.2f/%.2f/%.2f %@ %@ %@", dbID, eventID, runID,
                            runDuration, runNumber, timestamp ? timestamp->description() : std::string("(null)"),
                            eventType.value_or("(null)"), connStatus.value_or("(null)"), isFirstEver, isFirstForMonth,
                            isFirstForDay, isFirstForHour, lat, lon, alt, userDict, appVersion.value_or("(null)"),
                            systemVersion.value_or("(null)"));
}
