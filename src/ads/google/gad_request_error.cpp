/*
 * Builds the library's request errors in kGADErrorDomain. errorWithCodeRequest copies the
 * request's entries, when it is a dictionary, into a fresh user-info dictionary, then sets the
 * localized description from localizedStringForErrorCode. A request entry under the description
 * key is therefore overwritten.
 */
#include "src/ads/google/gad_request_error.h"

platform::Error GADRequestError::errorWithCodeRequest(long code, const platform::Value& request) {
    platform::Value userInfo = platform::Value::dictionary();
    if (const auto* attributes = request.dictionaryIf())
        for (const auto& [key, value] : *attributes) userInfo.set(key, value);
    // For kGADRequestErrorNoMatchingAd (5) the description reads "Request Error: No matching ad".
    userInfo.set(platform::kLocalizedDescriptionKey, "Request Error: " + localizedStringForErrorCode(code));
    return platform::Error(kGADErrorDomain, code, userInfo);
}

std::string GADRequestError::localizedStringForErrorCode(long code) {
    switch (code) {
        case 1: return "One of kGADAdSenseClientID or kGADDoubleClickKeyname is required";
        case 2: return "Both kGADAdSenseCompanyName and kGADAdSenseAppName are required";
        case 3: return "An Application Apple ID is required";
        case 4: return "kGADDoubleClickSizeProfile value must be one of xl, l, m, s, or t";
        case 5: return "No matching ad";
        case 6: return "Ads requests while application is inactive are ignored";
        // Every code outside 1 to 6 lands here, kGADRequestErrorInvalidRequest (7) included.
        default: return "Invalid Google Ad request.";
    }
}
