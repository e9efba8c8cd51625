/*
 * Answers reachability questions about the default route, the link-local network, a named host or
 * an IPv4 address. Reachability keeps one ReachabilityQuery per key string (host name or address
 * text), each wrapping a platform reachability target. When status notifications are enabled,
 * queries are scheduled on the calling thread's run loop, and any change they report posts
 * kNetworkReachabilityChangedNotification. Statuses come from the reachability flags through
 * statusForFlags and isReachableWithoutRequiringConnection. stopListeningForReachabilityChanges
 * unschedules every query from every loop it was put on.
 */
#include "src/http/reachability.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"

namespace {

// Each of these strings serves both as the map key and as the address text that is parsed for its
// target.
constexpr const char* kDefaultRouteKey = "0.0.0.0";
constexpr const char* kLinkLocalKey = "169.254.0.0";

bool has(std::uint32_t flags, std::uint32_t bit) { return (flags & bit) != 0; }

}  // namespace

// --- ReachabilityQuery ---------------------------------------------------------------------------

void ReachabilityQuery::scheduleOnRunLoop(platform::RunLoop* runLoop) {
    // Nothing is scheduled when notifications are off or no loop is given. A loop already recorded
    // is skipped, so a query is scheduled at most once per loop. A loop is recorded only when
    // scheduling succeeds.
    if (!runLoop || !Reachability::sharedReachability()->networkStatusNotificationsEnabled()) return;
    if (isScheduledOnRunLoop(runLoop)) return;
    if (startListeningForReachabilityChangesOnRunLoop(reachabilityRef_, runLoop)) runLoops_.push_back(runLoop);
}

bool ReachabilityQuery::isScheduledOnRunLoop(platform::RunLoop* runLoop) const {
    return std::find(runLoops_.begin(), runLoops_.end(), runLoop) != runLoops_.end();
}

bool ReachabilityQuery::startListeningForReachabilityChangesOnRunLoop(
    const std::shared_ptr<platform::NetworkReachability>& reachability, platform::RunLoop* runLoop) {
    if (!reachability || !runLoop) return false;
    // The callback carries no state: a change on any query posts the same notification, and
    // listeners have to ask for the status again.
    reachability->setCallback([](platform::NetworkReachability&, std::uint32_t) {
        platform::NotificationCenter::defaultCenter().post(kNetworkReachabilityChangedNotification);
    });
    return reachability->scheduleWithRunLoop(*runLoop, platform::kDefaultMode);
}

// --- Reachability --------------------------------------------------------------------------------

std::shared_ptr<Reachability> Reachability::sharedReachability() {
    return platform::Singletons::instance<Reachability>([] { return std::make_shared<Reachability>(); });
}

// Reachable counts only when no connection has to be brought up first, except on the carrier
// network, where needing one still counts. For example, Reachable|ConnectionRequired gives false,
// while Reachable|ConnectionRequired|IsWWAN gives true.
bool Reachability::isReachableWithoutRequiringConnection(std::uint32_t flags) const {
    return has(flags, platform::kNetworkReachabilityFlagsReachable) &&
           (has(flags, platform::kNetworkReachabilityFlagsIsWWAN) ||
            !has(flags, platform::kNetworkReachabilityFlagsConnectionRequired));
}

// The TransientConnection flag marks the carrier data network; any other reachable state is
// reported as WiFi.
ReachabilityStatus Reachability::statusForFlags(std::uint32_t flags) const {
    if (!isReachableWithoutRequiringConnection(flags)) return kNotReachable;
    return has(flags, platform::kNetworkReachabilityFlagsTransientConnection) ? kReachableViaCarrierDataNetwork
                                                                              : kReachableViaWiFi;
}

// The query for a key is made once and cached, and its address text is parsed only at that point.
// Every call schedules the query on the current thread's loop, so calling from a new thread adds
// that thread's loop.
std::shared_ptr<ReachabilityQuery> Reachability::queryForKey(const std::string& key, const std::string& address) {
    auto it = reachabilityQueries_.find(key);
    std::shared_ptr<ReachabilityQuery> query;
    if (it != reachabilityQueries_.end()) {
        query = it->second;
    } else {
        sockaddr_in socketAddress{};
        addressFromStringAddress(address, &socketAddress);
        query = std::make_shared<ReachabilityQuery>();
        query->setHostNameOrAddress(key);
        query->setReachabilityRef(platform::NetworkReachability::createWithAddress(socketAddress));
        reachabilityQueries_[key] = query;
    }
    query->scheduleOnRunLoop(&platform::RunLoop::current());
    return query;
}

ReachabilityStatus Reachability::internetConnectionStatus() {
    auto ref = queryForKey(kDefaultRouteKey, kDefaultRouteKey)->reachabilityRef();
    std::uint32_t flags = 0;
    if (!ref || !ref->getFlags(&flags)) return kNotReachable;
    // A direct route is an ad hoc link, not the internet.
    if (has(flags, platform::kNetworkReachabilityFlagsIsDirect)) return kNotReachable;
    return statusForFlags(flags);
}

// The reverse of internetConnectionStatus: here IsDirect is required, while the internet check
// rejects it.
ReachabilityStatus Reachability::localWiFiConnectionStatus() {
    auto ref = queryForKey(kLinkLocalKey, kLinkLocalKey)->reachabilityRef();
    std::uint32_t flags = 0;
    if (!ref || !ref->getFlags(&flags)) return kNotReachable;
    if (isReachableWithoutRequiringConnection(flags) && has(flags, platform::kNetworkReachabilityFlagsIsDirect))
        return kReachableViaWiFi;
    return kNotReachable;
}

// A host name takes precedence over an address. With neither set, an assertion failure is raised.
ReachabilityStatus Reachability::remoteHostStatus() {
    std::shared_ptr<platform::NetworkReachability> ref;
    if (!hostName_.empty()) {
        ref = reachabilityRefForHostName(hostName_);
    } else if (!address_.empty()) {
        ref = reachabilityRefForAddress(address_);
    } else {
        platform::assertFailure("No hostName or address specified. Cannot determine reachability.");
    }
    std::uint32_t flags = 0;
    if (!ref || !ref->getFlags(&flags)) return kNotReachable;
    return statusForFlags(flags);
}

// Makes a fresh target on each call; it is neither cached nor scheduled.
bool Reachability::isHostReachable(const std::string& host) {
    if (host.empty()) return false;
    auto ref = platform::NetworkReachability::createWithName(host);
    std::uint32_t flags = 0;
    if (!ref || !ref->getFlags(&flags)) return false;
    return isReachableWithoutRequiringConnection(flags);
}

// outFlags receives the flags even when the result is false, and stays 0 when they could not be
// read.
bool Reachability::isNetworkAvailableFlags(std::uint32_t* outFlags) {
    auto ref = queryForKey(kDefaultRouteKey, kDefaultRouteKey)->reachabilityRef();
    std::uint32_t flags = 0;
    bool readable = ref && ref->getFlags(&flags);
    if (outFlags) *outFlags = flags;
    return readable && isReachableWithoutRequiringConnection(flags);
}

bool Reachability::isAdHocWiFiNetworkAvailableFlags(std::uint32_t* outFlags) {
    auto ref = queryForKey(kLinkLocalKey, kLinkLocalKey)->reachabilityRef();
    std::uint32_t flags = 0;
    bool readable = ref && ref->getFlags(&flags);
    if (outFlags) *outFlags = flags;
    return readable && isReachableWithoutRequiringConnection(flags);
}

// A cached target is returned without being scheduled on the current loop. A new target is
// scheduled only when it is made, and a failure to make one raises an assertion.
std::shared_ptr<platform::NetworkReachability> Reachability::reachabilityRefForHostName(const std::string& hostName) {
    if (hostName.empty()) return nullptr;
    if (auto it = reachabilityQueries_.find(hostName); it != reachabilityQueries_.end())
        return it->second->reachabilityRef();
    auto ref = platform::NetworkReachability::createWithName(hostName);
    if (!ref) platform::assertFailure(platform::format("Failed to create SCNetworkReachabilityRef for host: %@", hostName));
    auto query = std::make_shared<ReachabilityQuery>();
    query->setHostNameOrAddress(hostName);
    query->setReachabilityRef(ref);
    query->scheduleOnRunLoop(&platform::RunLoop::current());
    reachabilityQueries_[hostName] = query;
    return ref;
}

std::shared_ptr<platform::NetworkReachability> Reachability::reachabilityRefForAddress(const std::string& address) {
    if (address.empty()) return nullptr;
    if (auto it = reachabilityQueries_.find(address); it != reachabilityQueries_.end())
        return it->second->reachabilityRef();
    sockaddr_in socketAddress{};
    if (!addressFromStringAddress(address, &socketAddress))
        platform::assertFailure(
            platform::format("Failed to convert an IP address string to a sockaddr_in: %@", address));
    auto ref = platform::NetworkReachability::createWithAddress(socketAddress);
    if (!ref)
        platform::assertFailure(platform::format("Failed to create SCNetworkReachabilityRef for address: %@", address));
    auto query = std::make_shared<ReachabilityQuery>();
    query->setHostNameOrAddress(address);
    query->setReachabilityRef(ref);
    query->scheduleOnRunLoop(&platform::RunLoop::current());
    reachabilityQueries_[address] = query;
    return ref;
}

// Accepts only dotted IPv4 text. On failure it returns false and leaves *address untouched.
bool Reachability::addressFromStringAddress(const std::string& text, sockaddr_in* address) const {
    if (text.empty() || !address) return false;
    sockaddr_in result{};
    if (::inet_pton(AF_INET, text.c_str(), &result.sin_addr) != 1) return false;
    result.sin_family = AF_INET;
    *address = result;
    return true;
}

// The queries and their targets stay in the map. Only the scheduling is removed and each run-loop
// list is cleared, so a later scheduleOnRunLoop can schedule them again.
void Reachability::stopListeningForReachabilityChanges() {
    for (auto& [key, query] : reachabilityQueries_) {
        if (const auto& ref = query->reachabilityRef())
            for (platform::RunLoop* loop : query->runLoops()) ref->unscheduleFromRunLoop(*loop, platform::kDefaultMode);
        query->removeAllRunLoops();
    }
}
