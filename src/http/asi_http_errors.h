// The HTTP client's errors: the domain "ASIHTTPRequestErrorDomain", its codes, the five
// errors every request shares, and the builders of the others. Every error carries a
// localized description; most carry the system error behind it under the underlying-error
// key, as a dictionary ("domain", "code", the description and the user info) that
// underlyingError() reads back.
//
//   if (request->error().code == asi_error::kTimedOut) retryLater();
//
// Thread-safe.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/exception.h"

inline constexpr const char* kASIHTTPRequestErrorDomain = "ASIHTTPRequestErrorDomain";
inline constexpr const char* kLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";

namespace asi_error {
inline constexpr long kConnectionFailure = 1;
inline constexpr long kTimedOut = 2;
inline constexpr long kAuthentication = 3;
inline constexpr long kCancelled = 4;
inline constexpr long kUnableToCreateRequest = 5;
inline constexpr long kInternalErrorWhileBuildingRequest = 6;
inline constexpr long kInternalErrorWhileApplyingCredentials = 7;
inline constexpr long kFileManagement = 8;
inline constexpr long kTooMuchRedirection = 9;
inline constexpr long kUnhandledException = 10;
}  // namespace asi_error

// The shared errors (made once for the process).
const platform::Error& ASIRequestTimedOutError();
const platform::Error& ASIAuthenticationError();
const platform::Error& ASIRequestCancelledError();
const platform::Error& ASIUnableToCreateRequestError();
const platform::Error& ASITooMuchRedirectionError();

// An error of the domain with `description`, and `underlying` when it is set.
platform::Error asiError(long code, const std::string& description, const platform::Error* underlying = nullptr);
// Code 1 for a stream's failure; TLS failures say they may be a certificate problem.
platform::Error asiConnectionFailureError(const platform::Error& streamError);
// Code 10 for an exception raised while the request was being built.
platform::Error asiExceptionError(const platform::Exception& exception);

// Whether a stream error means the connection was lost (a kept-alive connection the
// server had dropped): POSIX 57 or 32, or -1005 of the CFNetwork domain.
bool isConnectionLostError(const platform::Error& streamError);

// The system error an error of this domain carries, when it carries one.
std::optional<platform::Error> underlyingError(const platform::Error& error);
