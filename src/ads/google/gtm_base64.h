// GTMBase64: Base64 of RFC 4648 in the two alphabets the Google ad library speaks. The
// standard alphabet ("+", "/") always pads with "=" and its decoders require the padding;
// the web-safe alphabet ("-", "_") pads on request and its decoders take text with or
// without padding. A decode that fails (a character outside the alphabet, a length that
// cannot be Base64, padding where it cannot stand) answers nullopt.
//
//   GTMBase64::stringByWebSafeEncodingData(digest, false)   // 16 bytes -> 22 characters
//
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"

class GTMBase64 {
public:
    static platform::Data encodeData(const platform::Data& data);
    static platform::Data encodeBytesLength(const void* bytes, std::size_t length);
    static std::string stringByEncodingData(const platform::Data& data);
    static std::string stringByEncodingBytesLength(const void* bytes, std::size_t length);
    static std::optional<platform::Data> decodeData(const platform::Data& data);
    static std::optional<platform::Data> decodeBytesLength(const void* bytes, std::size_t length);
    static std::optional<platform::Data> decodeString(std::string_view text);

    static platform::Data webSafeEncodeDataPadded(const platform::Data& data, bool padded);
    static platform::Data webSafeEncodeBytesLengthPadded(const void* bytes, std::size_t length, bool padded);
    static std::string stringByWebSafeEncodingDataPadded(const platform::Data& data, bool padded);
    static std::string stringByWebSafeEncodingBytesLengthPadded(const void* bytes, std::size_t length, bool padded);
    static std::optional<platform::Data> webSafeDecodeData(const platform::Data& data);
    static std::optional<platform::Data> webSafeDecodeBytesLength(const void* bytes, std::size_t length);
    static std::optional<platform::Data> webSafeDecodeString(std::string_view text);
};
