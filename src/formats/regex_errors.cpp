/*
 * Builds the user-info dictionary and the error value that describe an ICU regex failure.
 * rkl_userInfoDictionary records the pattern, the options, the ICU code and its name. When the
 * parse error carries a position, it also records the line, the offset and the pattern text around
 * the error, and it writes a failure reason in either case. rkl_makeError wraps that dictionary in
 * an error of RKLICURegexErrorDomain, with the ICU code as the error code and the given
 * description added.
 */
#include "src/formats/regex_errors.h"

#include <unicode/ustring.h>

#include "platform/foundation/format.h"
#include "platform/foundation/strings.h"

namespace {

// ICU's context arrays are NUL-terminated UTF-16 of at most U_PARSE_CONTEXT_LEN units.
std::string contextText(const UChar* context) {
    // The scan stops at the first NUL or after U_PARSE_CONTEXT_LEN units, whichever comes first,
    // so a context with no NUL is not read past its array.
    std::size_t n = 0;
    while (n < U_PARSE_CONTEXT_LEN && context[n] != 0) ++n;
    return platform::utf16ToUTF8(std::u16string_view(context, n));
}

}  // namespace

platform::Value rkl_userInfoDictionary(std::string_view regex, std::uint32_t options, const UParseError* parseError,
                                       UErrorCode status, RKLExtraUserInfo extras) {
    platform::Value info = platform::Value::dictionary();
    info.set(RKLICURegexRegexKey, std::string(regex));
    info.set(RKLICURegexRegexOptionsKey, static_cast<long long>(options));
    info.set(RKLICURegexErrorCodeKey, static_cast<long long>(status));
    const char* name = u_errorName(status);
    info.set(RKLICURegexErrorNameKey, name);
    if (parseError && parseError->line != -1) {
        std::string pre = contextText(parseError->preContext);
        std::string post = contextText(parseError->postContext);
        info.set(RKLICURegexLineKey, parseError->line);
        info.set(RKLICURegexOffsetKey, parseError->offset);
        info.set(RKLICURegexPreContextKey, pre);
        info.set(RKLICURegexPostContextKey, post);
        info.set(RKLLocalizedFailureReasonKey,
                 platform::format("The error %@ occurred at line %d, column %d: %@<<HERE>>%@", name, parseError->line,
                                  parseError->offset, pre, post));
    } else {
        info.set(RKLLocalizedFailureReasonKey, platform::format("The error %@ occurred.", name));
    }
    // The extras are written last, so any key they share with the entries above replaces that
    // entry.
    for (const auto& [key, value] : extras) info.set(key, value);
    return info;
}

platform::Error rkl_makeError(UErrorCode status, std::string_view regex, std::uint32_t options,
                              const UParseError* parseError, const char* description) {
    return platform::Error(RKLICURegexErrorDomain, status,
                           rkl_userInfoDictionary(regex, options, parseError, status,
                                                  {{platform::kLocalizedDescriptionKey, description}}));
}
