// The two messages that leave the application at launch, against servers on 127.0.0.1:
// the install ping (its signed request line at every launch, and the flag an "OK" reply
// stores) and the push registration (the device token as a PUT over TLS with Basic
// credentials).
#include <gtest/gtest.h>

#include <string>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "src/app/launch/application_main.h"
#include "src/app/services/corvalo_analytics.h"
#include "src/app/services/push_registration.h"
#include "src/http/url_download.h"
#include "src/http/asi_http_request.h"
#include "tests/src/app/app_test.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/test_certificate.h"

namespace {

using platform::Value;
using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// This identifier is written to the device setting in SetUp and appears as the udid in the
// expected query, and kExpectedK is computed from it; changing it means changing both.
constexpr const char* kDevice = "0123456789abcdef0123456789abcdef01234567";
// MD5 of "plovtek" + kDevice + "1001", as the endpoint computes it.
constexpr const char* kExpectedK = "8FD9E5967614E1FD5E28CB7CA7E38640";

// "http://127.0.0.1:<port>", with no path.
std::string origin(const LoopbackHTTPServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

class LaunchMessagesTest : public app_test::AppTest {
protected:
    // The identifier is set before any launch so that the application reads it when it builds the
    // ping.
    void SetUp() override { platform::Settings::setHostValue(platform::kDeviceIdentifierSetting.name, kDevice); }
    // Terminating first and then waiting up to 30 seconds for the download queue to drain keeps a
    // late ping from this test out of the next test's server.
    void TearDown() override {
        if (running.application) running.application->terminate();
        running = {};
        EXPECT_TRUE(main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }, 30));
        AppTest::TearDown();
    }

    // Application pk 1001 and build pk 7 become app=1001 and build=7 in the ping query. An empty
    // host is passed where only push registration is being tested.
    void configure(const std::string& corvaloHost, Value application = Value::dictionary()) {
        application.set("pk", 1001);
        writeGlobal(Value::dictionary(
            {{"application", application}, {"build", Value::dictionary({{"pk", 7}})}, {"corvalo_host", corvaloHost}}));
    }
    void launch() {
        home.relaunch();
        running = launchApplication();
    }
    // This reads the user-defaults key that the ping's reply writes; it is null when nothing has
    // been stored.
    static Value trackedFlag() {
        return platform::UserDefaults::standardUserDefaults()->objectForKey(CorvaloAnalytics::kTrackedKey);
    }
    bool downloadsDone() {
        return main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }, 20);
    }

    platform::RunLoop& main = platform::RunLoop::main();
    RunningApplication running;
};

TEST_F(LaunchMessagesTest, EveryLaunchSendsTheSignedInstallPing) {
    LoopbackHTTPServer server;
    // A wrong signature gets "bad k", which does not store the flag, so the flag check after each
    // launch also checks the signature.
    server.route(CorvaloAnalytics::kEndpointPath, [](const HTTPServerRequest& request) {
        bool signedRight = request.query.find(std::string("&k=") + kExpectedK) != std::string::npos;
        return HTTPServerResponse::text(200, signedRight ? "OK" : "bad k");
    });
    configure(origin(server));
    for (int launchNumber = 1; launchNumber <= 2; ++launchNumber) {
        launch();

        // The server keeps its requests across launches, so launch n waits for n requests in
        // total.
        ASSERT_TRUE(server.waitForRequests(std::size_t(launchNumber)));
        ASSERT_TRUE(downloadsDone());
        EXPECT_EQ(trackedFlag(), Value("OK")) << "launch " << launchNumber;
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << "the stored flag does not stop the next launch's ping";
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        // The whole target is compared, so the order of the query parameters matters as well as
        // their values.
        EXPECT_EQ(request.target, std::string("/analytics/log_application_download?udid=") + kDevice +
                                      "&app=1001&build=7&k=" + kExpectedK);
    }
}

TEST_F(LaunchMessagesTest, OnlyAnExactOKStoresTheFlag) {
    struct Case {
        const char* name;
        int status;
        std::string reply;
        bool stored;
    } cases[] = {
        {"OK", 200, "OK", true},
        {"lower case", 200, "ok", false},
        {"with a line break", 200, "OK\n", false},
        {"an error page", 500, "<h1>Internal Server Error</h1>", false},
        {"not ASCII", 200, "OK\xC3\xA9", false},
        {"empty", 200, "", false},
    };
    for (const auto& c : cases) {
        LoopbackHTTPServer server;
        // Each case gets its own server and its own launch, so one reply decides each flag.
        server.route(CorvaloAnalytics::kEndpointPath, HTTPServerResponse::text(c.status, c.reply));
        configure(origin(server));
        launch();
        // The flag is cleared after launch to drop the "OK" that an earlier case may have stored;
        // only this case's reply can then set it again.
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(CorvaloAnalytics::kTrackedKey);
        ASSERT_TRUE(server.waitForRequests(1)) << c.name;
        ASSERT_TRUE(downloadsDone()) << c.name;
        EXPECT_EQ(trackedFlag().isNull(), !c.stored) << c.name;
        // Terminating between cases means the next launch sends its own ping.
        running.application->terminate();
        running = {};
    }
}

TEST_F(LaunchMessagesTest, ARefusedPingChangesNothing) {
    int port;
    {
        LoopbackHTTPServer gone;
        port = gone.port();
    }
    configure("http://127.0.0.1:" + std::to_string(port));
    launch();
    // A value stored before the refused ping completes has to survive it unchanged.
    platform::UserDefaults::standardUserDefaults()->setObjectForKey(Value("earlier"), CorvaloAnalytics::kTrackedKey);
    ASSERT_TRUE(downloadsDone());
    EXPECT_EQ(trackedFlag(), Value("earlier"));
}

TEST(PushRegistration, TheTokenIsOneLowerCaseHexRun) {
    // Each byte becomes two lower-case hex digits with no separators, so 9 bytes give 18
    // characters, and an empty token gives an empty string.
    EXPECT_EQ(deviceTokenString({0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82}), "0a1b2c3d4e5f607182");
    EXPECT_EQ(deviceTokenString({}), "");
}

TEST_F(LaunchMessagesTest, TheDeviceTokenIsPutOverTLSWithBasicCredentials) {
    // The test certificate is trusted for as long as this object lives, which lets the TLS request
    // to the loopback server succeed.
    testsupport::CAFileOverride trust(testsupport::TestCertificate::shared().certificatePath());
    LoopbackHTTPServer service({.tls = true});
    const std::string path = "/api/device_tokens/c0ffee00deadbeef0102030405060708/";
    service.route(path, [](const HTTPServerRequest& request) {
        // A request without the right credentials gets a challenge, so the client may send a first
        // PUT without credentials and retry; the wait below ends only once a credentialed one has
        // arrived.
        if (!LoopbackHTTPServer::hasBasicCredentials(request, "app-key", "app-secret-42"))
            return HTTPServerResponse::basicChallenge("push");
        return HTTPServerResponse::text(200, "{}", "application/json");
    });
    platform::Settings::setHostValue(kPushRegistrationBaseURLSetting.name, "https://127.0.0.1:" + std::to_string(service.port()));
    configure("", Value::dictionary({{"urbanairship_app_key", "app-key"}, {"urbanairship_app_secret", "app-secret-42"}}));
    platform::testing::LogCapture log;
    launch();

    platform::Data token{0xc0, 0xff, 0xee, 0x00, 0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    // The data description groups the bytes in fours with spaces, while the logged token and the
    // URL path are one unbroken run.
    ASSERT_EQ(platform::dataDescription(token), "<c0ffee00 deadbeef 01020304 05060708>");
    running.application->deliverDeviceToken(token);
    ASSERT_TRUE(main.runUntil(
        [&] {
            auto requests = service.requests();
            return !requests.empty() && LoopbackHTTPServer::hasBasicCredentials(requests.back(), "app-key", "app-secret-42");
        },
        20));
    // Every request, including a challenged first attempt, must be a PUT with an empty body over
    // TLS to the token's path.
    for (const auto& request : service.requests()) {
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.target, path);
        EXPECT_TRUE(request.secure);
        EXPECT_EQ(request.body, "");
    }
    EXPECT_TRUE(log.contains("device token = c0ffee00deadbeef0102030405060708"));
    // The secret is sent only in the credentials and must never reach the log.
    EXPECT_FALSE(log.contains("app-secret-42"));
    // The base URL is removed so that later tests use the default setting again.
    platform::Settings::removeHostValue(kPushRegistrationBaseURLSetting.name);
}

}  // namespace
