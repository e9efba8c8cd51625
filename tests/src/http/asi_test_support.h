// Shared pieces of the HTTP client's tests: a delegate that records what reaches it (and
// on which thread), and drivers that wait for a request without depending on timing.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "src/http/asi_http_request.h"
#include "tests/support/temp_home.h"

namespace asitest {

class RecordingDelegate : public ASIHTTPRequestDelegate {
public:
    void requestStarted(const std::shared_ptr<ASIHTTPRequest>& r) override { note("started", r); }
    void requestReceivedResponseHeaders(const std::shared_ptr<ASIHTTPRequest>& r) override { note("headers", r); }
    void requestFinished(const std::shared_ptr<ASIHTTPRequest>& r) override { note("finished", r); }
    void requestFailed(const std::shared_ptr<ASIHTTPRequest>& r) override {
        error = r->error();
        note("failed", r);
    }
    void requestDidReceiveData(const std::shared_ptr<ASIHTTPRequest>& r, const platform::Data& data) override {
        received.append(data.begin(), data.end());
        note("data", r);
    }
    bool implementsRequestDidReceiveData() const override { return wantsData; }

    bool done() const { return finished() || failed(); }
    bool finished() const { return count("finished") > 0; }
    bool failed() const { return count("failed") > 0; }
    std::size_t count(const std::string& event) const {
        std::size_t n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }
    // The events with repeated "data" entries folded into one.
    std::vector<std::string> sequence() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (out.empty() || e != "data" || out.back() != "data") out.push_back(e);
        return out;
    }

    std::vector<std::string> events;
    std::vector<std::shared_ptr<ASIHTTPRequest>> requests;  // the argument of each event
    std::string received;
    platform::Error error;
    bool wantsData = false;
    bool allOnMainThread = true;

private:
    void note(const char* event, const std::shared_ptr<ASIHTTPRequest>& r) {
        if (!platform::RunLoop::isMainThread()) allOnMainThread = false;
        events.push_back(event);
        requests.push_back(r);
    }
};

// Runs the main loop until the delegate has heard the end (generous: real sockets).
inline bool waitUntilDone(const RecordingDelegate& delegate, double seconds = 30) {
    return platform::RunLoop::main().runUntil([&] { return delegate.done(); }, seconds);
}

// Lets the network thread serve everything already due (timers on the current clock,
// events, posted work), then delivers every callback it posted to the main thread. A
// check made after this sees the state the request reached, without waiting on time.
inline void settle() {
    auto& network = ASIHTTPRequest::threadForRequest(nullptr)->runLoop();
    // Twice: a pass fires due timers before it runs posted tasks, so by the end of the
    // second task every timer due before the first one has fired.
    network.invoke([] {});
    network.invoke([] {});
    bool marker = false;
    platform::RunLoop::main().post([&] { marker = true; });
    platform::RunLoop::main().runUntil([&] { return marker; }, 30);
}

inline std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

inline std::string text(const std::optional<platform::Data>& data) {
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

inline platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }

// The permission bits of a file or folder, 0 when there is none.
inline unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

// Every test of the client runs in a fresh sandbox (temporary files, the bundle the
// User-Agent is made from).
class ASITest : public platform::testing::TempHomeTest {};

}  // namespace asitest
