// FlurryProtocolData: the analytics upload's encoding primitives, big-endian; and its
// measures of time: signed 64-bit milliseconds.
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
// A record is written with a Writer: it makes room at the end of the buffer once (the
// record's upper bound, from roomForString, roomForTinyData and the fixed widths), writes
// every field in place, and cuts the buffer back to what it wrote when it goes away:
//
//   FlurryProtocolData::Writer out(body, 8 + FlurryProtocolData::roomForString(hook.size()));
//   out.int64(interval);
//   out.string(hook);
//
// Room too small is a programming error (platform::assertFailure), never a write past it.
//
// Class operations only; thread-safe. A Writer belongs to one thread, and nothing else may
// touch its buffer while it lives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "src/analytics/flurry_conversions.h"

class FlurryProtocolData {
public:
    // The most a string of `bytes` bytes takes: its count and its bytes, or, once it may be
    // cut, up to 765 bytes for its first 255 UTF-16 units (bytes that are not UTF-8 come back
    // as three-byte replacement characters).
    static constexpr std::size_t roomForString(std::size_t bytes) {
        return 2 + (bytes <= kMaxStringUnits ? bytes : std::max(bytes, 3 * kMaxStringUnits));
    }
    // What tiny data of `bytes` bytes takes: its count byte and the bytes the count keeps.
    static constexpr std::size_t roomForTinyData(std::size_t bytes) { return 1 + (bytes & 0xFF); }

    class Writer {
    public:
        Writer(platform::Data& data, std::size_t room) : data_(data) {
            std::size_t start = data.size();
            data.resize(start + room);
            at_ = data.data() + start;
            end_ = data.data() + data.size();
        }
        ~Writer() { data_.resize(std::size_t(at_ - data_.data())); }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        void byte(std::uint8_t value) { *take(1) = value; }
        void boolean(bool value) { byte(value ? 1 : 0); }
        void ushort(std::uint16_t value) { bigEndian(value, 2); }
        void int32(std::int32_t value) { bigEndian(std::uint32_t(value), 4); }
        void int64(std::int64_t value) { bigEndian(std::uint64_t(value), 8); }
        void float32(float value);
        void float64(double value);
        // Milliseconds since 1970, truncated toward zero; no date is 0.
        void timestamp(const std::optional<platform::Date>& date);
        void string(std::string_view text) {
            // Every UTF-16 unit takes at least one UTF-8 byte: a short text needs no counting.
            if (text.size() <= kMaxStringUnits)
                countedBytes(text.data(), text.size());
            else
                longString(text);
        }
        void string(const std::optional<std::string>& text) {
            if (text)
                string(std::string_view(*text));
            else
                ushort(0);
        }
        void tinyData(const std::optional<platform::Data>& bytes) {
            std::size_t length = bytes ? bytes->size() & 0xFF : 0;
            std::uint8_t* to = take(1 + length);
            to[0] = std::uint8_t(length);
            if (length) std::memcpy(to + 1, bytes->data(), length);
        }

        // Bytes already in the format (a record written earlier), as they stand.
        void bytes(const platform::Data& encoded) {
            if (!encoded.empty()) std::memcpy(take(encoded.size()), encoded.data(), encoded.size());
        }

    private:
        std::uint8_t* take(std::size_t size) {
            if (std::size_t(end_ - at_) < size) overflow();
            std::uint8_t* to = at_;
            at_ += size;
            return to;
        }
        void bigEndian(std::uint64_t value, int width) {
            std::uint8_t* to = take(std::size_t(width));
            for (int i = width - 1; i >= 0; --i, value >>= 8) to[i] = std::uint8_t(value);
        }
        void countedBytes(const char* bytes, std::size_t size) {
            std::uint8_t* to = take(2 + size);
            to[0] = std::uint8_t(size >> 8);
            to[1] = std::uint8_t(size);
            if (size) std::memcpy(to + 2, bytes, size);
        }
        void longString(std::string_view text);
        [[noreturn]] static void overflow();

        platform::Data& data_;
        std::uint8_t* at_;
        std::uint8_t* end_;
    };

    static void appendByteToData(std::uint8_t value, platform::Data& data) { Writer(data, 1).byte(value); }
    static void appendBooleanToData(bool value, platform::Data& data) { Writer(data, 1).boolean(value); }
    static void appendUshortToData(std::uint16_t value, platform::Data& data) { Writer(data, 2).ushort(value); }
    static void appendIntToData(std::int32_t value, platform::Data& data) { Writer(data, 4).int32(value); }
    static void appendLongToData(std::int64_t value, platform::Data& data) { Writer(data, 8).int64(value); }
    static void appendFloatToData(float value, platform::Data& data) { Writer(data, 4).float32(value); }
    static void appendDoubleToData(double value, platform::Data& data) { Writer(data, 8).float64(value); }
    static void appendTimestampToData(const std::optional<platform::Date>& date, platform::Data& data) {
        Writer(data, 8).timestamp(date);
    }
    static void appendStringToData(std::string_view text, platform::Data& data) {
        Writer(data, roomForString(text.size())).string(text);
    }
    static void appendStringToData(const std::string& text, platform::Data& data) {
        appendStringToData(std::string_view(text), data);
    }
    static void appendStringToData(const char* text, platform::Data& data) { appendStringToData(std::string_view(text), data); }
    static void appendStringToData(const std::optional<std::string>& text, platform::Data& data);
    static void appendTinyDataToData(const std::optional<platform::Data>& bytes, platform::Data& data);

    // The text unchanged below 256 UTF-16 units, else its first 255 (254 rather than split
    // a surrogate pair).
    static std::string_view limitStringLength(std::string_view text, std::string& storage);

    // (to - from) in milliseconds, truncated toward zero (saturating); 0 when either is absent.
    static std::int64_t timeIntervalFromTo(const std::optional<platform::Date>& from,
                                           const std::optional<platform::Date>& to) {
        return from && to ? flurry::saturatingInt64(flurry::millisecondsBetween(*from, *to)) : 0;
    }

private:
    static constexpr std::size_t kMaxStringUnits = 255;
};
