// What the header of a Millennial ad reply says, read as the ad view acts on it:
//
//   - with a positive "Content-Length": only the refresh header counts ("X-MM-Refresh",
//     any case, a period in seconds; 0 or less, or no number, is ignored);
//   - otherwise the reply needs an "X-Transition" header (the overlay transition name);
//     without one the request counts as failed, whatever body may follow.
//
// Pure function; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct MMReplyHeaderReading {
    bool failed = false;                    // send adRequestFailed:
    std::optional<int> refreshSeconds;      // restart the refresh timer with this period
    std::optional<std::string> transition;  // the new overlay transition name
};

MMReplyHeaderReading readMillennialReplyHeader(const std::vector<std::pair<std::string, std::string>>& fields);
