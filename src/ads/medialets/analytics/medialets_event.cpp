/*
 * Holds one tracked event: its key plus separate maps of strings, numbers, durations and running
 * timers, a list of timestamped URL breadcrumbs, and an ad-view clock. Timers and the view clock
 * turn elapsed wall time into durations, and the dictionary imports keep only values of the
 * matching type.
 */
#include "src/ads/medialets/analytics/medialets_event.h"

#include "platform/foundation/log_excerpt.h"
#include "src/ads/medialets/analytics/medialets_logging.h"

MedialetsEvent::MedialetsEvent(std::string key) : eventKey_(std::move(key)) {}

void MedialetsEvent::incrementNumberForKey(const std::string& key) {
    // A key without a number counts up from whatever longLongValue gives for an empty Value.
    numbers_[key] = platform::Value(numberForKey(key).longLongValue() + 1);
}

bool MedialetsEvent::hasKey(const std::string& key) const {
    // Breadcrumbs and the ad-view clock are not keys.
    return strings_.contains(key) || numbers_.contains(key) || durations_.contains(key) || timers_.contains(key);
}

void MedialetsEvent::startTimerForKey(const std::string& key) { timers_[key] = platform::Date::now(); }

void MedialetsEvent::endTimerForKey(const std::string& key) {
    auto started = timers_.find(key);
    // Ending a timer that never started does nothing; the start is kept, so ending again measures
    // from the same start (started at 100 s, ended at 130 s gives 30).
    if (started == timers_.end()) return;
    setDurationForKey(platform::Date::now().seconds - started->second.seconds, key);
}

void MedialetsEvent::addNumbersFromDictionary(const platform::Value& dictionary) {
    const platform::Dictionary* entries = dictionary.dictionaryIf();
    // Anything other than a dictionary is ignored; matching entries overwrite existing keys.
    if (!entries) return;
    for (const auto& [key, value] : *entries) {
        if (value.isNumber())
            numbers_[key] = value;
        else
            MedialetsLogging::logDebugOrInternal("skipping object in dictionary that is not an NSNumber: %@", key);
    }
}

void MedialetsEvent::addStringsFromDictionary(const platform::Value& dictionary) {
    const platform::Dictionary* entries = dictionary.dictionaryIf();
    if (!entries) return;
    for (const auto& [key, value] : *entries) {
        if (const platform::ValueString* s = value.stringIf())
            strings_[key] = *s;
        else
            MedialetsLogging::logDebugOrInternal("skipping object in dictionary that is not an NSString: %@", key);
    }
}

void MedialetsEvent::trackURLEvent(const std::string& url) {
    // Empty URLs are ignored; each breadcrumb keeps its time as seconds since the reference date.
    if (url.empty()) return;
    MedialetsLogging::logInternal("adding breadcrumb: %@", platform::logExcerpt(url));
    breadcrumbs_.push_back({url, platform::Date::now().timeIntervalSinceReferenceDate()});
}

void MedialetsEvent::startRecordingViewDuration() {
    // A running clock is not restarted, so repeated starts do not lose time already counted.
    if (adViewStartTime_) return;
    adViewStartTime_ = platform::Date::now();
    MedialetsLogging::logInternal("started/resumed tracking ad view duration for %@", stringForKey(MMAdIDKey).value_or("(null)"));
}

void MedialetsEvent::stopRecordingViewDuration() {
    if (!adViewStartTime_) return;
    double elapsed = platform::Date::now().seconds - adViewStartTime_->seconds;
    // Accumulates segments: 12 s stored plus 5 s elapsed stores 17; clearing the start lets the
    // next start begin a new segment.
    setDurationForKey(durationForKey(MMAdViewDurationKey).doubleValue() + elapsed, MMAdViewDurationKey);
    adViewStartTime_.reset();
    MedialetsLogging::logInternal("paused tracking ad view duration for %@ (+%.1f seconds)", stringForKey(MMAdIDKey).value_or("(null)"),
                                  elapsed);
}

std::optional<std::string> MedialetsEvent::stringForKey(const std::string& key) const {
    auto found = strings_.find(key);
    if (found == strings_.end()) return std::nullopt;
    return found->second;
}

platform::Value MedialetsEvent::numberForKey(const std::string& key) const {
    auto found = numbers_.find(key);
    return found == numbers_.end() ? platform::Value() : found->second;
}

platform::Value MedialetsEvent::durationForKey(const std::string& key) const {
    auto found = durations_.find(key);
    return found == durations_.end() ? platform::Value() : found->second;
}
