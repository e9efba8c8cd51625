// The analytics upload's records: the request message with its device and image-cache
// header, and the session, event and impression records inside it. Big-endian, through
// FlurryProtocolData's primitives, all written straight into the one buffer of the message
// (a session's record is never built apart and copied in).
#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/device/device.h"
#include "src/analytics/ads/flurry_image_cache.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_event.h"
#include "src/analytics/flurry_protocol_data.h"
#include "src/analytics/flurry_session.h"
#include "src/analytics/flurry_util.h"

namespace {

using P = FlurryProtocolData;

constexpr std::uint16_t kMessageVersion = 12;
constexpr std::uint16_t kHeaderKind = 2;
constexpr std::uint16_t kHeaderVersion = 38;
constexpr std::size_t kMaxCount = std::numeric_limits<std::uint16_t>::max();

// Room for a string: its count and at most 255 UTF-16 units of three UTF-8 bytes.
std::size_t roomForString(std::size_t bytes) { return 2 + std::min(bytes, std::size_t(765)); }
// Room for a value that is not a string, written as its description.
constexpr std::size_t kRoomForDescription = 34;

// A count as its 16 bits carry it: lists longer than that (only from a tampered device
// file, since recording stops far below) send their first 65,535 entries.
std::uint16_t countOf(std::size_t size) { return std::uint16_t(std::min(size, kMaxCount)); }

}  // namespace

// ---- Records

void FlurryEvent::appendDataRelativeToSessionStart(const std::optional<platform::Date>& sessionStart,
                                                   platform::Data& out) const {
    P::appendStringToData(std::string_view(name_), out);
    const platform::Dictionary* parameters = parameters_.dictionaryIf();
    std::uint16_t count = parameters ? countOf(parameters->size()) : 0;
    P::appendUshortToData(count, out);
    if (parameters) {
        std::size_t written = 0;
        for (const auto& [key, value] : *parameters) {
            if (written++ == count) break;
            P::appendStringToData(std::string_view(key), out);
            P::appendStringToData(value.isString() ? std::string_view(value.asString()) : std::string_view(value.description()), out);
        }
    }
    P::appendLongToData(startOffsetFromSessionStart(sessionStart), out);
    P::appendLongToData(duration(), out);
}

platform::Data FlurryEvent::dataRelativeToSessionStart(const std::optional<platform::Date>& sessionStart) const {
    platform::Data out;
    appendDataRelativeToSessionStart(sessionStart, out);
    return out;
}

void FlurryAdImpression::appendData(platform::Data& out) const {
    std::lock_guard lock(FlurrySession::sessionStoreLock());
    appendDataHoldingLock(out);
}

void FlurryAdImpression::appendDataHoldingLock(platform::Data& out) const {
    P::appendLongToData(timeIntervalSinceSessionStart_, out);
    P::appendStringToData(std::string_view(hook_), out);
    P::appendLongToData(adId_.longLongValue(), out);
    P::appendLongToData(canvasId_.longLongValue(), out);
    P::appendTinyDataToData(adCookie_, out);
    P::appendByteToData(std::uint8_t(adResult_.longLongValue()), out);
}

platform::Data FlurryAdImpression::data() const {
    platform::Data out;
    appendData(out);
    return out;
}

void FlurrySession::appendData(platform::Data& out) const {
    std::lock_guard lock(sessionStoreLock());
    P::appendStringToData(appVersion_, out);
    P::appendTimestampToData(startTime_, out);
    P::appendLongToData(sessionLength(), out);
    P::appendLongToData(totalPauseIntervalMillis_, out);
    P::appendStringToData(std::string_view(locale_), out);
    P::appendStringToData(std::string_view(timeZone_), out);
    P::appendBooleanToData(internetAvailable_, out);
    P::appendStringToData(userID_, out);  // none is the empty string
    P::appendBooleanToData(true, out);
    P::appendDoubleToData(latitude_, out);
    P::appendDoubleToData(longitude_, out);
    P::appendFloatToData(accuracy_, out);
    P::appendIntToData(pageViewCount_, out);
    P::appendByteToData(0, out);
    P::appendByteToData(0, out);
    P::appendByteToData(std::uint8_t(gender_), out);
    P::appendBooleanToData(age_.has_value(), out);
    if (age_) P::appendTimestampToData(age_, out);

    const platform::Dictionary* counts = eventCounts_.dictionaryIf();
    std::uint16_t countsCount = counts ? countOf(counts->size()) : 0;
    P::appendUshortToData(countsCount, out);
    if (counts) {
        std::size_t written = 0;
        for (const auto& [name, count] : *counts) {
            if (written++ == countsCount) break;
            P::appendStringToData(std::string_view(name), out);
            P::appendIntToData(count.intValue(), out);
        }
    }

    std::uint16_t eventCount = countOf(eventLog_.size());
    P::appendUshortToData(eventCount, out);
    for (std::size_t i = 0; i < eventCount; ++i) eventLog_[i]->appendDataRelativeToSessionStart(startTime_, out);
    P::appendBooleanToData(eventLogComplete_, out);
    P::appendIntToData(totalErrorCount_, out);

    std::uint16_t errorCount = countOf(errors_.size());
    P::appendUshortToData(errorCount, out);
    for (std::size_t i = 0; i < errorCount; ++i) {
        const FlurryErrorRecord& error = errors_[i];
        P::appendTimestampToData(error.date, out);
        P::appendStringToData(std::string_view(error.errorId), out);
        P::appendStringToData(std::string_view(error.message), out);
        P::appendStringToData(std::string_view(error.text), out);
    }

    std::uint16_t impressionCount = countOf(adLog_.size());
    P::appendUshortToData(impressionCount, out);
    for (std::size_t i = 0; i < impressionCount; ++i) adLog_[i]->appendDataHoldingLock(out);
}

std::size_t FlurrySession::encodedSizeEstimate() const {
    std::lock_guard lock(sessionStoreLock());
    std::size_t size = roomForString(appVersion_ ? appVersion_->size() : 0) + 24 + roomForString(locale_.size()) +
                       roomForString(timeZone_.size()) + 1 + roomForString(userID_ ? userID_->size() : 0) + 1 + 24 + 4 + 9 + 8;
    size += 2;
    if (const platform::Dictionary* counts = eventCounts_.dictionaryIf())
        for (const auto& entry : *counts) size += roomForString(entry.first.size()) + 4;
    size += 2;
    for (const auto& event : eventLog_) {
        size += roomForString(event->name().size()) + 2 + 16;
        if (const platform::Dictionary* parameters = event->parameters().dictionaryIf())
            for (const auto& [key, value] : *parameters)
                size += roomForString(key.size()) +
                        (value.isString() ? roomForString(value.asString().size()) : 2 + kRoomForDescription);
    }
    size += 1 + 4 + 2;
    for (const FlurryErrorRecord& error : errors_)
        size += 8 + roomForString(error.errorId.size()) + roomForString(error.message.size()) + roomForString(error.text.size());
    size += 2;
    for (const auto& impression : adLog_) size += 8 + roomForString(impression->hook().size()) + 16 + 1 + 255 + 1;
    return size;
}

platform::Data FlurrySession::data() const {
    // One allocation of the buffer in the common case: the record is written straight into it.
    platform::Data out;
    out.reserve(encodedSizeEstimate());
    appendData(out);
    return out;
}

// ---- The request message

std::string FlurrySession::phoneId() { return "IPHONE" + platform::Device::currentDevice()->uniqueIdentifier(); }

platform::Data FlurrySession::dataForSessionsRequestAds(const std::vector<std::shared_ptr<FlurrySession>>& sessions,
                                                        bool requestAds, std::vector<platform::Data>* sent) {
    std::lock_guard lock(sessionStoreLock());
    platform::Data out;
    std::size_t estimate = 256;
    for (const auto& session : sessions) estimate += session->encodedSizeEstimate();
    out.reserve(estimate);
    P::appendUshortToData(kMessageVersion, out);
    P::appendUshortToData(requestAds ? 1 : 0, out);
    auto imageCache = FlurryImageCache::instance();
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
    P::appendStringToData(current ? std::optional<std::string>(current->apiKey_) : std::optional<std::string>(""), out);
    P::appendStringToData(current ? current->appVersion_ : std::optional<std::string>(""), out);
    P::appendStringToData(std::string_view(phoneId()), out);
    P::appendTimestampToData(initialTimestamp(), out);
    P::appendTimestampToData(current ? current->startTime_ : std::nullopt, out);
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
            if (sent) sent->emplace_back(out.begin() + std::ptrdiff_t(recordAt), out.end());
            ++count;
        } catch (...) {
            out.resize(recordAt);
            FlurryUtil::handleException(std::current_exception());
        }
    }
    out[countAt] = std::uint8_t(count >> 8);
    out[countAt + 1] = std::uint8_t(count);
    return out;
}
