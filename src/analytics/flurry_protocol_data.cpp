/*
 * Implements the out-of-line parts of the big-endian Writer and the append helpers that take
 * optional arguments. Floats go out as the integer bits of the same width, and dates go out as
 * millisecond counts. A long string is first cut to 255 UTF-16 units and then written as counted
 * bytes. The optional helpers size their Writer with roomForString or roomForTinyData before
 * writing.
 */
#include "src/analytics/flurry_protocol_data.h"

#include <bit>

#include "platform/foundation/exception.h"
#include "platform/foundation/strings.h"
#include "src/analytics/flurry_conversions.h"

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

void FlurryProtocolData::Writer::float32(float value) { bigEndian(std::bit_cast<std::uint32_t>(value), 4); }

void FlurryProtocolData::Writer::float64(double value) { bigEndian(std::bit_cast<std::uint64_t>(value), 8); }

void FlurryProtocolData::Writer::timestamp(const std::optional<platform::Date>& date) {
    // Multiplying the seconds by 1000 saturates instead of wrapping, so 1.5 s becomes 1500. A
    // missing date writes 0.
    int64(date ? flurry::saturatingInt64(date->seconds * 1000) : 0);
}

void FlurryProtocolData::Writer::longString(std::string_view text) {
    std::string storage;
    std::string_view limited = limitStringLength(text, storage);
    countedBytes(limited.data(), limited.size());
}

void FlurryProtocolData::appendStringToData(const std::optional<std::string>& text, platform::Data& data) {
    Writer(data, roomForString(text ? text->size() : 0)).string(text);
}

void FlurryProtocolData::appendTinyDataToData(const std::optional<platform::Data>& bytes, platform::Data& data) {
    Writer(data, roomForTinyData(bytes ? bytes->size() : 0)).tinyData(bytes);
}

void FlurryProtocolData::Writer::overflow() { platform::assertFailure("an upload record outgrew the room made for it"); }

std::string_view FlurryProtocolData::limitStringLength(std::string_view text, std::string& storage) {
    // Every UTF-16 unit takes at least one UTF-8 byte: a short text needs no counting.
    if (text.size() <= kMaxStringUnits) return text;
    std::u16string units = platform::utf8ToUTF16(text);
    // Text that is long in bytes but short in units goes out unchanged. For example, 300 bytes of
    // two-byte characters is 150 units.
    if (units.size() <= kMaxStringUnits) return text;
    // Keeping all 255 units when unit 255 is a high surrogate would drop the low half of that
    // pair, so only 254 are kept.
    std::size_t keep = isHighSurrogate(units[kMaxStringUnits - 1]) ? kMaxStringUnits - 1 : kMaxStringUnits;
    // The returned view points into storage, so the caller must keep storage alive until the bytes
    // are written.
    storage = platform::utf16ToUTF8(std::u16string_view(units).substr(0, keep));
    return storage;
}

