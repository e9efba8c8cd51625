// Text that a peer chose (a page's link, a bridge argument, a script's value) as a log line
// shows it: whole when short, else its first bytes and its full length, so one big page
// call cannot write megabytes of log.
//
//   MedialetsLogging::log("got MMJSBridge call: %@", platform::logExcerpt(url));
//   // a 1 MB url: "got MMJSBridge call: mmbridge:sendData?x=aaaa… (1048590 bytes)"
//
// The cut never splits a UTF-8 sequence. Thread-safe: no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kLogExcerptBytes = 300;

// `text` when it has at most `limit` bytes; else its first `limit` bytes (fewer, at a
// character boundary), "…" and " (<size> bytes)".
std::string logExcerpt(std::string_view text, std::size_t limit = kLogExcerptBytes);

}  // namespace platform
