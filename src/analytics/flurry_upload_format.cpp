// The analytics upload's records: the request message with its device and image-cache
// header, and the session, event and impression records inside it. Big-endian, through
// FlurryProtocolData's writer: each record makes room for its upper bound once and is
// written in place, straight into the one buffer of the message (a session's record is
// never built apart and copied in).
#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/device/device.h"
#include "src/analytics/ads/flurry_image_cache.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_event.h"
#include "src/analytics/flurry_protocol_data.h"
#include "src/analytics/flurry_session.h"
#include "src/analytics/flurry_util.h"

namespace {

using P = FlurryProtocolData;

// The first ushort of every request message, before the ads flag.
constexpr std::uint16_t kMessageVersion = 12;
// The pair written after the image-cache id list, opening the device header.
constexpr std::uint16_t kHeaderKind = 2;
constexpr std::uint16_t kHeaderVersion = 38;
// 65,535, the largest count a ushort field carries. It is also the cap on session records per
// message.
constexpr std::size_t kMaxCount = std::numeric_limits<std::uint16_t>::max();

// A count as its 16 bits carry it: lists longer than that (only from a tampered device
// file, since recording stops far below) send their first 65,535 entries.
std::uint16_t countOf(std::size_t size) { return std::uint16_t(std::min(size, kMaxCount)); }

// A parameter value as it goes out: a string itself, anything else its description.
std::string_view textOf(const platform::Value& value, std::string& storage) {
    // A string value is returned as its own text and storage is left untouched. Any other value's
    // description is kept in storage, so the view stays valid while the caller's string lives.
    if (const platform::ValueString* text = value.stringIf()) return *text;
    storage = value.description();
    return storage;
}

}  // namespace

// ---- Records

platform::Data FlurryEvent::encodeNameAndParameters(const std::string& name, const platform::Value& parameters) {
    // Parameters that are not a dictionary are written as zero pairs.
    const platform::Dictionary* dictionary = parameters.dictionaryIf();
    std::uint16_t count = dictionary ? countOf(dictionary->size()) : 0;
    // Descriptions are made once, for the room and for the writing.
    std::vector<std::string> descriptions(count);
    // The room is the name string plus 2 for the pair count, plus each key and value string. For a
    // 5-byte name and one pair "k" to "v", that is roomForString(5) + 2 + roomForString(1) +
    // roomForString(1).
    std::size_t room = P::roomForString(name.size()) + 2;
    if (dictionary) {
        std::size_t i = 0;
        for (const auto& [key, value] : *dictionary) {
            // Stops at the same entry as the writing loop below, so the room and the written pairs
            // cover exactly the first count entries in the dictionary's iteration order.
            if (i == count) break;
            room += P::roomForString(key.size()) + P::roomForString(textOf(value, descriptions[i++]).size());
        }
    }
    platform::Data record;
    {
        P::Writer out(record, room);
        out.string(std::string_view(name));
        out.ushort(count);
        if (dictionary) {
            std::size_t i = 0;
            for (const auto& [key, value] : *dictionary) {
                if (i == count) break;
                // String values are written straight from the dictionary. Only other values use
                // the description made in the first pass, at the same index.
                const platform::ValueString* text = value.stringIf();
                out.string(std::string_view(key));
                out.string(text ? text->view() : std::string_view(descriptions[i]));
                ++i;
            }
        }
    }
    return record;
}

void FlurryEvent::appendDataRelativeToSessionStart(const std::optional<platform::Date>& sessionStart, P::Writer& out) const {
    out.bytes(nameAndParametersRecord_);
    out.int64(startOffsetFromSessionStart(sessionStart));
    out.int64(duration());
}

// A standalone copy of the bytes appendDataRelativeToSessionStart writes into a message, sized by
// the event's own bound.
platform::Data FlurryEvent::dataRelativeToSessionStart(const std::optional<platform::Date>& sessionStart) const {
    platform::Data data;
    {
        P::Writer out(data, encodedSizeBound());
        appendDataRelativeToSessionStart(sessionStart, out);
    }
    return data;
}

std::size_t FlurryAdImpression::encodedSizeBound() const {
    // 8 for the time, the hook string, 16 for the ad and canvas ids, the cookie as tiny data (no
    // payload when absent) and 1 for the result byte. This matches appendDataHoldingLock field for
    // field.
    return 8 + P::roomForString(hook_.size()) + 16 + P::roomForTinyData(adCookie_ ? adCookie_->size() : 0) + 1;
}

// Takes no lock itself: data() and FlurrySession::appendData call it while holding
// sessionStoreLock.
void FlurryAdImpression::appendDataHoldingLock(P::Writer& out) const {
    out.int64(timeIntervalSinceSessionStart_);
    out.string(std::string_view(hook_));
    out.int64(adId_.longLongValue());
    out.int64(canvasId_.longLongValue());
    out.tinyData(adCookie_);
    // Only the low 8 bits of the result are sent.
    out.byte(std::uint8_t(adResult_.longLongValue()));
}

platform::Data FlurryAdImpression::data() const {
    std::lock_guard lock(FlurrySession::sessionStoreLock());
    platform::Data data;
    {
        P::Writer out(data, encodedSizeBound());
        appendDataHoldingLock(out);
    }
    return data;
}

std::size_t FlurrySession::encodedSizeBound() const {
    // appendData calls this while already holding the lock. The recursive lock lets the bound be
    // taken over the same lists that are then written.
    std::lock_guard lock(sessionStoreLock());
    // The fixed fields: times (3 x 8), the internet flag, the location flag, latitude,
    // longitude, accuracy, page views, two zero bytes, gender, the age flag and the age.
    std::size_t size = P::roomForString(appVersion_ ? appVersion_->size() : 0) + 24 + P::roomForString(locale_.size()) +
                       P::roomForString(timeZone_.size()) + 1 + P::roomForString(userID_ ? userID_->size() : 0) + 1 + 8 +
                       8 + 4 + 4 + 3 + 1 + 8;
    // 2 for the event-counts count, then each name's string and 4 bytes. All entries are counted,
    // even past the cap, so the bound only errs high.
    size += 2;
    if (const platform::Dictionary* counts = eventCounts_.dictionaryIf())
        for (const auto& entry : *counts) size += P::roomForString(entry.first.size()) + 4;
    // 2 for the event count, then each event's own bound.
    size += 2;
    for (const auto& event : eventLog_) size += event->encodedSizeBound();
    // 1 for the log-complete flag, 4 for the error total and 2 for the error count.
    size += 1 + 4 + 2;
    for (const FlurryErrorRecord& error : errors_)
        size += 8 + P::roomForString(error.errorId.size()) + P::roomForString(error.message.size()) +
                P::roomForString(error.text.size());
    // 2 for the impression count, then each impression's own bound.
    size += 2;
    for (const auto& impression : adLog_) size += impression->encodedSizeBound();
    return size;
}

void FlurrySession::appendData(platform::Data& data) const {
    std::lock_guard lock(sessionStoreLock());
    P::Writer out(data, encodedSizeBound());
    out.string(appVersion_);
    out.timestamp(startTime_);
    out.int64(sessionLength());
    out.int64(totalPauseIntervalMillis_);
    out.string(std::string_view(locale_));
    out.string(std::string_view(timeZone_));
    out.boolean(internetAvailable_);
    out.string(userID_);  // none is the empty string
    // Always true here; the location fields after it are written unconditionally.
    out.boolean(true);
    out.float64(latitude_);
    out.float64(longitude_);
    out.float32(accuracy_);
    out.int32(pageViewCount_);
    out.byte(0);
    out.byte(0);
    out.byte(std::uint8_t(gender_));
    // Tells the reader whether an age timestamp follows. The bound counts those 8 bytes either
    // way.
    out.boolean(age_.has_value());
    if (age_) out.timestamp(age_);

    const platform::Dictionary* counts = eventCounts_.dictionaryIf();
    std::uint16_t countsCount = counts ? countOf(counts->size()) : 0;
    out.ushort(countsCount);
    if (counts) {
        std::size_t written = 0;
        for (const auto& [name, count] : *counts) {
            // written++ compares before incrementing. With countsCount 65,535, entries 0 to 65,534
            // are written and the loop breaks on the next.
            if (written++ == countsCount) break;
            out.string(std::string_view(name));
            out.int32(count.intValue());
        }
    }

    // Events, errors and impressions past 65,535 are dropped, and each written count matches the
    // records that follow it.
    std::uint16_t eventCount = countOf(eventLog_.size());
    out.ushort(eventCount);
    for (std::size_t i = 0; i < eventCount; ++i) eventLog_[i]->appendDataRelativeToSessionStart(startTime_, out);
    out.boolean(eventLogComplete_);
    out.int32(totalErrorCount_);

    std::uint16_t errorCount = countOf(errors_.size());
    out.ushort(errorCount);
    for (std::size_t i = 0; i < errorCount; ++i) {
        const FlurryErrorRecord& error = errors_[i];
        out.timestamp(error.date);
        out.string(std::string_view(error.errorId));
        out.string(std::string_view(error.message));
        out.string(std::string_view(error.text));
    }

    std::uint16_t impressionCount = countOf(adLog_.size());
    out.ushort(impressionCount);
    // Relies on the lock held since the start of appendData.
    for (std::size_t i = 0; i < impressionCount; ++i) adLog_[i]->appendDataHoldingLock(out);
}

// The upload matches these bytes against the records cut from the message. A session whose state
// changed after sending no longer matches and stays stored.
platform::Data FlurrySession::data() const {
    platform::Data out;
    appendData(out);
    return out;
}

// ---- The request message

std::string FlurrySession::phoneId() { return "IPHONE" + platform::Device::currentDevice()->uniqueIdentifier(); }

platform::Data FlurrySession::dataForSessionsRequestAds(const std::vector<std::shared_ptr<FlurrySession>>& sessions,
                                                        bool requestAds, std::vector<platform::Data>* sent) {
    std::lock_guard lock(sessionStoreLock());
    platform::Data out;
    // 256 bytes for the header, plus each session's bound. The reserve only avoids reallocation;
    // appends still grow past it if needed.
    std::size_t estimate = 256;
    for (const auto& session : sessions) estimate += session->encodedSizeBound();
    out.reserve(estimate);
    P::appendUshortToData(kMessageVersion, out);
    P::appendUshortToData(requestAds ? 1 : 0, out);
    auto imageCache = FlurryImageCache::instance();
    // Without an image cache, the header still carries a zero timestamp and an empty id list.
    P::appendLongToData(imageCache ? imageCache->cacheUpdateTimestamp() : 0, out);
    std::vector<std::int64_t> storedIds = imageCache ? imageCache->storedIds() : std::vector<std::int64_t>();
    P::appendUshortToData(countOf(storedIds.size()), out);
    for (std::int64_t id : storedIds) {
        P::appendByteToData(1, out);
        P::appendLongToData(id, out);
    }
    P::appendUshortToData(kHeaderKind, out);
    P::appendUshortToData(kHeaderVersion, out);
    P::appendTimestampToData(platform::Date::now(), out);
    auto current = currentSession();
    // With no current session, the key and version go out as empty strings rather than absent
    // ones.
    P::appendStringToData(current ? std::optional<std::string>(current->apiKey_) : std::optional<std::string>(""), out);
    P::appendStringToData(current ? current->appVersion_ : std::optional<std::string>(""), out);
    P::appendStringToData(std::string_view(phoneId()), out);
    // The first call for a key may write the initial-timestamp file here, under the same recursive
    // lock.
    P::appendTimestampToData(initialTimestamp(), out);
    P::appendTimestampToData(current ? current->startTime_ : std::nullopt, out);
    // One device property pair follows: its name, then its value.
    P::appendUshortToData(1, out);
    P::appendStringToData(std::string_view("device.model.1"), out);
    P::appendStringToData(std::string_view("iOS4Device"), out);

    // The records go after their count, which is filled in once they are written; a session
    // whose encoding fails is cut off again and left out.
    std::size_t countAt = out.size();
    P::appendUshortToData(0, out);
    std::uint16_t count = 0;
    for (const auto& session : sessions) {
        if (count == kMaxCount) break;
        std::size_t recordAt = out.size();
        try {
            session->appendData(out);
            // Each record written in full is copied out byte for byte, so the upload can later
            // remove the matching stored session.
            if (sent) sent->emplace_back(out.begin() + std::ptrdiff_t(recordAt), out.end());
            ++count;
        } catch (...) {
            // Cuts back to where the record began, so a half-written session leaves no bytes and
            // is not counted.
            out.resize(recordAt);
            FlurryUtil::handleException(std::current_exception());
        }
    }
    // Patches the placeholder big-endian: 300 sessions gives the bytes 0x01 and 0x2C.
    out[countAt] = std::uint8_t(count >> 8);
    out[countAt + 1] = std::uint8_t(count);
    return out;
}
