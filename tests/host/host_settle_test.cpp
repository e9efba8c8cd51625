// The host's settle before it prints a step's screen: a step waits for its work in flight
// within one bound, however many of its waits that work keeps busy.
#include "host/host_settle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view.h"
#include "tests/support/net/loopback_tcp_server.h"
#include "tests/support/temp_home.h"

namespace {

class HostSettleTest : public platform::testing::TempHomeTest {};

// A page whose server never answers stays loading, and its load in flight, through every
// wait of every round. Each wait was given the whole limit, so the step waited four rounds
// of two full waits. Here time passes at once: each wait makes one pass of the loop and,
// when its work is not done then, takes all it was given.
TEST_F(HostSettleTest, AStepThatNeverSettlesWaitsItsBoundOnceInAll) {
    testsupport::LoopbackTCPServer silent([](testsupport::ServerConnection& connection) {
        while (connection.readLine()) {
        }
    });
    auto window = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 480));
    window->addSubview(web);
    web->loadRequest(platform::URLRequest(
        *platform::URL::URLWithString("http://127.0.0.1:" + std::to_string(silent.port()) + "/never.html")));

    double waited = 0;
    int waits = 0;
    settleApplication(window, [&](const std::function<bool()>& done, double seconds) {
        ++waits;
        platform::RunLoop::main().runUntil(done, 0);
        const double took = done() ? 0 : seconds;
        waited += took;
        return took;
    });
    EXPECT_TRUE(web->isLoading()) << "the page settled: the test shows nothing";
    EXPECT_DOUBLE_EQ(waited, kSettleLimitSeconds) << "in " << waits << " waits";
    web->stopLoading();
}

}  // namespace
