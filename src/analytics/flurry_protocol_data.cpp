#include "src/analytics/flurry_protocol_data.h"

#include <bit>

#include "platform/foundation/strings.h"
#include "src/analytics/flurry_conversions.h"

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

void FlurryProtocolData::appendFloatToData(float value, platform::Data& data) {
    appendBigEndian(std::bit_cast<std::uint32_t>(value), 4, data);
}

void FlurryProtocolData::appendDoubleToData(double value, platform::Data& data) {
    appendBigEndian(std::bit_cast<std::uint64_t>(value), 8, data);
}

void FlurryProtocolData::appendTimestampToData(const std::optional<platform::Date>& date, platform::Data& data) {
    appendLongToData(date ? flurry::saturatingInt64(date->seconds * 1000) : 0, data);
}

std::string_view FlurryProtocolData::limitStringLength(std::string_view text, std::string& storage) {
    // Every UTF-16 unit takes at least one UTF-8 byte: a short text needs no counting.
    if (text.size() <= kMaxStringUnits) return text;
    std::u16string units = platform::utf8ToUTF16(text);
    if (units.size() <= kMaxStringUnits) return text;
    std::size_t keep = isHighSurrogate(units[kMaxStringUnits - 1]) ? kMaxStringUnits - 1 : kMaxStringUnits;
    storage = platform::utf16ToUTF8(std::u16string_view(units).substr(0, keep));
    return storage;
}

void FlurryProtocolData::appendLongStringToData(std::string_view text, platform::Data& data) {
    std::string storage;
    std::string_view limited = limitStringLength(text, storage);
    appendCountedBytes(limited.data(), limited.size(), data);  // 255 units: at most 765 bytes
}

void FlurryProtocolData::appendTinyDataToData(const std::optional<platform::Data>& bytes, platform::Data& data) {
    std::size_t length = bytes ? bytes->size() & 0xFF : 0;
    std::uint8_t* to = grow(data, 1 + length);
    to[0] = std::uint8_t(length);
    if (length) std::memcpy(to + 1, bytes->data(), length);
}

std::int64_t FlurryProtocolData::timeIntervalFromTo(const std::optional<platform::Date>& from,
                                                    const std::optional<platform::Date>& to) {
    if (!from || !to) return 0;
    return flurry::saturatingInt64(flurry::millisecondsBetween(*from, *to));
}
