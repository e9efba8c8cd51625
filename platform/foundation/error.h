// Error objects: a domain, a code, a description and a user-info dictionary — what a
// failing operation hands back through its `Error*` out-argument (cleared on success).
#pragma once

#include <string>

#include "platform/foundation/value.h"

namespace platform {

inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
// Errors whose code is an errno value.
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

struct Error {
    std::string domain;
    long code = 0;
    Value userInfo;  // a dictionary, or null

    Error() = default;
    Error(std::string domain, long code, Value userInfo = {});
    // Shorthand: the user info holds only the localized description.
    static Error withDescription(std::string domain, long code, const std::string& description);

    // The user info's "NSLocalizedDescription", or the platform's generic text.
    std::string localizedDescription() const;
    // "Error Domain=<domain> Code=<code> \"<description>\" UserInfo=<info>"
    std::string description() const;

    bool operator==(const Error& o) const { return domain == o.domain && code == o.code && userInfo == o.userInfo; }

    // Out-argument helpers: both tolerate a null pointer.
    static void set(Error* out, Error e) { if (out) *out = std::move(e); }
    static void clear(Error* out) { if (out) *out = Error{}; }
    bool isSet() const { return !domain.empty(); }
};

}  // namespace platform
