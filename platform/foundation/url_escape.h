// Percent escaping of URL text, with the platform's legacy escape set.
//
// Adding escapes converts the text to bytes in the given encoding and writes "%XX" (upper-case
// hex) for: every control byte (0x00-0x1F, 0x7F), every byte above 0x7F, and the blank and
// " % < > \ ^ ` { | }. Every other printable ASCII character stays, reserved ones included
// (# [ ] ? & = / : ; + , $ @ ! ' ( ) * ~), so an already formed URL survives a pass unchanged
// except for its "%" signs. Callers that escape a single query value pass the reserved
// characters they want escaped as well in `alsoEscape` (ASCII characters only).
//
// Removing escapes decodes every run of "%XX" as bytes in the encoding; it fails on a "%" not
// followed by two hex digits and on bytes that are not text in that encoding. Everything else
// is kept as it is ("+" stays "+").
//
//   stringByAddingPercentEscapesUsingEncoding("a b/\u00e9?", StringEncoding::UTF8)  // "a%20b/%C3%A9?"
//   stringByReplacingPercentEscapesUsingEncoding("%C3%A9", StringEncoding::UTF8)  // "\u00e9"
//   stringByReplacingPercentEscapesUsingEncoding("100%", StringEncoding::UTF8)    // nullopt
//
// Thread-safe: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/string_encoding.h"

namespace platform {

// std::nullopt when the text cannot be converted to the encoding.
std::optional<std::string> stringByAddingPercentEscapesUsingEncoding(std::string_view text, StringEncoding encoding,
                                                                     std::string_view alsoEscape = {});

// std::nullopt on an invalid escape or bytes that are not text in the encoding.
std::optional<std::string> stringByReplacingPercentEscapesUsingEncoding(std::string_view text,
                                                                        StringEncoding encoding);

// The UTF-8 text escaped as one URL component (a query value or a path segment): every
// reserved character is escaped as well, so the text can neither end the component nor
// add another.
std::string escapedURLComponent(std::string_view text);

// The text as UTF-8 with every character outside RFC 3986's unreserved set (letters, digits
// and "-._~") escaped: what a query name or value needs so that no "&", "=", "+" or "#" in
// it ends it. Escapes already in the text are escaped again ("%" itself is escaped).
// std::nullopt when the text cannot be converted.
std::optional<std::string> escapedOutsideUnreservedSet(std::string_view text);

// Whether the legacy escape set escapes this byte.
bool isEscapedByDefault(unsigned char byte);

}  // namespace platform
