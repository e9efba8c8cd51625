// Logging: the stand-in for the system log. Every line goes to standard error (unless
// silenced) and to the capture sink, which tests read to check what was logged.
//
// The application's own lines have the form "<%p %@:(%d)> %@": the object's address,
// the source file's name, the line number and the message. VNX_LOG writes them:
//
//   VNX_LOG("loaded %d entries", n);          // inside a member function (uses `this`)
//   VNX_LOG_FROM(nullptr, "no feed: %@", url); // anywhere else
//
// A line logged while a page's work runs counts against that page's lines
// (WorkAccount::allowsLogLine): past them it is dropped.
//
// When no line would be written (standard error silenced and no capture alive), VNX_LOG
// and log() neither format their line nor evaluate its arguments: debugging lines in loops
// over a feed's entries cost nothing in a quiet run.
//
// Thread-safe: lines from several threads never interleave.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/format.h"

namespace platform {

// Writes one line as it stands.
void logLine(const std::string& line);

// Whether a line logged now goes anywhere: to standard error or to a capture.
bool logIsWritten();

template <class... Args>
void log(std::string_view fmt, const Args&... args) {
    if (logIsWritten()) logLine(format(fmt, args...));
}

// "<%p %@:(%d)> %@" with the file's base name.
void logFrom(const void* object, const char* file, int line, const std::string& message);

// Whether lines also go to standard error (on by default; the host's --quiet and
// noisy tests turn it off).
void setLogToStderr(bool on);

namespace testing {

// Captures every logged line while it lives (captures nest: each sees every line).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;  // any line containing it
    void clear();

private:
    friend void platform::logLine(const std::string& line);
    void add(const std::string& line);
    struct State;
    State* state_;
};

}  // namespace testing
}  // namespace platform

#define VNX_LOG_FROM(object, ...)                                                                  \
    (::platform::logIsWritten() ? ::platform::logFrom((object), __FILE__, __LINE__, ::platform::format(__VA_ARGS__)) \
                                : void())
#define VNX_LOG(...) VNX_LOG_FROM(this, __VA_ARGS__)
