// FlurryAdAssignment: which ads are on show on which screen, and which banner serves which
// hook there, so that one screen never shows the same ad twice and asking twice for a hook
// on a screen gives the same banner. A screen is known by its parent name, the description
// of its view or view controller; a request without a parent name records nothing.
//
//   auto assignment = FlurryAdAssignment::instance();       // made with the ad parser
//   if (assignment->assignAdParentName(ad, parentName)) show(ad);      // null: already on that screen
//   assignment->removeAdParentName(ad, parentName);                    // before a banner's refresh
//
// The tables own what they hold: a registered banner lives until it is unassigned.
// Thread-safe: the ad parser assigns on the upload thread, the views on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace platform {
class View;
}
class FlurryAd;

class FlurryAdAssignment {
public:
    // The run's instance, made on the first call.
    static std::shared_ptr<FlurryAdAssignment> createInstance();
    // Null before createInstance.
    static std::shared_ptr<FlurryAdAssignment> instance();

    using ParentName = std::optional<std::string>;

    // The ad when it may be shown on the parent (and it is then on show there), else null.
    std::shared_ptr<const FlurryAd> assignAdParentName(const std::shared_ptr<const FlurryAd>& ad, const ParentName& parentName);
    void removeAdParentName(const std::shared_ptr<const FlurryAd>& ad, const ParentName& parentName);
    void removeAdsOnParentName(const ParentName& parentName);

    // The first banner registered for a hook on a parent stays until it is unassigned.
    void assignBannerHookParentName(const std::shared_ptr<platform::View>& banner, const std::optional<std::string>& hook,
                                    const ParentName& parentName);
    std::shared_ptr<platform::View> assignedBannerParentName(const std::optional<std::string>& hook, const ParentName& parentName) const;
    void unassignBannerParentName(const std::optional<std::string>& hook, const ParentName& parentName);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::set<std::int64_t>> adAssignmentMap_;
    std::map<std::string, std::map<std::string, std::shared_ptr<platform::View>>> bannerAssignmentMap_;
};
