// The old-style (OpenStep) text form of property lists, read and written by hand:
//
//   {
//       title = "Top stories";
//       tabs = (news, sport);
//       icon = <89504e47>;
//   }
//
// Strings are bare when they consist only of letters, digits and "_$+/:.-", quoted
// otherwise, with the escapes \" \\ \a \b \f \n \r \t \v, \ooo (octal) and \Uxxxx (UTF-16
// hexadecimal); comments (// and /* */) are skipped. The form has only strings, data,
// arrays and dictionaries: the writer writes numbers, booleans and dates as their
// description strings, so they read back as strings. The writer quotes whatever needs it,
// so every string reads back as it was written.
//
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace platform {

inline constexpr const char* kPropertyListErrorDomain = "PropertyListErrorDomain";
enum PropertyListErrorCode : long {
    kPropertyListReadCorruptError = 1,   // the bytes are not a property list (the description says where)
    kPropertyListWriteInvalidError = 2,  // the value holds something the form cannot carry (null)
};

// Nullopt with an error naming the line for malformed text; nesting deeper than 512 is malformed.
std::optional<Value> readOldStylePropertyList(std::string_view text, Error* error = nullptr);

// Indented text, four blanks a level; nullopt with an error for a value holding a null.
std::optional<std::string> writeOldStylePropertyList(const Value& value, Error* error = nullptr);

}  // namespace platform
