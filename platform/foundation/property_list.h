// Property lists: Values to bytes and back in the three forms the platform knows: XML and
// binary (through libplist) and the old-style text form (old_style_plist.h). Reading
// detects the form from the bytes.
//
//   auto config = platform::readPropertyListFile(path, &error);          // any form
//   platform::writePropertyListFile(path, defaults, platform::PropertyListFormat::Binary, &error, 0600);
//
// A property list holds no nulls and no strings with NUL characters; writing one fails
// with kPropertyListWriteInvalidError; a binary list holding one is refused on reading.
// Malformed bytes fail with kPropertyListReadCorruptError, never a crash. Dates keep their
// full range: binary lists store the exact double of seconds since 2001, XML lists whole
// seconds from year 0 to 9999 (a fraction in the text is read). Files are written atomically.
//
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/old_style_plist.h"
#include "platform/foundation/value.h"

namespace platform {

enum class PropertyListFormat { OpenStep, XML, Binary };

class PropertyListSerialization {
public:
    static std::optional<Value> propertyListFromData(const Data& data, PropertyListFormat* format = nullptr,
                                                     Error* error = nullptr);
    static std::optional<Data> dataFromPropertyList(const Value& plist, PropertyListFormat format,
                                                    Error* error = nullptr);
};

std::optional<Value> readPropertyListFile(const std::string& path, Error* error = nullptr,
                                          PropertyListFormat* format = nullptr);
bool writePropertyListFile(const std::string& path, const Value& plist, PropertyListFormat format,
                           Error* error = nullptr, unsigned mode = 0644);

}  // namespace platform
