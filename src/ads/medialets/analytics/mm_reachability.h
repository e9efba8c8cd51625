// MMReachability: whether the network can be reached, and how: not at all (0,
// "NotConnected"), over a carrier's transient connection (1, "CDNConnected") or over
// Wi-Fi (2, "WiFiConnected"). The analytics manager refreshes its connection status from
// internetConnectionStatus() every 30 seconds and before every upload; the ad side
// qualifies ads by it.
//
// It sits on platform::NetworkReachability and keeps one query per host name or address
// ("0.0.0.0" for the default route, "169.254.0.0" for the link-local network), made on
// first use and reused. When networkStatusNotificationsEnabled() is on, a query scheduled
// on a run loop posts "kNetworkReachabilityChangedNotification" when its flags change.
//
//   int status = MMReachability::sharedReachability()->internetConnectionStatus();
//   std::string text = MMReachability::stringFromNetworkStatus(status);   // "WiFiConnected"
//
// One per launch (a platform::Singletons member). Main thread only.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/network_reachability.h"

inline constexpr const char* kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

// One reachability reference and the run loops it is scheduled on.
class MMReachabilityQuery {
public:
    MMReachabilityQuery(std::shared_ptr<platform::NetworkReachability> reachabilityRef, std::string hostNameOrAddress);
    ~MMReachabilityQuery();

    const std::shared_ptr<platform::NetworkReachability>& reachabilityRef() const { return reachabilityRef_; }
    const std::string& hostNameOrAddress() const { return hostNameOrAddress_; }

    // Schedules the query on `loop` when notifications are enabled and it is not there yet.
    void scheduleOnRunLoop(platform::RunLoop* loop);
    bool isScheduledOnRunLoop(const platform::RunLoop* loop) const;
    // Installs the change callback and schedules `ref` in the loop's default mode; the loop
    // when that worked, else null.
    static platform::RunLoop* startListeningForReachabilityChangesOnRunLoop(
        const std::shared_ptr<platform::NetworkReachability>& ref, platform::RunLoop* loop);
    // Unschedules from every loop and forgets them.
    void stopListening();

private:
    std::shared_ptr<platform::NetworkReachability> reachabilityRef_;
    std::vector<platform::RunLoop*> runLoops_;
    std::string hostNameOrAddress_;
};

class MMReachability {
public:
    static std::shared_ptr<MMReachability> sharedReachability();
    ~MMReachability();

    static std::string stringFromNetworkStatus(int status);
    // Any text but the three names reads as 0.
    static int networkStatusFromString(const std::string& text);

    // The default route's status.
    int internetConnectionStatus();
    // 2 when the link-local network is reachable directly, else 0.
    int localWiFiConnectionStatus();
    // The status of hostName(), or of address() without one; neither is a programming error.
    int remoteHostStatus();
    // With a reference made for the occasion and dropped after.
    bool isHostReachable(const std::string& hostName);

    static bool isReachableWithoutRequiringConnection(std::uint32_t flags);
    // Reachable without a connection; the flags are stored when `outFlags` is given.
    bool isNetworkAvailableFlags(std::uint32_t* outFlags);
    bool isAdHocWiFiNetworkAvailableFlags(std::uint32_t* outFlags);

    // Null for an empty text; otherwise the remembered query's reference, made on first use.
    std::shared_ptr<platform::NetworkReachability> reachabilityRefForHostName(const std::string& hostName);
    std::shared_ptr<platform::NetworkReachability> reachabilityRefForAddress(const std::string& address);
    // Dotted IPv4 text to an AF_INET socket address.
    static bool addressFromStringAddress(const std::string& text, sockaddr_in* address);

    void stopListeningForReachabilityChanges();

    bool networkStatusNotificationsEnabled() const { return networkStatusNotificationsEnabled_; }
    void setNetworkStatusNotificationsEnabled(bool on) { networkStatusNotificationsEnabled_ = on; }
    const std::optional<std::string>& hostName() const { return hostName_; }
    void setHostName(std::optional<std::string> hostName) { hostName_ = std::move(hostName); }
    const std::optional<std::string>& address() const { return address_; }
    void setAddress(std::optional<std::string> address) { address_ = std::move(address); }
    const std::map<std::string, std::shared_ptr<MMReachabilityQuery>>& reachabilityQueries() const { return queries_; }

private:
    // The remembered query for a fixed address ("0.0.0.0", "169.254.0.0"), scheduled on the current loop.
    std::shared_ptr<MMReachabilityQuery> addressQuery(const std::string& address);
    std::shared_ptr<MMReachabilityQuery> remember(std::shared_ptr<platform::NetworkReachability> ref,
                                                  const std::string& key);

    bool networkStatusNotificationsEnabled_ = false;
    std::optional<std::string> hostName_;
    std::optional<std::string> address_;
    std::map<std::string, std::shared_ptr<MMReachabilityQuery>> queries_;
};
