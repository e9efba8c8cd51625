// The manager's event operations: events become MedialetsTrackedEvent rows in the queue,
// stamped with the run, the time and the connection status; events waiting for a location
// fix are held until one comes or the application ends.
#include <cmath>

#include "platform/foundation/clock.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "src/ads/medialets/analytics/mm_reachability.h"

namespace {

// The class a value would have on the phone, for the log.
std::string classNameOf(const platform::Value& value) {
    // Gives the class name the value would have on the phone, for log text only. Bool, Integer and
    // Real all map to NSNumber, and any type not listed here falls to NSObject.
    switch (value.type()) {
        case platform::Value::Type::Bool:
        case platform::Value::Type::Integer:
        case platform::Value::Type::Real: return "NSNumber";
        case platform::Value::Type::Data: return "NSData";
        case platform::Value::Type::Date: return "NSDate";
        case platform::Value::Type::Array: return "NSArray";
        case platform::Value::Type::Dictionary: return "NSDictionary";
        case platform::Value::Type::Null: return "NSNull";
        default: return "NSObject";
    }
}

// An empty map yields a null Value rather than an empty dictionary, so the tracked row leaves that
// column unset. Otherwise every key and value is copied into a new dictionary.
platform::Value nonEmptyCopy(const std::map<std::string, platform::Value>& values) {
    if (values.empty()) return {};
    platform::Value d = platform::Value::dictionary();
    for (const auto& [key, value] : values) d.set(key, value);
    return d;
}

}  // namespace

// Builds a bare event that has only its key: no strings, numbers, durations or breadcrumbs, and
// endOfRun false.
void MedialetsAnalyticsManager::trackEvent(const std::string& key) { trackEventWithEventEndOfRun(MedialetsEvent(key), false); }

// A null pointer is dropped without any log line.
void MedialetsAnalyticsManager::trackEvent(const std::shared_ptr<MedialetsEvent>& event) {
    if (event) trackEventWithEventEndOfRun(*event, false);
}

// Only a string Value is accepted, and it is tracked as a bare event key. Any other Value is
// logged with its phone class name and dropped.
void MedialetsAnalyticsManager::trackEvent(const platform::Value& object) {
    if (const platform::ValueString* key = object.stringIf()) return trackEvent(key->str());
    logDebugOrInternal("an unexpected event object type was passed to -trackEvent: %@", classNameOf(object));
}

// Count and duration are optional by value: 0 means "not given". For example, count 3 and duration
// 0 set MMUserCount to 3 and leave MMUserDuration absent, so a real count of 0 can never be
// recorded through this path.
void MedialetsAnalyticsManager::trackEventWithUserCountUserDurationUserDict(const std::string& key, int count,
                                                                           unsigned duration,
                                                                           const platform::Value& userDict) {
    MedialetsEvent event(key);
    if (count != 0) event.setNumberForKey(count, MMUserCountKey);
    if (duration != 0) event.setDurationForKey(duration, MMUserDurationKey);
    // dictionaryIf is null for a null or non-dictionary userDict, as the count-and-duration
    // overload passes. In that case only the count and duration reach the event.
    if (const platform::Dictionary* entries = userDict.dictionaryIf()) {
        for (const auto& [entryKey, value] : *entries) {
            // String entries become event strings and number entries become event numbers.
            // Anything else is logged by its key and skipped, so one bad entry does not drop the
            // event.
            if (const platform::ValueString* s = value.stringIf())
                event.setStringForKey(*s, entryKey);
            else if (value.isNumber())
                event.setNumberForKey(value, entryKey);
            else
                logDebugOrInternal("skipping object in dictionary that is not an NSString or an NSNumber: %@", entryKey);
        }
    }
    trackEventWithEventEndOfRun(event, false);
}

// Passes a null Value, so no user-dictionary entries are added.
void MedialetsAnalyticsManager::trackEventWithUserCountUserDuration(const std::string& key, int count, unsigned duration) {
    trackEventWithUserCountUserDurationUserDict(key, count, duration, platform::Value());
}

// Passes 0 and 0, so neither MMUserCount nor MMUserDuration is set.
void MedialetsAnalyticsManager::trackEventWithUserDict(const std::string& key, const platform::Value& userDict) {
    trackEventWithUserCountUserDurationUserDict(key, 0, 0, userDict);
}

// This is the single path every tracked event takes. It checks shutdown and that tracking is on,
// stamps a MedialetsTrackedEvent with run, time and connection status, and adds the ad-view fields
// for MMAdViewed. It then copies the event's maps and breadcrumbs, and either inserts the row into
// the queue or holds it until a location fix arrives.
void MedialetsAnalyticsManager::trackEventWithEventEndOfRun(const MedialetsEvent& event, bool endOfRun) {
    if (isShutdown()) return;
    auto state = MedialetsRunState::current();
    // A runID of 0 means no run has started, and startLocationTracking treats 0 the same way.
    // Events in that state are lost, not held for later.
    if (state->runID == 0 || !trackedEventDB_) {
        logDebugOrInternal("Error: trackEvent called with tracking off. Event discarded.");
        return;
    }
    MedialetsTrackedEvent tracked;
    const platform::Date now = platform::Date::now();
    tracked.eventType = event.eventKey();
    tracked.runID = state->runID;
    tracked.timestamp = now;
    tracked.connStatus = MMReachability::stringFromNetworkStatus(state->internetConnectionStatus);
    // The code reads runID as seconds since the reference date. Runtime is the floored difference
    // in whole seconds, clamped to 0 when the clock is behind the run start. For example, now
    // 700000123.9 with runID 700000000 gives a runDuration of 123.
    double sinceReference = std::floor(now.timeIntervalSinceReferenceDate());
    tracked.runDuration = sinceReference > double(state->runID) ? std::uint64_t(sinceReference - state->runID) : 0;
    if (auto count = event.numberForKey(MMUserCountKey); !count.isNull()) tracked.userCount = count.intValue();
    // A negative user duration is clamped to 0 before the unsigned cast, so it cannot wrap to a
    // huge value.
    if (auto duration = event.durationForKey(MMUserDurationKey); !duration.isNull())
        tracked.userDuration = std::uint64_t(std::max<long long>(0, duration.longLongValue()));

    // Ad-view events overwrite several fields set above. The timestamp becomes the ad's start time
    // and userDuration becomes the view stopwatch.
    if (event.eventKey() == MMAdViewedKey) {
        tracked.adID = event.stringForKey(MMAdIDKey);
        tracked.adExit = event.numberForKey(MMAdExitKey).intValue();
        // This replaces any MMUserDuration set at the earlier step with MMAdViewDuration, and
        // negative values clamp to 0.
        tracked.userDuration = std::uint64_t(std::max(0, event.durationForKey(MMAdViewDurationKey).intValue()));
        // The impression is dated at its start (2001-01-01 when the start was never set).
        tracked.timestamp = platform::Date::fromReferenceInterval(event.numberForKey(MMAdStartTimeKey).doubleValue());
        tracked.adVersion = event.stringForKey(MMAdVersionKey);
        tracked.adParentAdID = event.stringForKey(MMAdParentAdID);
        tracked.adChildAdID = event.stringForKey(MMAdChildAdID);
        // An ad counts as a clone only when an MMAdCloneAdID string is present; the string's value
        // is never read.
        tracked.adIsAClone = event.stringForKey(MMAdCloneAdIDKey).has_value();
        // "(null)" stands in for a missing slot or ad ID, so the impression text always has both
        // parts.
        const std::string slot = event.stringForKey(MMAdSlotKey).value_or("(null)");
        const std::string ad = tracked.adID.value_or("(null)");
        // Once shutDownImpressionDisplay has printed the session list, end-of-run impressions are
        // logged at once. Before that, each impression is collected for that list, stored without
        // its "Slot:" prefix because the list printer adds it.
        if (endOfRun && state->impressionNameDisplayed)
            logDebug("Impression: Slot:%@ Ad:%@", slot, ad);
        else
            state->activeImpressions.push_back(platform::format("%@ Ad:%@", slot, ad));
    }

    // Strings are copied by hand because their map holds std::string rather than Value.
    if (!event.strings().empty()) {
        platform::Value strings = platform::Value::dictionary();
        for (const auto& [key, value] : event.strings()) strings.set(key, value);
        tracked.stringValues = strings;
    }
    tracked.numericValues = nonEmptyCopy(event.numbers());
    tracked.durationValues = nonEmptyCopy(event.durations());
    // Each breadcrumb becomes a {"URL", "Timestamp"} dictionary, kept in visit order. The column
    // stays unset when there are none.
    if (!event.breadcrumbs().empty()) {
        platform::Array crumbs;
        for (const MedialetsBreadcrumb& crumb : event.breadcrumbs())
            crumbs.push_back(platform::Value::dictionary({{"URL", crumb.url}, {"Timestamp", crumb.timestamp}}));
        tracked.breadcrumbs = platform::Value(std::move(crumbs));
    }

    // When location tracking is off, or a fix already exists, the row is inserted now with the
    // current fix, which may be none. The insert result only decides whether the log line is
    // written; a failed insert is not retried.
    if (!state->useLocationTracking || currentLocation_) {
        tracked.location = currentLocation_;
        if (trackedEventDB_->insertTrackedEventToQueue(tracked) && logInternalEnabled())
            logInternal("tracked event %@", tracked.loggingDescription());
    } else {
        // A held row keeps its original timestamp. Its location and connection status are filled
        // in when updateEventsPendingLocation flushes it.
        state->eventsPendingLocation.push_back(std::move(tracked));
    }
}

// Without a database the held rows stay held. Otherwise each row is stamped with the current fix
// and the connection status, inserted in the order tracked, and the whole list is cleared whether
// or not each insert succeeded.
void MedialetsAnalyticsManager::updateEventsPendingLocation() {
    auto state = MedialetsRunState::current();
    if (state->eventsPendingLocation.empty() || !trackedEventDB_) return;
    // Refreshed once before the loop, so every flushed row carries the status at flush time, not
    // at tracking time.
    updateConnStatus();
    for (MedialetsTrackedEvent& event : state->eventsPendingLocation) {
        event.location = currentLocation_;
        event.connStatus = MMReachability::stringFromNetworkStatus(state->internetConnectionStatus);
        if (trackedEventDB_->insertTrackedEventToQueue(event) && logInternalEnabled())
            logInternal("tracked event %@", event.loggingDescription());
    }
    state->eventsPendingLocation.clear();
}

// Prints the collected impressions, then sets impressionNameDisplayed, which makes later
// end-of-run ad views log directly. The list is not cleared, so a second call prints it again.
void MedialetsAnalyticsManager::shutDownImpressionDisplay() {
    auto state = MedialetsRunState::current();
    logDebugOrInternal("Session Impressions ==========================================================");
    for (const std::string& impression : state->activeImpressions) logDebugOrInternal("Impression: Slot:%@", impression);
    state->impressionNameDisplayed = true;
}

void MedialetsAnalyticsManager::trackForecastEvent() {
    // Nothing happens when no forecast event is set. Otherwise it is tracked as an ordinary,
    // non-end-of-run event.
    if (forecastEvent_) trackEventWithEventEndOfRun(*forecastEvent_, false);
}

// ---- Notifications as events

void MedialetsAnalyticsManager::observeNotificationFromObject(const std::string& name, const void* object) {
    // shared_from_this requires the manager to already be owned by a shared_ptr. The callback
    // holds only a weak pointer, so it does not keep the manager alive, and a notification
    // arriving after the manager is gone does nothing.
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), name, object, [weak = weak_from_this()](const platform::Notification& notification) {
            if (auto self = weak.lock()) self->receivedNotification(notification);
        });
}

void MedialetsAnalyticsManager::observeNotificationsFromObject(const std::vector<std::string>& names,
                                                               const void* object) {
    // An empty list is passed on as one registration under an empty name rather than registering
    // nothing.
    if (names.empty()) return observeNotificationFromObject("", object);
    for (const std::string& name : names) observeNotificationFromObject(name, object);
}

void MedialetsAnalyticsManager::stopObservingNotificationFromObject(const std::string& name, const void* object) {
    platform::NotificationCenter::defaultCenter().removeObserver(this, name, object);
}

void MedialetsAnalyticsManager::stopObservingNotificationsFromObject(const std::vector<std::string>& names,
                                                                     const void* object) {
    // Mirrors the observe side: an empty list removes the single empty-name registration.
    if (names.empty()) return stopObservingNotificationFromObject("", object);
    for (const std::string& name : names) stopObservingNotificationFromObject(name, object);
}

// Only the carried-event path passes endOfRun true. A plain notification becomes an event keyed by
// its name, with the strings and numbers of its user dictionary.
void MedialetsAnalyticsManager::receivedNotification(const platform::Notification& notification) {
    logInternal("received notification: %@", notification.name);
    platform::Value userDict = userDictForNotification(notification);
    // The carried event is tracked as is. The user dictionary's other entries are ignored in that
    // case.
    if (auto carried = userDict[MMAdEventKey].objectAs<MedialetsEventValue>(); carried && carried->event())
        return trackEventWithEventEndOfRun(*carried->event(), true);
    trackEventWithUserDict(notification.name, userDict);
}

platform::Value MedialetsAnalyticsManager::userDictForNotification(const platform::Notification& notification) const {
    // The notification's own dictionary wins. Only when it has none is the dictionary registered
    // for the notification's name used.
    if (notification.userInfo.isDictionary()) return notification.userInfo;
    return userDictForEventKey(notification.name);
}

void MedialetsAnalyticsManager::setUserDictForEventKey(const platform::Value& userDict, const std::string& key) {
    // Replaces any dictionary registered earlier for the same key.
    eventKeyUserDict_.set(key, userDict);
}

platform::Value MedialetsAnalyticsManager::userDictForEventKey(const std::string& key) const {
    return eventKeyUserDict_[key];
}
