// The Millennial tests' shared ground: a fresh device on the manual clock, the loopback ad
// server (its replies queued by the test, a plain banner page once the queue is empty),
// the client's settings pointing at it, a key window, and a delegate that records every
// event and answers the queries the test sets.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/ui/window.h"
#include "src/ads/millennial/millennial_ad_view.h"
#include "src/ads/millennial/mm_ad_delegate.h"
#include "src/ads/millennial/mm_generic_ad_view.h"
#include "src/ads/millennial/mm_settings.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/temp_home.h"

namespace millennial_test {

class AdRecorder : public MMAdDelegate {
public:
    void adRequestSucceeded(MillennialAdView&) override { events.push_back("succeeded"); }
    void adRequestFailed(MillennialAdView&) override { events.push_back("failed"); }
    void adWasTapped(MillennialAdView&) override { events.push_back("tapped"); }
    void adDidRefresh(MillennialAdView&) override { events.push_back("refresh"); }
    void adModalWillAppear() override { events.push_back("modal will appear"); }
    void adModalDidAppear() override { events.push_back("modal did appear"); }
    void adModalWasDismissed() override { events.push_back("dismissed"); }
    void applicationWillTerminateFromAd() override { events.push_back("will terminate"); }
    std::optional<platform::Value> requestData() override { return requestDataAnswer; }
    std::optional<int> adRefreshDuration() override { return refreshAnswer; }
    std::optional<bool> accelerometerEnabled() override { return accelerometerAnswer; }
    std::optional<bool> testMode() override { return testModeAnswer; }

    std::vector<std::string> events;
    std::optional<platform::Value> requestDataAnswer;
    std::optional<int> refreshAnswer;
    std::optional<bool> accelerometerAnswer;
    std::optional<bool> testModeAnswer;
};

// A reply carrying this HTML page.
inline testsupport::HTTPServerResponse adPage(const std::string& html) {
    return testsupport::HTTPServerResponse::text(200, html, "text/html");
}

class MillennialTest : public platform::testing::TempHomeTest {
protected:
    void SetUp() override {
        platform::Settings::setHostValue(kMillennialAdServerURLSetting.name, serverBase());
        platform::Settings::setHostValue(kMillennialConversionServerURLSetting.name, serverBase());
        server.route("/getAd.php5", [this](const testsupport::HTTPServerRequest&) { return nextReply(); });
        window->makeKeyAndVisible();
    }

    std::string serverBase() const {
        std::string url = server.url("/");
        url.pop_back();
        return url;
    }

    void queueReply(testsupport::HTTPServerResponse reply) {
        std::lock_guard lock(mutex);
        replies.push_back(std::move(reply));
    }
    testsupport::HTTPServerResponse nextReply() {
        std::lock_guard lock(mutex);
        if (replies.empty()) return adPage("<p>house ad</p>");
        auto reply = std::move(replies.front());
        replies.pop_front();
        return reply;
    }

    // The factory's view (type 2 by default), in the window.
    std::shared_ptr<MMGenericAdView> makeAd(int type = 2, const std::string& apid = "28911",
                                            platform::Rect frame = {0, 0, 320, 50}) {
        auto view = platform::pointerCast<MMGenericAdView>(
            MillennialAdView::adWithFrameTypeApidDelegate(frame, type, apid, recorder));
        window->addSubview(view);
        return view;
    }

    static bool waitFor(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 10); }
    bool waitForEvents(std::size_t count) {
        return waitFor([&] { return recorder->events.size() >= count; });
    }
    // The page loads and failures reported so far (refresh ticks and the rest left out).
    std::vector<std::string> outcomes() const {
        std::vector<std::string> out;
        for (const auto& e : recorder->events)
            if (e == "succeeded" || e == "failed") out.push_back(e);
        return out;
    }
    bool waitForOutcomes(std::size_t count) {
        return waitFor([&] { return outcomes().size() >= count; });
    }
    // Runs the main loop until the server has had `count` requests.
    bool waitForRequests(std::size_t count) {
        return waitFor([&] { return server.requestCount() >= count; });
    }
    // Lets the loop settle (no clock movement): pending passes and replies in flight.
    static void settle() { platform::RunLoop::main().runUntil([] { return false; }, 0.2); }

    platform::testing::ManualClock clock;
    testsupport::LoopbackHTTPServer server;
    std::shared_ptr<AdRecorder> recorder = std::make_shared<AdRecorder>();
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 480});

private:
    std::mutex mutex;
    std::deque<testsupport::HTTPServerResponse> replies;
};

}  // namespace millennial_test
