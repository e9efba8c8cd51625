// NetworkReachability: the platform's reachability source. It answers flags for an
// address (0.0.0.0 is the default route, 169.254.0.0 the link-local network) or a host
// name, and calls back on a run loop when they change.
//
// Nothing is probed: the flags follow the simulated network, which the host sets from
// its command line (--offline, --carrier) through the "network" setting ("wifi", the
// default, "carrier" or "offline"), and which tests set with setNetwork. Per-host flags
// can be set for tests. Wi-Fi: every route reachable, the link-local one directly.
// Carrier: reachable through a transient WWAN connection, no link-local network.
// Offline: nothing reachable.
//
//   auto target = platform::NetworkReachability::createWithName("feeds.example.com");
//   std::uint32_t flags = 0;
//   target->getFlags(&flags);
//   target->setCallback([](platform::NetworkReachability&, std::uint32_t flags) { ... });
//   target->scheduleWithRunLoop(platform::RunLoop::current(), platform::kDefaultMode);
//
// Thread-safe; callbacks run on the loop a target is scheduled on.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"

namespace platform {

namespace net_detail {
class LoopHandle;
}

inline constexpr std::uint32_t kNetworkReachabilityFlagsTransientConnection = 1u << 0;
inline constexpr std::uint32_t kNetworkReachabilityFlagsReachable = 1u << 1;
inline constexpr std::uint32_t kNetworkReachabilityFlagsConnectionRequired = 1u << 2;
inline constexpr std::uint32_t kNetworkReachabilityFlagsIsDirect = 1u << 17;
inline constexpr std::uint32_t kNetworkReachabilityFlagsIsWWAN = 1u << 18;

// "wifi", "carrier" or "offline".
inline constexpr Setting kNetworkSetting{"network", "wifi"};

class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
public:
    using Callback = std::function<void(NetworkReachability& target, std::uint32_t flags)>;

    enum class Network { WiFi, Carrier, Offline };

    // Null for an address that is not IPv4, or an empty name.
    static std::shared_ptr<NetworkReachability> createWithAddress(const sockaddr_in& address);
    static std::shared_ptr<NetworkReachability> createWithName(const std::string& name);

    // False when the flags cannot be read (never, here).
    bool getFlags(std::uint32_t* flags) const;
    bool setCallback(Callback callback);
    bool scheduleWithRunLoop(RunLoop& loop, const std::string& mode);
    bool unscheduleFromRunLoop(RunLoop& loop, const std::string& mode);

    const std::string& target() const { return target_; }

    static Network currentNetwork();
    // Changes the simulated network and tells every scheduled target whose flags changed.
    static void setNetwork(Network network);
    // Fixed flags for one host name or address (nullopt: follow the network again).
    static void setFlagsForTarget(const std::string& target, std::optional<std::uint32_t> flags);

    explicit NetworkReachability(std::string target, bool isAddress);

private:
    static void notifyChanges();
    std::uint32_t currentFlags() const;

    std::string target_;
    bool isAddress_;
    mutable std::mutex mutex_;
    Callback callback_;
    std::shared_ptr<net_detail::LoopHandle> loop_;
    std::vector<std::string> modes_;
    std::uint32_t lastReported_ = 0;
};

}  // namespace platform
