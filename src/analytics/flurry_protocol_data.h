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
// Every primitive grows the buffer once and writes its bytes in place: a record is encoded
// straight into the one buffer the caller holds, with no buffer of its own per field.
//
// Class operations only; thread-safe.
#pragma once

#include <cstdint>
#include <cstring>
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
    static void appendStringToData(std::string_view text, platform::Data& data) {
        // Every UTF-16 unit takes at least one UTF-8 byte: a short text needs no counting.
        if (text.size() <= kMaxStringUnits)
            appendCountedBytes(text.data(), text.size(), data);
        else
            appendLongStringToData(text, data);
    }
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
    static constexpr std::size_t kMaxStringUnits = 255;

    // Grows the buffer by `size` bytes and returns where they start.
    static std::uint8_t* grow(platform::Data& data, std::size_t size) {
        std::size_t at = data.size();
        data.resize(at + size);
        return data.data() + at;
    }
    static void writeBigEndian(std::uint64_t value, int width, std::uint8_t* to) {
        for (int i = width - 1; i >= 0; --i, value >>= 8) to[i] = std::uint8_t(value);
    }
    static void appendBigEndian(std::uint64_t value, int width, platform::Data& data) {
        writeBigEndian(value, width, grow(data, std::size_t(width)));
    }
    // A 16-bit length, then the bytes; `size` fits 16 bits.
    static void appendCountedBytes(const char* bytes, std::size_t size, platform::Data& data) {
        std::uint8_t* to = grow(data, 2 + size);
        writeBigEndian(size, 2, to);
        if (size) std::memcpy(to + 2, bytes, size);
    }
    static void appendLongStringToData(std::string_view text, platform::Data& data);
};
