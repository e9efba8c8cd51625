/*
 * Converts Values to and from property-list bytes. Reading picks the form from the bytes:
 * "bplist00" means binary, an XML-looking start means XML, anything else goes to the old-style
 * reader. For binary and XML, the dates are first moved into a PlistDates table, the rewritten
 * bytes are size- and safety-checked, libplist parses them, and fromNode builds the Value with the
 * same table. Writing builds a libplist tree with date placeholders through toNode, serialises it,
 * then restores the real dates. Every failure sets an error in kPropertyListErrorDomain and
 * returns nullopt or false.
 */
#include "platform/foundation/property_list.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/foundation/binary_plist_writer.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/plist_bridge.h"

namespace platform {

namespace {

bool plistFailure(Error* error, long code, const std::string& description) {
    Error::set(error, Error::withDescription(kPropertyListErrorDomain, code, description));
    return false;
}

// XML starts (after blanks) with "<?", "<!" or "<plist"; old-style data starts with "<" and a hex digit.
bool looksLikeXML(const Data& data) {
    std::size_t i = 0;
    // Skips a UTF-8 byte order mark.
    if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\n' || data[i] == '\r')) ++i;
    // Needs "<" and one more byte: "<p" passes as the start of "<plist", while "<0a" is old-style
    // data and goes to the other reader.
    if (i + 1 >= data.size() || data[i] != '<') return false;
    std::uint8_t next = data[i + 1];
    return next == '?' || next == '!' || next == 'p';
}

}  // namespace

std::optional<Value> PropertyListSerialization::propertyListFromData(const Data& data, PropertyListFormat* format,
                                                                     Error* error) {
    const char* bytes = reinterpret_cast<const char*>(data.data());
    bool binary = data.size() >= 8 && std::memcmp(bytes, "bplist00", 8) == 0;
    if (binary || looksLikeXML(data)) {
        // libplist takes a 32-bit length, so larger input is refused before any date is copied.
        if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
            plistFailure(error, kPropertyListReadCorruptError, "Property list too large");
            return std::nullopt;
        }
        // The dates are read here, libplist gets the list with placeholders for them.
        plist_bridge::PlistDates dates;
        std::optional<std::vector<std::uint8_t>> binaryWithPlaceholders;
        std::optional<std::string> xmlWithPlaceholders;
        std::size_t size = data.size();
        if (binary) {
            binaryWithPlaceholders = dates.takeFromBinary(data.data(), size);
            // With no dates in the list, takeFromBinary gives nullopt and libplist reads the
            // caller's bytes as they are.
            if (binaryWithPlaceholders) bytes = reinterpret_cast<const char*>(binaryWithPlaceholders->data());
        } else {
            xmlWithPlaceholders = dates.takeFromXml(std::string_view(bytes, size));
            if (!xmlWithPlaceholders) {
                plistFailure(error, kPropertyListReadCorruptError, "XML property list with a date that cannot be read");
                return std::nullopt;
            }
            bytes = xmlWithPlaceholders->data();
            size = xmlWithPlaceholders->size();
        }
        // Checked again because the XML with placeholders can differ in length from the input.
        if (size > std::numeric_limits<std::uint32_t>::max() ||
            (binary ? !plist_bridge::binaryPlistIsSafe(reinterpret_cast<const std::uint8_t*>(bytes), size)
                    : !plist_bridge::xmlPlistIsSafe(bytes, size))) {
            plistFailure(error, kPropertyListReadCorruptError,
                 binary ? "Binary property list with a NUL character in a string or nested too deeply"
                        : "XML property list nested too deeply");
            return std::nullopt;
        }
        plist_t root = nullptr;
        if (binary) plist_from_bin(bytes, std::uint32_t(size), &root);
        else plist_from_xml(bytes, std::uint32_t(size), &root);
        plist_bridge::Node owner(root);
        Value v;
        // fromNode gets the same table, so it can turn each placeholder back into its date.
        if (!root || !plist_bridge::fromNode(root, v, true, dates)) {
            plistFailure(error, kPropertyListReadCorruptError,
                 binary ? "Malformed binary property list" : "Malformed XML property list");
            return std::nullopt;
        }
        if (format) *format = binary ? PropertyListFormat::Binary : PropertyListFormat::XML;
        // On success the caller's error is cleared, not left holding an older failure.
        Error::clear(error);
        return v;
    }
    // The old-style reader gets the original bytes and sets the error itself; the format is
    // reported only when it succeeds.
    auto v = readOldStylePropertyList(std::string_view(bytes, data.size()), error);
    if (v && format) *format = PropertyListFormat::OpenStep;
    return v;
}

std::optional<Data> PropertyListSerialization::dataFromPropertyList(const Value& plist, PropertyListFormat format,
                                                                    Error* error) {
    if (format == PropertyListFormat::OpenStep) {
        auto text = writeOldStylePropertyList(plist, error);
        if (!text) return std::nullopt;
        return dataFromString(*text);
    }
    std::string problem;
    plist_bridge::PlistDates dates;
    // toNode appends every date to this table; the same table must then fill the serialised bytes.
    plist_bridge::Node root(plist_bridge::toNode(plist, &problem, dates));
    if (!root) {
        plistFailure(error, kPropertyListWriteInvalidError, "Cannot write the property list: " + problem);
        return std::nullopt;
    }
    std::optional<Data> data;
    if (format == PropertyListFormat::Binary) {
        data = plist_bridge::binaryPlistBytesOrLibplist(root.get(), dates);
    } else {
        char* out = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(root.get(), &out, &length);
        if (out) {
            auto text = dates.fillXml(std::string_view(out, length));
            // The libplist buffer is freed whether or not the dates could be filled in.
            plist_to_xml_free(out);
            // A failed fill leaves data empty, which is reported below as a write error.
            if (text) data = dataFromString(*text);
        }
    }
    if (!data) {
        plistFailure(error, kPropertyListWriteInvalidError, "Cannot write the property list");
        return std::nullopt;
    }
    Error::clear(error);
    return data;
}

std::optional<Value> readPropertyListFile(const std::string& path, Error* error, PropertyListFormat* format) {
    auto data = readFile(path, error);
    if (!data) return std::nullopt;
    auto v = PropertyListSerialization::propertyListFromData(*data, format, error);
    // The path is added to the error only when reading failed and an error was asked for.
    if (!v && error) error->userInfo.set("NSFilePath", path);
    return v;
}

bool writePropertyListFile(const std::string& path, const Value& plist, PropertyListFormat format, Error* error,
                           unsigned mode) {
    auto data = PropertyListSerialization::dataFromPropertyList(plist, format, error);
    if (!data) return false;
    return writeFileAtomically(path, *data, error, mode);
}

}  // namespace platform
