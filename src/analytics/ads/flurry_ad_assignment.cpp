#include "src/analytics/ads/flurry_ad_assignment.h"

#include "platform/foundation/singletons.h"
#include "src/analytics/ads/flurry_ad.h"

namespace {

struct AssignmentHolder {
    std::mutex mutex;
    std::shared_ptr<FlurryAdAssignment> assignment;
};

AssignmentHolder& holder() {
    return *platform::Singletons::instance<AssignmentHolder>([] { return std::make_shared<AssignmentHolder>(); });
}

}  // namespace

std::shared_ptr<FlurryAdAssignment> FlurryAdAssignment::createInstance() {
    AssignmentHolder& h = holder();
    std::lock_guard lock(h.mutex);
    if (!h.assignment) h.assignment = std::make_shared<FlurryAdAssignment>();
    return h.assignment;
}

std::shared_ptr<FlurryAdAssignment> FlurryAdAssignment::instance() {
    AssignmentHolder& h = holder();
    std::lock_guard lock(h.mutex);
    return h.assignment;
}

std::shared_ptr<const FlurryAd> FlurryAdAssignment::assignAdParentName(const std::shared_ptr<const FlurryAd>& ad, const ParentName& parentName) {
    if (!parentName || !ad) return ad;
    std::lock_guard lock(mutex_);
    return adAssignmentMap_[*parentName].insert(ad->adId).second ? ad : nullptr;
}

void FlurryAdAssignment::removeAdParentName(const std::shared_ptr<const FlurryAd>& ad, const ParentName& parentName) {
    if (!parentName || !ad) return;
    std::lock_guard lock(mutex_);
    auto found = adAssignmentMap_.find(*parentName);
    if (found != adAssignmentMap_.end()) found->second.erase(ad->adId);
}

void FlurryAdAssignment::removeAdsOnParentName(const ParentName& parentName) {
    if (!parentName) return;
    std::lock_guard lock(mutex_);
    adAssignmentMap_[*parentName].clear();
}

void FlurryAdAssignment::assignBannerHookParentName(const std::shared_ptr<platform::View>& banner,
                                                    const std::optional<std::string>& hook, const ParentName& parentName) {
    if (!hook || !parentName || !banner) return;
    std::lock_guard lock(mutex_);
    bannerAssignmentMap_[*parentName].emplace(*hook, banner);
}

std::shared_ptr<platform::View> FlurryAdAssignment::assignedBannerParentName(const std::optional<std::string>& hook,
                                                                   const ParentName& parentName) const {
    if (!hook || !parentName) return nullptr;
    std::lock_guard lock(mutex_);
    auto parent = bannerAssignmentMap_.find(*parentName);
    if (parent == bannerAssignmentMap_.end()) return nullptr;
    auto banner = parent->second.find(*hook);
    return banner == parent->second.end() ? nullptr : banner->second;
}

void FlurryAdAssignment::unassignBannerParentName(const std::optional<std::string>& hook, const ParentName& parentName) {
    if (!hook || !parentName) return;
    std::shared_ptr<platform::View> released;  // let go outside the lock: a banner's teardown may come back here
    {
        std::lock_guard lock(mutex_);
        auto parent = bannerAssignmentMap_.find(*parentName);
        if (parent == bannerAssignmentMap_.end()) return;
        auto banner = parent->second.find(*hook);
        if (banner == parent->second.end()) return;
        released = std::move(banner->second);
        parent->second.erase(banner);
    }
}
