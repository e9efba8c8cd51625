/*
 * Builds the HTTP client's errors in its own domain, each with a localized description. errorValue
 * flattens a wrapped system error into a dictionary stored under the underlying-error key, and
 * underlyingError later turns that dictionary back into an Error. The five shared errors are
 * function-local statics: they are built on first call and returned by reference after that. The
 * other builders make a fresh Error on each call.
 */
#include "src/http/asi_http_errors.h"

#include "platform/foundation/format.h"
#include "platform/net/stream_errors.h"

using platform::Error;
using platform::Value;

namespace {

// Produces the dictionary layout that underlyingError reads back. Domain, code and localized
// description are always present; user info is added only when it is not null.
Value errorValue(const Error& e) {
    Value v = Value::dictionary({{"domain", e.domain}, {"code", e.code}, {platform::kLocalizedDescriptionKey, e.localizedDescription()}});
    if (!e.userInfo.isNull()) v.set("userInfo", e.userInfo);
    return v;
}

}  // namespace

const Error& ASIRequestTimedOutError() {
    // C++ initializes a local static once, even when first calls arrive concurrently, so every
    // caller receives a reference to the same object.
    static const Error e = asiError(asi_error::kTimedOut, "The request timed out");
    return e;
}

const Error& ASIAuthenticationError() {
    static const Error e = asiError(asi_error::kAuthentication, "Authentication needed");
    return e;
}

const Error& ASIRequestCancelledError() {
    static const Error e = asiError(asi_error::kCancelled, "The request was cancelled");
    return e;
}

const Error& ASIUnableToCreateRequestError() {
    static const Error e = asiError(asi_error::kUnableToCreateRequest, "Unable to create request (bad url?)");
    return e;
}

const Error& ASITooMuchRedirectionError() {
    static const Error e = asiError(asi_error::kTooMuchRedirection, "The request failed because it redirected too many times");
    return e;
}

Error asiError(long code, const std::string& description, const Error* underlying) {
    Value info = Value::dictionary({{platform::kLocalizedDescriptionKey, description}});
    // A null pointer or an unset error adds nothing, leaving the description as the only user-info
    // entry.
    if (underlying && underlying->isSet()) info.set(platform::kUnderlyingErrorKey, errorValue(*underlying));
    return Error(kASIHTTPRequestErrorDomain, code, info);
}

Error asiConnectionFailureError(const Error& streamError) {
    std::string description = "A connection failure occurred";
    // Only OSStatus-domain codes from -9818 to -9800 inclusive get the SSL wording. For example,
    // -9810 yields "A connection failure occurred: SSL problem (...)", while -9799 or any POSIX
    // error keeps the plain text.
    if (streamError.domain == platform::kOSStatusErrorDomain && streamError.code >= -9818 && streamError.code <= -9800)
        description = platform::format("%@: SSL problem (possibly a bad/expired/self-signed certificate)", description);
    return asiError(asi_error::kConnectionFailure, description, &streamError);
}

Error asiExceptionError(const platform::Exception& exception) {
    // The exception's user info travels in an inner error of the same domain and code, nested as
    // the underlying error. The outer error's description is the exception's name, and its failure
    // reason is the exception's reason.
    Error inner(kASIHTTPRequestErrorDomain, asi_error::kUnhandledException, exception.userInfo());
    Value info = Value::dictionary({{platform::kLocalizedDescriptionKey, exception.name()},
                                    {kLocalizedFailureReasonErrorKey, exception.reason()}});
    info.set(platform::kUnderlyingErrorKey, errorValue(inner));
    return Error(kASIHTTPRequestErrorDomain, asi_error::kUnhandledException, info);
}

bool isConnectionLostError(const Error& e) {
    // A POSIX error counts as lost only for not-connected or broken-pipe; any other domain must be
    // CFNetwork's connection-lost code.
    if (e.domain == platform::kPOSIXErrorDomain)
        return e.code == platform::posix_error::kNotConnected || e.code == platform::posix_error::kBrokenPipe;
    return e.domain == platform::kCFNetworkErrorDomain && e.code == platform::cfnetwork_error::kNetworkConnectionLost;
}

std::optional<Error> underlyingError(const Error& error) {
    const Value& v = error.userInfo[platform::kUnderlyingErrorKey];
    const platform::ValueString* domain = v["domain"].stringIf();
    // A missing or non-string domain means no underlying error was stored, so the result is
    // nullopt.
    if (!domain) return std::nullopt;
    Error e(*domain, long(v["code"].longLongValue()), v["userInfo"]);
    // errorValue leaves out null user info. In that case the stored description is rebuilt as the
    // only user-info entry, so the returned error still has its text.
    if (e.userInfo.isNull()) {
        e.userInfo = Value::dictionary({{platform::kLocalizedDescriptionKey, v[platform::kLocalizedDescriptionKey]}});
    }
    return e;
}
