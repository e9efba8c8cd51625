/*
 * Builds events either fresh, stamped with the current time and not ended, or from a keyed
 * archive, and writes them back under the same six keys, which decoding and encoding must keep
 * identical.
 */
#include "src/analytics/flurry_event.h"

#include "src/analytics/flurry_conversions.h"
#include "src/analytics/flurry_protocol_data.h"

FlurryEvent::FlurryEvent(std::string name, bool timed, platform::Value parameters)
    : name_(std::move(name)), started_(platform::Date::now()), timed_(timed), parameters_(std::move(parameters)) {}

// The name becomes empty when its key is missing. The name-and-parameters record is not in this
// initializer list, so its default initializer rebuilds it from the decoded fields.
FlurryEvent::FlurryEvent(platform::KeyedUnarchiver& coder)
    : name_(coder.decodeStringForKey("name").value_or("")),
      started_(coder.decodeDateForKey("started")),
      ended_(coder.decodeDateForKey("ended")),
      timed_(coder.decodeBoolForKey("timed")),
      automaticallyEnded_(coder.decodeBoolForKey("automaticallyEnded")),
      parameters_(coder.decodeDictionaryForKey("parameters")) {}

void FlurryEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObjectForKey(name_, "name");
    // Unset times are left out of the archive.
    if (started_) coder.encodeObjectForKey(*started_, "started");
    if (ended_) coder.encodeObjectForKey(*ended_, "ended");
    coder.encodeBoolForKey(timed_, "timed");
    coder.encodeObjectForKey(parameters_, "parameters");
    coder.encodeBoolForKey(automaticallyEnded_, "automaticallyEnded");
}

VNX_REGISTER_ARCHIVABLE(FlurryEvent, "FlurryEvent");
