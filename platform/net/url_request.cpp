/*
 * Implements URLRequest's constructor and its header-field edits. The edits keep headers_ as an
 * ordered list of name/value pairs, compared by headerNamesEqual.
 */
#include "platform/net/url_request.h"

namespace platform {

URLRequest::URLRequest(URL url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy), timeout_(timeoutInterval) {}

// Returns the value of the first field whose name matches. setAllHTTPHeaderFields accepts any
// list, so a later field with the same name is never read here.
std::optional<std::string> URLRequest::valueForHTTPHeaderField(std::string_view name) const {
    for (const auto& [n, v] : headers_)
        if (headerNamesEqual(n, name)) return v;
    return std::nullopt;
}

// Only the first matching field is replaced or erased. Returning right after the erase keeps the
// loop from advancing an iterator the erase invalidated. A nullopt for a name that is not present
// leaves the list unchanged.
void URLRequest::setValueForHTTPHeaderField(std::optional<std::string> value, std::string_view name) {
    for (auto it = headers_.begin(); it != headers_.end(); ++it) {
        if (!headerNamesEqual(it->first, name)) continue;
        if (value)
            it->second = *value;
        else
            headers_.erase(it);
        return;
    }
    if (value) headers_.emplace_back(std::string(name), std::move(*value));
}

// Joins with a bare comma: adding "b" to a field holding "a" gives "a,b". A new field keeps the
// caller's spelling of the name and goes to the end of the list.
void URLRequest::addValueForHTTPHeaderField(const std::string& value, std::string_view name) {
    for (auto& [n, v] : headers_) {
        if (headerNamesEqual(n, name)) {
            v += "," + value;
            return;
        }
    }
    headers_.emplace_back(std::string(name), value);
}

}  // namespace platform
