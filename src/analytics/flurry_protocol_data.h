// FlurryProtocolData: the analytics upload's encoding primitives, each appending to a byte
// buffer, big-endian; and its measures of time: signed 64-bit milliseconds.
//
//   platform::Data body;
//   FlurryProtocolData::appendUshortToData(12, body);
//   FlurryProtocolData::appendStringToData("en_US", body);     // 00 05 'e' 'n' '_' 'U' 'S'
//   std::int64_t paused = FlurryProtocolData::timeIntervalFromTo(pauseTime, platform::Date::now());
//
// A string goes out as its UTF-8 byte count (16 bits) and bytes, cut first to 255 UTF-16
// units when it has 256 or more (254 when the 255th unit would split a surrogate pair);
// no string is a count of 0. Tiny data is a count byte (the length's low 8 bits) and that
// many bytes.
//
// Class operations only; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"

class FlurryProtocolData {
public:
    static void appendByteToData(std::uint8_t value, platform::Data& data) { data.push_back(value); }
    static void appendBooleanToData(bool value, platform::Data& data) { data.push_back(value ? 1 : 0); }
    static void appendUshortToData(std::uint16_t value, platform::Data& data) { appendBigEndian(value, 2, data); }
    static void appendIntToData(std::int32_t value, platform::Data& data) { appendBigEndian(std::uint32_t(value), 4, data); }
    static void appendLongToData(std::int64_t value, platform::Data& data) { appendBigEndian(std::uint64_t(value), 8, data); }
    static void appendFloatToData(float value, platform::Data& data);
    static void appendDoubleToData(double value, platform::Data& data);
    // Milliseconds since 1970, truncated toward zero; no date is 0.
    static void appendTimestampToData(const std::optional<platform::Date>& date, platform::Data& data);
    static void appendStringToData(std::string_view text, platform::Data& data);
    static void appendStringToData(const std::string& text, platform::Data& data) {
        appendStringToData(std::string_view(text), data);
    }
    static void appendStringToData(const char* text, platform::Data& data) { appendStringToData(std::string_view(text), data); }
    static void appendStringToData(const std::optional<std::string>& text, platform::Data& data) {
        if (text)
            appendStringToData(std::string_view(*text), data);
        else
            appendUshortToData(0, data);
    }
    static void appendTinyDataToData(const std::optional<platform::Data>& bytes, platform::Data& data);

    // The text unchanged below 256 UTF-16 units, else its first 255 (254 rather than split
    // a surrogate pair).
    static std::string_view limitStringLength(std::string_view text, std::string& storage);

    // (to - from) in milliseconds, truncated toward zero (saturating); 0 when either is absent.
    static std::int64_t timeIntervalFromTo(const std::optional<platform::Date>& from,
                                           const std::optional<platform::Date>& to);

private:
    static void appendBigEndian(std::uint64_t value, int width, platform::Data& data) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) data.push_back(std::uint8_t(value >> shift));
    }
};
