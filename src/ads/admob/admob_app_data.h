// AdMobAppData: the host application's names that the ad request reports, read from the
// main bundle's Info.plist ("CFBundleDisplayName", "CFBundleName", "CFBundleIdentifier");
// each may be missing.
//
// One per launch (a Singletons member); thread-safe (it does not change).
#pragma once

#include <memory>
#include <optional>
#include <string>

class AdMobAppData {
public:
    static std::shared_ptr<AdMobAppData> sharedAppData();
    // Reads the main bundle; use sharedAppData().
    AdMobAppData();

    const std::optional<std::string>& bundleDisplayName() const { return bundleDisplayName_; }
    const std::optional<std::string>& bundleName() const { return bundleName_; }
    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }

private:
    std::optional<std::string> bundleDisplayName_;
    std::optional<std::string> bundleName_;
    std::optional<std::string> bundleIdentifier_;
};
