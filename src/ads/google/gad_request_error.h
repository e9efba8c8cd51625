// GADRequestError: the errors of the Google ad library, in the domain "com.google.ads".
// The user info is a copy of the request attributes (when given) plus the description
// "Request Error: " and the text of the code.
//
//   delegate->loadFailedWithError(controller, GADRequestError::errorWithCodeRequest(kGADRequestErrorNoFill, attributes));
//
// Thread-safe: no state.
#pragma once

#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

inline constexpr const char* kGADErrorDomain = "com.google.ads";

enum GADRequestErrorCode : long {
    kGADRequestErrorMissingClientOrKey = 1,
    kGADRequestErrorMissingCompanyOrAppName = 2,
    kGADRequestErrorMissingApplicationID = 3,
    kGADRequestErrorBadSizeProfile = 4,
    kGADRequestErrorNoMatchingAd = 5,
    kGADRequestErrorApplicationInactive = 6,
    kGADRequestErrorInvalidRequest = 7,
};

class GADRequestError {
public:
    static platform::Error errorWithCodeRequest(long code, const platform::Value& request = {});
    static std::string localizedStringForErrorCode(long code);
};
