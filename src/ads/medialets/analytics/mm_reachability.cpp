/*
 * Turns system reachability flags into status codes: 0 (NotConnected), 1 (CDNConnected, a
 * transient connection) and 2 (WiFiConnected, reachable any other way). The MMReachability
 * singleton keeps one MMReachabilityQuery per host-name or address string in queries_, creates it
 * on first use and schedules it on the calling thread's current run loop. Each query holds its
 * reachability reference and the run loops it is scheduled on. When notifications are enabled, a
 * flag change posts kNetworkReachabilityChangedNotification with no status attached, so listeners
 * read the status again through these methods. Queries unschedule themselves when they are stopped
 * or destroyed.
 */
#include "src/ads/medialets/analytics/mm_reachability.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"

namespace {

// The all-zero address stands for the default route, that is, any way off the device.
constexpr const char* kDefaultRouteAddress = "0.0.0.0";
// The IPv4 link-local network, which ad-hoc Wi-Fi uses.
constexpr const char* kLinkLocalAddress = "169.254.0.0";

int statusFromFlags(std::uint32_t flags) {
    if (!MMReachability::isReachableWithoutRequiringConnection(flags)) return 0;
    // A reachable target reports 1 when the path is transient and 2 otherwise.
    return (flags & platform::kNetworkReachabilityFlagsTransientConnection) ? 1 : 2;
}

}  // namespace

// ---- MMReachabilityQuery

MMReachabilityQuery::MMReachabilityQuery(std::shared_ptr<platform::NetworkReachability> reachabilityRef,
                                         std::string hostNameOrAddress)
    : reachabilityRef_(std::move(reachabilityRef)), hostNameOrAddress_(std::move(hostNameOrAddress)) {}

// Unschedules from every run loop it was added to, so no callback outlives the query.
MMReachabilityQuery::~MMReachabilityQuery() { stopListening(); }

void MMReachabilityQuery::scheduleOnRunLoop(platform::RunLoop* loop) {
    // Does nothing when notifications are disabled, when the loop is null, or when the loop is
    // already scheduled, so repeated calls never schedule twice.
    if (!MMReachability::sharedReachability()->networkStatusNotificationsEnabled() || !loop ||
        isScheduledOnRunLoop(loop))
        return;
    // The loop is recorded only when the callback was installed and scheduling succeeded, so
    // stopListening unschedules only real schedules.
    if (startListeningForReachabilityChangesOnRunLoop(reachabilityRef_, loop)) runLoops_.push_back(loop);
}

bool MMReachabilityQuery::isScheduledOnRunLoop(const platform::RunLoop* loop) const {
    return std::find(runLoops_.begin(), runLoops_.end(), loop) != runLoops_.end();
}

platform::RunLoop* MMReachabilityQuery::startListeningForReachabilityChangesOnRunLoop(
    const std::shared_ptr<platform::NetworkReachability>& ref, platform::RunLoop* loop) {
    if (!ref || !loop) return nullptr;
    // The callback ignores its arguments and posts a bare notification; every query's change looks
    // the same to listeners.
    bool installed = ref->setCallback([](platform::NetworkReachability&, std::uint32_t) {
        platform::NotificationCenter::defaultCenter().post(kNetworkReachabilityChangedNotification);
    });
    if (!installed || !ref->scheduleWithRunLoop(*loop, platform::kDefaultMode)) return nullptr;
    return loop;
}

void MMReachabilityQuery::stopListening() {
    // Every recorded loop is unscheduled in the default mode, the mode it was scheduled in.
    // Clearing the list afterwards lets the query be scheduled again later.
    for (platform::RunLoop* loop : runLoops_) reachabilityRef_->unscheduleFromRunLoop(*loop, platform::kDefaultMode);
    runLoops_.clear();
}

// ---- MMReachability

std::shared_ptr<MMReachability> MMReachability::sharedReachability() {
    return platform::Singletons::instance<MMReachability>([] { return std::make_shared<MMReachability>(); });
}

MMReachability::~MMReachability() { stopListeningForReachabilityChanges(); }

std::string MMReachability::stringFromNetworkStatus(int status) {
    switch (status) {
        // These numbers match the codes statusFromFlags returns.
        case 0: return "NotConnected";
        case 1: return "CDNConnected";
        case 2: return "WiFiConnected";
        default: return "InvalidNetworkStatus";
    }
}

int MMReachability::networkStatusFromString(const std::string& text) {
    if (text == "CDNConnected") return 1;
    if (text == "WiFiConnected") return 2;
    // Any other text gives 0, including "InvalidNetworkStatus", the name for codes outside 0 to 2.
    return 0;
}

bool MMReachability::isReachableWithoutRequiringConnection(std::uint32_t flags) {
    bool reachable = flags & platform::kNetworkReachabilityFlagsReachable;
    bool viaWWAN = flags & platform::kNetworkReachabilityFlagsIsWWAN;
    bool needsConnection = flags & platform::kNetworkReachabilityFlagsConnectionRequired;
    // Example: Reachable with ConnectionRequired but not WWAN gives false, while Reachable with
    // WWAN gives true even if a connection is required.
    return reachable && (viaWWAN || !needsConnection);
}

int MMReachability::internetConnectionStatus() {
    std::uint32_t flags = 0;
    // If the flags cannot be read, the status is 0.
    if (!addressQuery(kDefaultRouteAddress)->reachabilityRef()->getFlags(&flags)) return 0;
    // A direct default route is a local network without a way out.
    if (flags & platform::kNetworkReachabilityFlagsIsDirect) return 0;
    return statusFromFlags(flags);
}

int MMReachability::localWiFiConnectionStatus() {
    std::uint32_t flags = 0;
    bool available = isAdHocWiFiNetworkAvailableFlags(&flags);
    // The result is 2 only when the link-local network is reachable and directly attached; every
    // other case is 0.
    return available && (flags & platform::kNetworkReachabilityFlagsIsDirect) ? 2 : 0;
}

int MMReachability::remoteHostStatus() {
    std::shared_ptr<platform::NetworkReachability> ref;
    // A host name takes precedence over an address. If neither is set and the assertion returns,
    // ref stays null and the status is 0.
    if (hostName_)
        ref = reachabilityRefForHostName(*hostName_);
    else if (address_)
        ref = reachabilityRefForAddress(*address_);
    else
        platform::assertFailure("No hostName or address specified. Cannot determine reachability.");
    std::uint32_t flags = 0;
    if (!ref || !ref->getFlags(&flags)) return 0;
    return statusFromFlags(flags);
}

bool MMReachability::isHostReachable(const std::string& hostName) {
    auto ref = platform::NetworkReachability::createWithName(hostName);
    std::uint32_t flags = 0;
    // Creates a new reference on every call and bypasses the queries_ cache.
    return ref && ref->getFlags(&flags) && isReachableWithoutRequiringConnection(flags);
}

bool MMReachability::isNetworkAvailableFlags(std::uint32_t* outFlags) {
    std::uint32_t flags = 0;
    bool read = addressQuery(kDefaultRouteAddress)->reachabilityRef()->getFlags(&flags);
    // outFlags receives the flags even when reading them failed; in that case they are still 0.
    if (outFlags) *outFlags = flags;
    return read && isReachableWithoutRequiringConnection(flags);
}

bool MMReachability::isAdHocWiFiNetworkAvailableFlags(std::uint32_t* outFlags) {
    std::uint32_t flags = 0;
    bool read = addressQuery(kLinkLocalAddress)->reachabilityRef()->getFlags(&flags);
    if (outFlags) *outFlags = flags;
    return read && isReachableWithoutRequiringConnection(flags);
}

std::shared_ptr<platform::NetworkReachability> MMReachability::reachabilityRefForHostName(const std::string& hostName) {
    if (hostName.empty()) return nullptr;
    // Host names and addresses share one cache, keyed by the exact string.
    if (auto found = queries_.find(hostName); found != queries_.end()) return found->second->reachabilityRef();
    auto ref = platform::NetworkReachability::createWithName(hostName);
    if (!ref) platform::assertFailure(platform::format("Failed to create SCNetworkReachabilityRef for host: %@", hostName));
    return remember(std::move(ref), hostName)->reachabilityRef();
}

std::shared_ptr<platform::NetworkReachability> MMReachability::reachabilityRefForAddress(const std::string& address) {
    if (address.empty()) return nullptr;
    if (auto found = queries_.find(address); found != queries_.end()) return found->second->reachabilityRef();
    sockaddr_in socketAddress{};
    if (!addressFromStringAddress(address, &socketAddress))
        platform::assertFailure(platform::format("Failed to convert an IP address string to a sockaddr_in: %@", address));
    auto ref = platform::NetworkReachability::createWithAddress(socketAddress);
    if (!ref)
        platform::assertFailure(platform::format("Failed to create SCNetworkReachabilityRef for address: %@", address));
    return remember(std::move(ref), address)->reachabilityRef();
}

bool MMReachability::addressFromStringAddress(const std::string& text, sockaddr_in* address) {
    if (!address) return false;
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    // inet_pton returns 1 only for a valid dotted IPv4 string; 0 (bad text) and -1 (error) both
    // give false.
    return inet_pton(AF_INET, text.c_str(), &address->sin_addr) == 1;
}

void MMReachability::stopListeningForReachabilityChanges() {
    // The queries stay in queries_; a later addressQuery or remember schedules them again on the
    // caller's run loop.
    for (auto& [key, query] : queries_) query->stopListening();
}

std::shared_ptr<MMReachabilityQuery> MMReachability::addressQuery(const std::string& address) {
    auto found = queries_.find(address);
    std::shared_ptr<MMReachabilityQuery> query;
    if (found != queries_.end()) {
        query = found->second;
    } else {
        sockaddr_in socketAddress{};
        addressFromStringAddress(address, &socketAddress);
        query = std::make_shared<MMReachabilityQuery>(platform::NetworkReachability::createWithAddress(socketAddress), address);
        queries_[address] = query;
    }
    // Scheduling runs on every lookup, not only on creation, but a loop that is already recorded
    // is skipped.
    query->scheduleOnRunLoop(&platform::RunLoop::current());
    return query;
}

std::shared_ptr<MMReachabilityQuery> MMReachability::remember(std::shared_ptr<platform::NetworkReachability> ref,
                                                              const std::string& key) {
    auto query = std::make_shared<MMReachabilityQuery>(std::move(ref), key);
    // Replaces any query already stored under the same key.
    queries_[key] = query;
    query->scheduleOnRunLoop(&platform::RunLoop::current());
    return query;
}
