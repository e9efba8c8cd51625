// Errors of the regex string operations (regex_string.h): the error domain, the user-info
// keys, and the one routine that builds the user information for both error objects
// (compile errors, unexpected ICU warnings) and raised "RKLICURegexException"s.
//
// The user information lists, in this order and each only when it has a value: the
// pattern, the options, ICU's status and its name, the parse-error position and context
// when ICU gave one, a failure reason naming the error (and where it occurred), then the
// caller's own entries.
//
// Any thread: nothing here keeps state.
#pragma once

#include <unicode/parseerr.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

inline constexpr const char* RKLICURegexErrorDomain = "RKLICURegexErrorDomain";
inline constexpr const char* RKLICURegexException = "RKLICURegexException";

inline constexpr const char* RKLICURegexRegexKey = "RKLICURegexRegex";
inline constexpr const char* RKLICURegexRegexOptionsKey = "RKLICURegexRegexOptions";
inline constexpr const char* RKLICURegexErrorCodeKey = "RKLICURegexErrorCode";
inline constexpr const char* RKLICURegexErrorNameKey = "RKLICURegexErrorName";
inline constexpr const char* RKLICURegexLineKey = "RKLICURegexLine";
inline constexpr const char* RKLICURegexOffsetKey = "RKLICURegexOffset";
inline constexpr const char* RKLICURegexPreContextKey = "RKLICURegexPreContext";
inline constexpr const char* RKLICURegexPostContextKey = "RKLICURegexPostContext";
inline constexpr const char* RKLLocalizedFailureReasonKey = "NSLocalizedFailureReason";

// Descriptions of the two kinds of error object.
inline constexpr const char* RKLCompileErrorDescription = "There was an error compiling the regular expression.";
inline constexpr const char* RKLUnexpectedStatusDescription = "The ICU library returned an unexpected error code.";

using RKLExtraUserInfo = std::initializer_list<std::pair<const char*, platform::Value>>;

// `parseError` may be null (no parse-error record); a record whose line is -1 counts as none.
platform::Value rkl_userInfoDictionary(std::string_view regex, std::uint32_t options, const UParseError* parseError,
                                       UErrorCode status, RKLExtraUserInfo extras = {});

// An error of RKLICURegexErrorDomain with the ICU status as code and `description` as the
// localized description, after the entries above.
platform::Error rkl_makeError(UErrorCode status, std::string_view regex, std::uint32_t options,
                              const UParseError* parseError, const char* description);
