/*
 * Keeps the last ad click in one XML property list in Caches. save replaces it,
 * setEngagementInterval adds the time the user stayed, and takeRequestParameter reads it and
 * removes it for the next request.
 */
#include "src/ads/admob/admob_last_click.h"

#include "platform/foundation/date.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/sandbox.h"

namespace AdMobLastClick {

std::string path() { return platform::joinPath(platform::Sandbox::cachesDirectory(), "admob_sc"); }

void save(const std::string& clickPathComponent) {
    platform::removeItem(path());
    platform::Value record = platform::Value::dictionary(
        {{"t", clickPathComponent}, {"c", platform::Date::now().timeIntervalSinceReferenceDate()}});
    platform::writePropertyListFile(path(), record, platform::PropertyListFormat::XML);
}

void setEngagementInterval(double seconds) {
    auto record = platform::readPropertyListFile(path());
    if (!record || !record->isDictionary()) return;
    record->set("e", seconds);
    platform::writePropertyListFile(path(), *record, platform::PropertyListFormat::XML);
}

std::optional<std::string> takeRequestParameter() {
    auto record = platform::readPropertyListFile(path());
    // The record is removed right after reading, so it is reported at most once, even when it is
    // malformed.
    platform::removeItem(path());
    if (!record || !record->isDictionary()) return std::nullopt;
    const platform::ValueString* clicked = (*record)["t"].stringIf();
    const platform::Value& when = (*record)["c"];
    if (!clicked || !when.isNumber()) return std::nullopt;
    double since = platform::Date::now().timeIntervalSinceReferenceDate() - when.doubleValue();
    // A click time that is not in the past, as after the clock is set back, gives nothing.
    if (since <= 0) return std::nullopt;
    const platform::Value& engagement = (*record)["e"];
    std::string stayed = engagement.isNumber() ? platform::format(",%.2f", engagement.doubleValue()) : std::string();
    // Example: t "abc", c 100, e 4 and now 112.5 give "abc,12.50,4.00"; without e the result is
    // "abc,12.50".
    return platform::format("%@,%.2f%@", *clicked, since, stayed);
}

}  // namespace AdMobLastClick
