// FlurryEvent: one logged event of an analytics session: its name, when it started, its
// parameters, and for a timed event when it ended (by hand, or at a session end, which
// marks it automatically ended and moves that end along at each later end).
//
//   auto event = std::make_shared<FlurryEvent>("Article read", true, parameters);
//   ...
//   event->setEnded(platform::Date::now());
//
// Archived by key as "FlurryEvent". Owned by its session; used under the session store's
// lock (flurry_session.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/value.h"
#include "src/analytics/flurry_protocol_data.h"

class FlurryEvent : public platform::Archivable {
public:
    // initWithName:timed:parameters: (and its shorter forms): started now, not ended.
    explicit FlurryEvent(std::string name, bool timed = false, platform::Value parameters = {});
    explicit FlurryEvent(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    const std::string& name() const { return name_; }
    const std::optional<platform::Date>& started() const { return started_; }
    const std::optional<platform::Date>& ended() const { return ended_; }
    void setEnded(std::optional<platform::Date> ended) { ended_ = ended; }
    bool timed() const { return timed_; }
    bool automaticallyEnded() const { return automaticallyEnded_; }
    void setAutomaticallyEnded(bool ended) { automaticallyEnded_ = ended; }
    // A dictionary, or null when the event has none.
    const platform::Value& parameters() const { return parameters_; }

    // Timed and not ended yet.
    bool isUnterminated() const { return timed_ && !ended_; }
    // Milliseconds from start to end of a timed, ended event; 0 otherwise.
    std::int32_t duration() const {
        if (!timed_ || !ended_) return 0;
        return flurry::saturatingInt32(double(FlurryProtocolData::timeIntervalFromTo(started_, ended_)));
    }
    // Milliseconds from the session's start to this event's.
    std::int32_t startOffsetFromSessionStart(const std::optional<platform::Date>& sessionStart) const {
        return flurry::saturatingInt32(double(FlurryProtocolData::timeIntervalFromTo(sessionStart, started_)));
    }

    // The upload record (flurry_upload_format.cpp): name, parameters as text, start offset
    // and duration.
    platform::Data dataRelativeToSessionStart(const std::optional<platform::Date>& sessionStart) const;
    // Writes the record into room made for it (encodedSizeBound).
    void appendDataRelativeToSessionStart(const std::optional<platform::Date>& sessionStart,
                                          FlurryProtocolData::Writer& out) const;
    // The record's exact size.
    std::size_t encodedSizeBound() const { return nameAndParametersRecord_.size() + 16; }

private:
    // The record's name and parameters, as they go out. Neither changes once the event is
    // made (the parameters are the event's own copy), so they are written once here and
    // every upload copies the bytes; only the times, which an end changes, are written at
    // each upload.
    static platform::Data encodeNameAndParameters(const std::string& name, const platform::Value& parameters);

    std::string name_;
    std::optional<platform::Date> started_;
    std::optional<platform::Date> ended_;
    bool timed_ = false;
    bool automaticallyEnded_ = false;
    platform::Value parameters_;
    platform::Data nameAndParametersRecord_ = encodeNameAndParameters(name_, parameters_);
};
