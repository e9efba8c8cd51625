// The batch of an upload: the events grouped into runs, in the BroadcastData envelope.
#include <cmath>
#include <string>
#include <variant>

#include "platform/device/location_manager.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/mm_broadcaster.h"

// The timestamp is the moment the batch is built, not the time of any event.
medialets::BroadcastData MMBroadcaster::broadcastDataForEvents(Events events) const {
    auto manager = MedialetsAnalyticsManager::sharedInstance();
    medialets::BroadcastData data;
    data.__set_time(iso8601stringFromDate(platform::Date::now()));
    data.__set_locTrOn(manager->locationTrackingEnabled());
    // Reported as on only when the manager has its own location manager and the system reports
    // location services enabled.
    data.__set_locSrvOn(manager->internalLocationManager() && platform::LocationManager::locationServicesEnabled());
    // The five location fields are set together, and only when a current location exists;
    // otherwise none of them is sent.
    if (const auto& location = manager->currentLocation()) {
        data.__set_lat(location->coordinate().latitude);
        data.__set_lon(location->coordinate().longitude);
        data.__set_alt(location->altitude());
        data.__set_horizontalAccuracy(location->horizontalAccuracy());
        data.__set_verticalAccuracy(location->verticalAccuracy());
    }
    data.__set_rev(MedialetsAnalyticsManager::deviceHardware());
    // Moved in: Thrift's setters copy, and the runs hold every event of the upload.
    data.runs = runDataForEvents(events);
    // Assigning the member directly skips the setter, so the field has to be marked present by
    // hand, as __set_runs would do.
    data.__isset.runs = true;
    return data;
}

// Splits the events into maximal stretches of consecutive equal run IDs. For run IDs [5,5,0,0,5]
// the groups are [5,5], [0,0] and [5], so a run ID that comes back later produces a second Run; an
// empty batch gives no runs.
std::vector<medialets::Run> MMBroadcaster::runDataForEvents(Events events) const {
    std::vector<medialets::Run> runs;
    auto addGroup = [&](Events group) {
        if (group.empty()) return;
        if (group.front().runID != 0) {
            runs.push_back(runObjectForEvents(group));
            return;
        }
        // A run ID 0 stretch may hold several launches, so it is split again by event type.
        for (medialets::Run& run : runDataForLegacyEvents(group)) runs.push_back(std::move(run));
    };
    std::size_t start = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
        if (events[i].runID == events[start].runID) continue;
        addGroup(events.subspan(start, i - start));
        start = i;
    }
    // The final stretch is never closed by a change of ID inside the loop, so it is added here.
    if (!events.empty()) addGroup(events.subspan(start));
    return runs;
}

// Example: the types [launch, a, terminate, b, launch, c] give the runs [launch, a, terminate],
// [b] and [launch, c]. An event with no type counts as "" and never splits a run.
std::vector<medialets::Run> MMBroadcaster::runDataForLegacyEvents(Events events) const {
    std::vector<medialets::Run> runs;
    std::size_t start = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string type = events[i].eventType.value_or("");
        if (type == platform::kApplicationDidFinishLaunchingNotification) {
            // A launch at the start of a stretch closes nothing, so no empty run is produced.
            if (i > start) runs.push_back(runObjectForEvents(events.subspan(start, i - start)));
            start = i;
        } else if (type == platform::kApplicationWillTerminateNotification) {
            // The termination event stays inside the run it ends.
            runs.push_back(runObjectForEvents(events.subspan(start, i + 1 - start)));
            start = i + 1;
        }
    }
    if (start < events.size()) runs.push_back(runObjectForEvents(events.subspan(start)));
    return runs;
}

medialets::Run MMBroadcaster::runObjectForEvents(Events events) const {
    // Precondition: events must not be empty, because front() and back() are read.
    medialets::Run run = defaultRunObjectFromFirstEvent(events.front());
    const MedialetsTrackedEvent& first = events.front();
    const MedialetsTrackedEvent& last = events.back();
    // The last event's runDuration is capped at INT64_MAX before the signed cast.
    long long duration = (long long)std::min<std::uint64_t>(last.runDuration, std::uint64_t(INT64_MAX));
    if (duration == 0 && events.size() >= 2 && first.timestamp && last.timestamp)
        duration = (long long)std::trunc(last.timestamp->seconds - first.timestamp->seconds);
    if (duration > 0) run.__set_dur(medialets::clampToInt16(duration));

    std::vector<medialets::Event> plain;
    std::vector<medialets::AdEvent> ads;
    bool terminated = false;
    for (const MedialetsTrackedEvent& event : events) {
        // Run events only mark run boundaries and are not sent as events.
        if (event.isRunEvent()) continue;
        auto record = event.thriftRepresentation();
        if (auto* ad = std::get_if<medialets::AdEvent>(&record)) {
            ads.push_back(std::move(*ad));
            continue;
        }
        // Ad records are set aside before this check, so only a plain termination event can mark
        // the run as ended normally.
        if (event.eventType == std::string(platform::kApplicationWillTerminateNotification)) terminated = true;
        plain.push_back(std::get<medialets::Event>(std::move(record)));
    }
    // abEnd stays true unless a termination event was found.
    run.__set_abEnd(!terminated);
    // An empty list is left unset rather than sent as an empty list.
    if (!ads.empty()) {
        run.adEvents = std::move(ads);
        run.__isset.adEvents = true;
    }
    if (!plain.empty()) {
        run.events = std::move(plain);
        run.__isset.events = true;
    }
    return run;
}

medialets::Run MMBroadcaster::defaultRunObjectFromFirstEvent(const MedialetsTrackedEvent& event) const {
    medialets::Run run;
    // The run ID is sent as decimal text.
    run.__set_id(std::to_string(event.runID));
    if (event.appVersion) run.__set_appVersion(*event.appVersion);
    if (event.systemVersion) run.__set_systemVersion(*event.systemVersion);
    // Seconds since the last event of the previous run, truncated (3600.7 gives 3600); set only
    // when both times are known.
    if (auto previous = lastRunLastEventTime(); previous && event.timestamp)
        run.__set_interval((std::int64_t)std::trunc(event.timestamp->seconds - previous->seconds));
    if (event.timestamp) run.__set_start(iso8601stringFromDate(*event.timestamp));
    run.__set_first(event.isFirstEver);
    run.__set_firstHr(event.isFirstForHour);
    run.__set_firstDay(event.isFirstForDay);
    run.__set_firstMon(event.isFirstForMonth);
    // Each counter passes through medialets::clampToInt16 before it is written.
    run.__set_countHr(medialets::clampToInt16(event.countForHour));
    run.__set_countDay(medialets::clampToInt16(event.countForDay));
    run.__set_countMon(medialets::clampToInt16(event.countForMonth));
    run.__set_rev(MedialetsAnalyticsManager::deviceHardware());
    return run;
}
