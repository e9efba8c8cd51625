/*
 * Keeps, under one mutex, a set of ad ids for each screen and a map from hook to banner view for
 * each screen. The process-wide instance lives in a slot guarded by its own mutex. Assigning an ad
 * inserts its id into the screen's set and succeeds only when the id was absent. Removing erases
 * one id or empties the screen's set. Banners are stored with emplace, so the first one for a hook
 * stays, and unassigning moves the banner out before the table lock is released.
 */
#include "src/analytics/ads/flurry_ad_assignment.h"

#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_instance_slot.h"

std::shared_ptr<FlurryAdAssignment> FlurryAdAssignment::createInstance() {
    auto& slot = FlurryInstanceSlot<FlurryAdAssignment>::shared();
    std::lock_guard lock(slot.mutex);
    // The check and the creation both happen under the slot's lock, so two threads calling at once
    // get the same instance; later calls return it unchanged.
    if (!slot.instance) slot.instance = std::make_shared<FlurryAdAssignment>();
    return slot.instance;
}

std::shared_ptr<FlurryAdAssignment> FlurryAdAssignment::instance() {
    auto& slot = FlurryInstanceSlot<FlurryAdAssignment>::shared();
    std::lock_guard lock(slot.mutex);
    return slot.instance;
}

std::shared_ptr<const FlurryAd> FlurryAdAssignment::assignAdParentName(const std::shared_ptr<const FlurryAd>& ad, const ParentName& parentName) {
    // A null ad comes back as it is, and a missing parent name lets the ad show without recording
    // anything.
    if (!parentName || !ad) return ad;
    std::lock_guard lock(mutex_);
    // operator[] makes the parent's set on first use, and insert's second member is false when the
    // id is already there: ad 42 assigned twice to one screen yields the ad the first time, then
    // null.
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
    // operator[] leaves an empty set behind even for a parent name never seen before.
    adAssignmentMap_[*parentName].clear();
}

void FlurryAdAssignment::assignBannerHookParentName(const std::shared_ptr<platform::View>& banner,
                                                    const std::optional<std::string>& hook, const ParentName& parentName) {
    if (!hook || !parentName || !banner) return;
    std::lock_guard lock(mutex_);
    // emplace does nothing when the hook already has a banner, so the earlier banner is kept and
    // the new one is not stored.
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
        // The table entry is erased right after the move; if the table held the last reference,
        // the banner dies when released goes out of scope at the end of the function.
        released = std::move(banner->second);
        parent->second.erase(banner);
    }
}
