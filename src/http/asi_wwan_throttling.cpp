// The mobile-network rule of ASIHTTPRequest's bandwidth account: a limit that applies
// only while the default route goes over the mobile (carrier) network. The monitor is a
// reachability target for the default route, scheduled on the main run loop; each change
// it reports re-evaluates the rule there.
#include <arpa/inet.h>

#include "platform/foundation/run_loop.h"
#include "platform/net/network_reachability.h"
#include "src/http/asi_bandwidth_throttling.h"
#include "src/http/asi_http_request.h"

namespace {

// What mobile networks are limited to when the caller gives no limit of its own.
constexpr unsigned long kWWANBandwidthLimit = 14800;

std::shared_ptr<platform::NetworkReachability> defaultRouteMonitor() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return platform::NetworkReachability::createWithAddress(address);
}

}  // namespace

// Turning throttling on applies kWWANBandwidthLimit. Turning it off first stops the monitoring,
// then clears the limit, the WWAN-only flag and the throttled state under one lock, so no
// half-cleared rule is ever seen.
void ASIHTTPRequest::setShouldThrottleBandwidthForWWAN(bool throttle) {
    if (throttle) {
        throttleBandwidthForWWANUsingLimit(kWWANBandwidthLimit);
        return;
    }
    unsubscribeFromNetworkReachabilityNotifications();
    auto account = asi_detail::bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    account->maxBandwidthPerSecond = 0;
    account->shouldThrottleBandwithForWWANOnly = false;
    account->isBandwidthThrottled = false;
}

// The limit and the WWAN-only rule are recorded first. The current route is then checked at once,
// so throttling applies before any route change is reported.
void ASIHTTPRequest::throttleBandwidthForWWANUsingLimit(unsigned long limit) {
    {
        auto account = asi_detail::bandwidthAccount();
        std::lock_guard lock(account->bandwidthThrottlingLock);
        account->shouldThrottleBandwithForWWANOnly = true;
        account->maxBandwidthPerSecond = limit;
    }
    registerForNetworkReachabilityNotifications();
    reachabilityChanged();
}

// Uses the shared monitor when there is one, otherwise a throwaway monitor for this single check.
// The result is true only when both Reachable and IsWWAN are set; a missing monitor or unreadable
// flags count as not mobile.
bool ASIHTTPRequest::isNetworkReachableViaWWAN() {
    std::shared_ptr<platform::NetworkReachability> monitor;
    {
        auto account = asi_detail::bandwidthAccount();
        std::lock_guard lock(account->bandwidthThrottlingLock);
        monitor = account->wwanMonitor;
    }
    if (!monitor) monitor = defaultRouteMonitor();
    std::uint32_t flags = 0;
    if (!monitor || !monitor->getFlags(&flags)) return false;
    return (flags & platform::kNetworkReachabilityFlagsReachable) && (flags & platform::kNetworkReachabilityFlagsIsWWAN);
}

// At most one monitor is made: a second call returns while the first monitor exists. Scheduling is
// posted to the main loop, so it happens there whichever thread calls.
void ASIHTTPRequest::registerForNetworkReachabilityNotifications() {
    auto account = asi_detail::bandwidthAccount();
    std::shared_ptr<platform::NetworkReachability> monitor;
    {
        std::lock_guard lock(account->bandwidthThrottlingLock);
        if (account->wwanMonitor) return;
        monitor = account->wwanMonitor = defaultRouteMonitor();
    }
    if (!monitor) return;
    monitor->setCallback([](platform::NetworkReachability&, std::uint32_t) { reachabilityChanged(); });
    platform::RunLoop::main().invoke([monitor] { monitor->scheduleWithRunLoop(platform::RunLoop::main(), platform::kDefaultMode); });
}

// The monitor is moved out under the lock, so the account stops holding it. Its callback is
// cleared before it is unscheduled, so no further change reaches reachabilityChanged.
void ASIHTTPRequest::unsubscribeFromNetworkReachabilityNotifications() {
    auto account = asi_detail::bandwidthAccount();
    std::shared_ptr<platform::NetworkReachability> monitor;
    {
        std::lock_guard lock(account->bandwidthThrottlingLock);
        monitor = std::move(account->wwanMonitor);
    }
    if (!monitor) return;
    monitor->setCallback(nullptr);
    monitor->unscheduleFromRunLoop(platform::RunLoop::main(), platform::kDefaultMode);
}

// The route is checked before the lock is taken, because isNetworkReachableViaWWAN takes the same
// lock itself.
void ASIHTTPRequest::reachabilityChanged() {
    bool viaWWAN = isNetworkReachableViaWWAN();
    auto account = asi_detail::bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    account->isBandwidthThrottled = viaWWAN;
}
