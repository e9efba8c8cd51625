// Reachability: whether the network can be reached, and over which kind of link, read from
// the platform's reachability source (platform/net/network_reachability.h). The
// application's network check asks the shared instance before every refresh.
//
// Status numbers: 0 not reachable, 1 reachable over the carrier's data network, 2 reachable
// over Wi-Fi (or a local link). Queries (ReachabilityQuery) are kept per host name or
// address text ("0.0.0.0" for the default route, "169.254.0.0" for the link-local network),
// so each platform handle is made once. With networkStatusNotificationsEnabled a query's
// handle is scheduled on the run loop of the thread that first asks, and every change posts
// "kNetworkReachabilityChangedNotification" (no object) there; the shared instance starts
// with notifications off, so statuses are then read on demand.
//
//   if (Reachability::sharedReachability()->internetConnectionStatus() == kNotReachable) ...
//
// Main thread only: the shared instance and its query table have no lock.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/net/network_reachability.h"

inline constexpr const char* kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

enum ReachabilityStatus : int {
    kNotReachable = 0,
    kReachableViaCarrierDataNetwork = 1,
    kReachableViaWiFi = 2,
};

// One host name or address and its platform handle, with the run loops it is scheduled on.
class ReachabilityQuery : public std::enable_shared_from_this<ReachabilityQuery> {
public:
    ReachabilityQuery() = default;

    const std::string& hostNameOrAddress() const { return hostNameOrAddress_; }
    void setHostNameOrAddress(std::string text) { hostNameOrAddress_ = std::move(text); }
    const std::shared_ptr<platform::NetworkReachability>& reachabilityRef() const { return reachabilityRef_; }
    void setReachabilityRef(std::shared_ptr<platform::NetworkReachability> ref) { reachabilityRef_ = std::move(ref); }
    const std::vector<platform::RunLoop*>& runLoops() const { return runLoops_; }
    void removeAllRunLoops() { runLoops_.clear(); }

    // Schedules the handle on `runLoop` (which must be the calling thread's), only while the
    // shared instance has notifications enabled, and only once per loop.
    void scheduleOnRunLoop(platform::RunLoop* runLoop);
    bool isScheduledOnRunLoop(platform::RunLoop* runLoop) const;
    // Installs the change callback on `reachability` and schedules it in the loop's default mode.
    bool startListeningForReachabilityChangesOnRunLoop(const std::shared_ptr<platform::NetworkReachability>& reachability,
                                                       platform::RunLoop* runLoop);

private:
    std::string hostNameOrAddress_;
    std::shared_ptr<platform::NetworkReachability> reachabilityRef_;
    std::vector<platform::RunLoop*> runLoops_;
};

class Reachability {
public:
    // Created on first use: no host name or address, notifications off, no queries.
    static std::shared_ptr<Reachability> sharedReachability();

    const std::string& hostName() const { return hostName_; }
    void setHostName(std::string hostName) { hostName_ = std::move(hostName); }
    // Dotted IPv4 text.
    const std::string& address() const { return address_; }
    void setAddress(std::string address) { address_ = std::move(address); }
    bool networkStatusNotificationsEnabled() const { return networkStatusNotificationsEnabled_; }
    void setNetworkStatusNotificationsEnabled(bool enabled) { networkStatusNotificationsEnabled_ = enabled; }
    const std::map<std::string, std::shared_ptr<ReachabilityQuery>>& reachabilityQueries() const {
        return reachabilityQueries_;
    }

    // The default route: 0 when it is not reachable without a connection or is a direct (ad
    // hoc) link, else 1 over a transient connection, else 2.
    ReachabilityStatus internetConnectionStatus();
    // 2 when the link-local network is reachable without a connection and direct, else 0.
    ReachabilityStatus localWiFiConnectionStatus();
    // The status of hostName, else of address (an assertion failure when neither is set).
    ReachabilityStatus remoteHostStatus();

    // Through a one-shot handle; an empty name is not reachable.
    bool isHostReachable(const std::string& host);
    // Whether the default route (the link-local network) is reachable without requiring a
    // connection; the raw flags through `outFlags` when given.
    bool isNetworkAvailableFlags(std::uint32_t* outFlags);
    bool isAdHocWiFiNetworkAvailableFlags(std::uint32_t* outFlags);
    // Reachable, and either over WWAN or without a connection being required.
    bool isReachableWithoutRequiringConnection(std::uint32_t flags) const;

    // The handle for that text, made and registered on first request; null for empty text.
    std::shared_ptr<platform::NetworkReachability> reachabilityRefForHostName(const std::string& hostName);
    std::shared_ptr<platform::NetworkReachability> reachabilityRefForAddress(const std::string& address);
    // An IPv4 socket address from dotted text; false for empty text or anything else.
    bool addressFromStringAddress(const std::string& text, sockaddr_in* address) const;

    // Unschedules every query's handle from every loop it was scheduled on.
    void stopListeningForReachabilityChanges();

private:
    std::shared_ptr<ReachabilityQuery> queryForKey(const std::string& key, const std::string& address);
    ReachabilityStatus statusForFlags(std::uint32_t flags) const;

    std::string hostName_;
    std::string address_;
    bool networkStatusNotificationsEnabled_ = false;
    std::map<std::string, std::shared_ptr<ReachabilityQuery>> reachabilityQueries_;
};
