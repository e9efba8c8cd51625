/*
 * Sends each logged line to standard error and to every live LogCapture, and keeps the list of
 * captures that tests register. logLine first asks WorkAccount whether the current work may still
 * log, then writes under logMutex. LogCapture joins and leaves that list under the same mutex, so
 * logLine never reaches a capture that is being destroyed. captureCount follows the list's size so
 * that logIsWritten can answer without the lock, and each capture guards its own lines with a
 * second mutex.
 */
#include "platform/foundation/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/foundation/work_account.h"

namespace platform {

namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
std::vector<testing::LogCapture*>& captures() {
    static std::vector<testing::LogCapture*> c;
    return c;
}
std::atomic<bool> toStderr{true};
std::atomic<int> captureCount{0};  // captures alive: read without the mutex before formatting

}  // namespace

struct testing::LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

void logLine(const std::string& line) {
    // Checked before taking the lock, so a dropped line costs no locking.
    if (!WorkAccount::currentAllowsLogLine()) return;
    std::lock_guard lock(logMutex());
    if (toStderr) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    // add takes the capture's own mutex while logMutex is held, so the order is always logMutex
    // first and then the capture's mutex.
    for (auto* c : captures()) c->add(line);
}

void logFrom(const void* object, const char* file, int line, const std::string& message) {
    const char* base = std::strrchr(file, '/');
    // Keeps only the part after the last '/', so "src/feed/loader.cpp" logs as "loader.cpp"; a
    // name without '/' is used whole.
    logLine(format("<%p %@:(%d)> %@", object, base ? base + 1 : file, line, message));
}

void setLogToStderr(bool on) { toStderr = on; }

// Relaxed loads are enough here, because the answer only decides whether to format the line at
// all.
bool logIsWritten() { return toStderr.load(std::memory_order_relaxed) || captureCount.load(std::memory_order_relaxed) > 0; }

namespace testing {

LogCapture::LogCapture() : state_(new State) {
    std::lock_guard lock(logMutex());
    captures().push_back(this);
    ++captureCount;
}

LogCapture::~LogCapture() {
    {
        std::lock_guard lock(logMutex());
        auto& c = captures();
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
        --captureCount;
    }
    // state_ is deleted only after this capture has left the list, so a concurrent logLine cannot
    // add to freed state.
    delete state_;
}

void LogCapture::add(const std::string& line) {
    std::lock_guard lock(state_->mutex);
    state_->lines.push_back(line);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->lines.begin(), state_->lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

void LogCapture::clear() {
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

}  // namespace testing
}  // namespace platform
