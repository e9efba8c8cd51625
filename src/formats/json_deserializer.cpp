/*
 * Makes a CJSONScanner over the data's bytes for each call and turns its result into an optional
 * value. Empty data is rejected before any scanning, with the deserializer's own error.
 */
#include "src/formats/json_deserializer.h"

#include "src/formats/json_scanner.h"

namespace {

bool isEmpty(const platform::Data& data, platform::Error* error) {
    if (!data.empty()) return false;
    // Code -1 in the deserializer's domain tells empty input apart from the scanner's own errors.
    platform::Error::set(error, platform::Error(kJSONDeserializerErrorDomain, -1));
    return true;
}

template <class Scan>
std::optional<platform::Value> readContainer(const platform::Data& data, platform::Error* error, Scan scan) {
    if (isEmpty(data, error)) return std::nullopt;
    // The scanner lives only for this call, within the lifetime of data.
    CJSONScanner scanner{std::span<const std::uint8_t>(data)};
    platform::Value value;
    // scan is a member-function pointer, so one helper serves both the dictionary and the array
    // entry points.
    if (!(scanner.*scan)(&value, error)) return std::nullopt;
    platform::Error::clear(error);
    return value;
}

}  // namespace

std::shared_ptr<CJSONDeserializer> CJSONDeserializer::deserializer() { return std::make_shared<CJSONDeserializer>(); }

std::optional<platform::Value> CJSONDeserializer::deserialize(const platform::Data& data, platform::Error* error) const {
    if (isEmpty(data, error)) return std::nullopt;
    CJSONScanner scanner{std::span<const std::uint8_t>(data)};
    std::optional<platform::Value> value;
    // When the scan succeeds with no value stored, the result is also nullopt, but with the error
    // cleared, unlike a failure.
    if (!scanner.scanJSONObject(&value, error)) return std::nullopt;
    platform::Error::clear(error);
    return value;
}

std::optional<platform::Value> CJSONDeserializer::deserializeAsDictionary(const platform::Data& data,
                                                                          platform::Error* error) const {
    return readContainer(data, error, &CJSONScanner::scanJSONDictionary);
}

std::optional<platform::Value> CJSONDeserializer::deserializeAsArray(const platform::Data& data,
                                                                     platform::Error* error) const {
    return readContainer(data, error, &CJSONScanner::scanJSONArray);
}
