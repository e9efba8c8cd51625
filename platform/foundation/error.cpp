/*
 * Builds and describes Error values: the user-info description when one is present, otherwise a
 * generic text naming the domain and the code.
 */
#include "platform/foundation/error.h"

#include "platform/foundation/format.h"

namespace platform {

Error::Error(std::string d, long c, Value info) : domain(std::move(d)), code(c), userInfo(std::move(info)) {}

Error Error::withDescription(std::string domain, long code, const std::string& description) {
    return Error(std::move(domain), code, Value::dictionary({{kLocalizedDescriptionKey, description}}));
}

std::string Error::localizedDescription() const {
    // Used only when the user info holds a string under the description key; any other value falls
    // through to the generic text.
    if (const platform::ValueString* s = userInfo[kLocalizedDescriptionKey].stringIf()) return *s;
    return format("The operation couldn't be completed. (%@ error %ld.)", domain, code);
}

std::string Error::description() const {
    std::string out = format("Error Domain=%@ Code=%ld \"%@\"", domain, code, localizedDescription());
    if (userInfo.count() > 0) out += " UserInfo=" + userInfo.description();
    return out;
}

}  // namespace platform
