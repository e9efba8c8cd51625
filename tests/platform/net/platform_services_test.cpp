// Reachability, proxy settings, MIME types and name lookup.
#include <arpa/inet.h>
#include <netdb.h>
#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "platform/foundation/settings.h"
#include "platform/net/detail/name_lookup.h"
#include "platform/net/http_read_stream.h"
#include "platform/net/mime_types.h"
#include "platform/net/network_reachability.h"
#include "platform/net/proxy.h"
#include "platform/net/stream_errors.h"
#include "tests/platform/net/stream_runner.h"
#include "tests/support/net/loopback_http_server.h"

using platform::NetworkReachability;

namespace {

// Builds an IPv4 socket address from dotted text; the port is left 0.
sockaddr_in address(const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

// Reads a target's flags, failing the test if getFlags reports no answer.
std::uint32_t flagsOf(const std::shared_ptr<NetworkReachability>& target) {
    std::uint32_t flags = 0;
    EXPECT_TRUE(target->getFlags(&flags));
    return flags;
}

class Reachability : public ::testing::Test {
protected:
    // Removes the network host setting after each test, so a value a test sets through Settings
    // does not carry into the next.
    ~Reachability() override { platform::Settings::removeHostValue(platform::kNetworkSetting.name); }
};

TEST_F(Reachability, FlagsFollowTheSimulatedNetwork) {
    using platform::kNetworkReachabilityFlagsIsDirect;
    using platform::kNetworkReachabilityFlagsIsWWAN;
    using platform::kNetworkReachabilityFlagsReachable;
    using platform::kNetworkReachabilityFlagsTransientConnection;
    auto route = NetworkReachability::createWithAddress(address("0.0.0.0"));
    auto linkLocal = NetworkReachability::createWithAddress(address("169.254.0.0"));
    auto host = NetworkReachability::createWithName("feeds.example.com");
    // An empty host name gives no target.
    EXPECT_FALSE(NetworkReachability::createWithName(""));

    EXPECT_EQ(flagsOf(route), kNetworkReachabilityFlagsReachable);  // Wi-Fi by default
    EXPECT_EQ(flagsOf(linkLocal), kNetworkReachabilityFlagsReachable | kNetworkReachabilityFlagsIsDirect);
    NetworkReachability::setNetwork(NetworkReachability::Network::Carrier);
    EXPECT_EQ(flagsOf(host),
              kNetworkReachabilityFlagsReachable | kNetworkReachabilityFlagsTransientConnection | kNetworkReachabilityFlagsIsWWAN);
    // On the carrier network the link-local target gets no flags, while on the default network it
    // is reachable and direct.
    EXPECT_EQ(flagsOf(linkLocal), 0u);
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    EXPECT_EQ(flagsOf(route), 0u);
    // Setting "wifi" through the host setting brings back the Wi-Fi flags even after setNetwork
    // chose Offline.
    platform::Settings::setHostValue(platform::kNetworkSetting.name, "wifi");  // as the host's command line does
    EXPECT_EQ(flagsOf(route), kNetworkReachabilityFlagsReachable);
}

// Only the scheduled target's callback runs, and it runs from the loop, once per real change.
TEST_F(Reachability, ChangesAreReportedOnTheScheduledLoop) {
    auto route = NetworkReachability::createWithAddress(address("0.0.0.0"));
    auto unscheduled = NetworkReachability::createWithName("other.example.com");
    std::vector<std::uint32_t> seen;
    int unscheduledCalls = 0;
    route->setCallback([&](NetworkReachability&, std::uint32_t flags) { seen.push_back(flags); });
    unscheduled->setCallback([&](NetworkReachability&, std::uint32_t) { ++unscheduledCalls; });
    route->scheduleWithRunLoop(platform::RunLoop::current(), platform::kDefaultMode);

    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    // Setting the same network twice must yield one callback, not two.
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);  // no change, no call
    EXPECT_TRUE(seen.empty());  // delivered by the loop, not inline
    platform::RunLoop::current().runUntil([&] { return !seen.empty(); }, 5);
    NetworkReachability::setFlagsForTarget("0.0.0.0", platform::kNetworkReachabilityFlagsReachable |
                                                         platform::kNetworkReachabilityFlagsConnectionRequired);
    platform::RunLoop::current().runUntil([&] { return seen.size() == 2; }, 5);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, platform::kNetworkReachabilityFlagsReachable |
                                                       platform::kNetworkReachabilityFlagsConnectionRequired}));
    EXPECT_EQ(unscheduledCalls, 0);
    NetworkReachability::setFlagsForTarget("0.0.0.0", std::nullopt);
}

TEST(ProxySettings, AlwaysAnswersAListAndSkipsLoopback) {
    platform::ProxySettings none;
    // Even without proxy settings, the answer is a one-entry list of type None, never empty.
    auto direct = platform::copyProxiesForURL(nettest::url("http://example.com/"), none);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].type, platform::kProxyTypeNone);

    platform::ProxySettings s;
    s.httpProxyHost = "proxy.example";
    s.httpProxyPort = 3128;
    s.httpsProxyHost = "secure-proxy.example";
    s.httpsProxyPort = 3129;
    s.exceptions = {".internal.example"};
    auto http = platform::copyProxiesForURL(nettest::url("http://example.com/"), s);
    EXPECT_EQ(http[0].type, platform::kProxyTypeHTTP);
    EXPECT_EQ(http[0].port, 3128);
    EXPECT_EQ(platform::copyProxiesForURL(nettest::url("https://example.com/"), s)[0].host, "secure-proxy.example");
    // The exception ".internal.example" matches as a suffix, so db.internal.example goes direct.
    EXPECT_EQ(platform::copyProxiesForURL(nettest::url("http://db.internal.example/"), s)[0].type,
              platform::kProxyTypeNone);
    EXPECT_EQ(platform::copyProxiesForURL(nettest::url("http://127.0.0.1:8080/"), s)[0].type, platform::kProxyTypeNone);

    // Once an auto-configuration URL is set, the first entry names it instead of the fixed HTTP
    // proxy.
    s.autoConfigurationURL = "http://wpad.example/proxy.pac";
    auto pac = platform::copyProxiesForURL(nettest::url("http://example.com/"), s);
    EXPECT_EQ(pac[0].type, platform::kProxyTypeAutoConfigurationURL);
    platform::Error error;
    // A script whose FindProxyForURL returns nothing yields no proxies and sets error.
    EXPECT_FALSE(platform::proxiesFromAutoConfigurationScript("function FindProxyForURL(){}",
                                                              nettest::url("http://example.com/"), &error));
    EXPECT_TRUE(error.isSet());
}

TEST(ProxySettings, ReadsTheEnvironment) {
    ::setenv("http_proxy", "http://user:pw@proxy.example:8123", 1);
    ::setenv("all_proxy", "socks5://socks.example", 1);
    ::setenv("no_proxy", "a.example, .b.example", 1);
    // The variables are unset right after reading, so other tests see a clean environment.
    auto s = platform::ProxySettings::fromEnvironment();
    ::unsetenv("http_proxy");
    ::unsetenv("all_proxy");
    ::unsetenv("no_proxy");
    EXPECT_EQ(s.httpProxyHost, "proxy.example");
    EXPECT_EQ(s.httpProxyPort, 8123);
    EXPECT_EQ(s.username, "user");
    EXPECT_EQ(s.socksProxyHost, "socks.example");
    // No port in the socks URL, so 1080 is used.
    EXPECT_EQ(s.socksProxyPort, 1080);
    // no_proxy is split on commas with the space before ".b.example" trimmed.
    EXPECT_EQ(s.exceptions, (std::vector<std::string>{"a.example", ".b.example"}));
}

TEST(StreamErrors, SystemErrorsUseThePlatformsNumbers) {
    struct Case {
        int linux;
        long platform;
    };
    // Linux errno values are mapped to the platform's own numbers, and each maps into the POSIX
    // domain.
    for (Case c : {Case{EPIPE, 32}, Case{ENOTCONN, 57}, Case{ECONNRESET, 54}, Case{ECONNREFUSED, 61},
                   Case{ETIMEDOUT, 60}, Case{EHOSTUNREACH, 65}, Case{ENETUNREACH, 51}}) {
        EXPECT_EQ(platform::platformErrno(c.linux), c.platform) << c.linux;
        EXPECT_EQ(platform::posixError(c.linux).domain, platform::kPOSIXErrorDomain);
    }
}

TEST(MIMETypes, ComeFromTheSystemTable) {
    EXPECT_EQ(platform::mimeTypeForPathExtension("png"), "image/png");
    // Extension lookup ignores case, so "JPG" finds image/jpeg.
    EXPECT_EQ(platform::mimeTypeForPathExtension("JPG"), "image/jpeg");
    EXPECT_EQ(platform::mimeTypeForPath("/a/b/page.html"), "text/html");
    // No extension and an unknown extension both give an empty result rather than a default type.
    EXPECT_FALSE(platform::mimeTypeForPath("/a/b/no-extension"));
    EXPECT_FALSE(platform::mimeTypeForPathExtension("not-a-known-extension"));
}

TEST_F(Reachability, OfflineNamesFailAtOnceWithoutAskingTheResolverWhileAddressesStillConnect) {
    int asked = 0;
    // The stub counts its calls and always reports an unknown name, so asked shows whether the
    // resolver was consulted.
    platform::net_detail::NameLookup::setResolverForTesting(
        [&asked](const std::string&, int, std::vector<platform::net_detail::SocketAddress>&) { return ++asked, EAI_NONAME; });
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    auto name = platform::net_detail::NameLookup::start("feeds.example.com", 80);
    EXPECT_TRUE(name->isDone());
    // Offline, a host name finishes at once with EAI_AGAIN before the resolver is asked.
    EXPECT_EQ(name->errorCode(), EAI_AGAIN);
    auto address = platform::net_detail::NameLookup::start("127.0.0.1", 80);
    // A numeric address needs no resolver and gives its one address even while offline.
    EXPECT_TRUE(address->isDone());
    EXPECT_EQ(address->errorCode(), 0);
    EXPECT_EQ(address->addresses().size(), 1u);
    NetworkReachability::setNetwork(NetworkReachability::Network::WiFi);
    auto online = platform::net_detail::NameLookup::start("feeds.example.com", 80);
    EXPECT_TRUE(platform::RunLoop::current().runUntil([&] { return online->isDone(); }, 20));
    // Only the online lookup reached the stub, so the offline one never called it.
    EXPECT_EQ(asked, 1);
    platform::net_detail::NameLookup::setResolverForTesting(nullptr);
}

// The stub resolver blocks until released; the loop must keep running meanwhile, and the stream
// must finish once the name resolves.
TEST(NameLookup, NeverBlocksTheRunLoop) {
    testsupport::LoopbackHTTPServer server;
    server.route("/", testsupport::HTTPServerResponse::text(200, "resolved"));
    std::promise<void> release;
    auto released = release.get_future().share();
    // The shared future is copied into the stub, so every call waits on the same release.
    platform::net_detail::NameLookup::setResolverForTesting(
        [released](const std::string& host, int port, std::vector<platform::net_detail::SocketAddress>& out) {
            released.wait();  // a slow name server
            if (host != "slow.test") return EAI_NONAME;
            platform::net_detail::SocketAddress a;
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_port = htons(uint16_t(port));
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            std::memcpy(&a.storage, &in, sizeof in);
            a.length = sizeof in;
            out.push_back(a);
            return 0;
        });
    auto stream = platform::HTTPReadStream::createForHTTPRequest(
        nettest::get("http://slow.test:" + std::to_string(server.port()) + "/"));
    nettest::StreamRecord record;
    nettest::attach(stream, record);
    auto& loop = platform::RunLoop::current();
    stream->scheduleInRunLoop(loop, platform::kDefaultMode);
    stream->open();
    bool served = false;
    loop.post([&] { served = true; });
    // A posted task runs while the stub still blocks, so the lookup does not run on the loop
    // thread.
    EXPECT_TRUE(loop.runUntil([&] { return served; }, 5));  // the loop runs while the name is looked up
    EXPECT_FALSE(record.done());
    release.set_value();
    EXPECT_TRUE(loop.runUntil([&] { return record.done(); }, 20));
    EXPECT_EQ(record.body, "resolved");

    // The released stub answers EAI_NONAME for any host other than slow.test, and the stream
    // reports -1003.
    auto unknown = platform::HTTPReadStream::createForHTTPRequest(nettest::get("http://nowhere.test/"));
    auto failed = nettest::run(unknown);
    EXPECT_EQ(failed.error.code, -1003);
    platform::net_detail::NameLookup::setResolverForTesting(nullptr);
}

}  // namespace
