/*
 * Reads the reply's header fields into an MMReplyHeaderReading, matching names without regard to
 * case. The body check comes first, so a reply with a body never reports failure or a transition.
 */
#include "src/ads/millennial/mm_reply_header.h"

#include "platform/foundation/strings.h"
#include "platform/foundation/value.h"

namespace {

// The first match wins. The pointer refers into fields and stays valid only as long as fields
// does.
const std::string* headerValue(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view name) {
    for (const auto& [key, value] : fields)
        if (platform::equalsIgnoringCase(key, name)) return &value;
    return nullptr;
}

}  // namespace

MMReplyHeaderReading readMillennialReplyHeader(const std::vector<std::pair<std::string, std::string>>& fields) {
    MMReplyHeaderReading reading;
    const std::string* length = headerValue(fields, "Content-Length");
    // A length of "0", a negative length or a non-numeric length all take the transition path
    // below.
    if (length && platform::Value(*length).intValue() > 0) {
        // Every refresh header is read, so "X-MM-Refresh: 30" followed by "X-MM-Refresh: 60"
        // leaves 60.
        for (const auto& [key, value] : fields) {
            if (platform::equalsIgnoringCase(key, "X-MM-ManualRedirect")) continue;
            if (!platform::equalsIgnoringCase(key, "X-MM-Refresh")) continue;
            int seconds = platform::Value(value).intValue();
            if (seconds > 0) reading.refreshSeconds = seconds;
        }
        return reading;
    }
    if (const std::string* transition = headerValue(fields, "X-Transition"))
        reading.transition = *transition;
    else
        reading.failed = true;
    return reading;
}
