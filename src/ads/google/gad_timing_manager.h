// GADTimingManager: the Google ad library's timings by category, newest first, kept in the
// user default "google_timings" so a measurement taken in one run is reported in the next.
// The shared manager loads them when it is made and saves them when the application
// terminates and when it goes.
//
//   auto timing = GADTimingManager::sharedManager()->managedTimingForCategory("request");
//   timing->start();  ...  timing->end();
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "src/ads/google/gad_timing.h"

inline constexpr const char* kGADTimingsUserDefaultsKey = "google_timings";

class GADTimingManager : public std::enable_shared_from_this<GADTimingManager> {
public:
    // Made on first use in a launch (and again after releaseSharedManager).
    static std::shared_ptr<GADTimingManager> sharedManager();
    static void releaseSharedManager();

    GADTimingManager();
    ~GADTimingManager();
    GADTimingManager(const GADTimingManager&) = delete;
    GADTimingManager& operator=(const GADTimingManager&) = delete;

    // A new timing of the category, added, not yet started.
    std::shared_ptr<GADTiming> managedTimingForCategory(const std::string& category);
    // At the front of its category's list, unless it is already there.
    void addTiming(const std::shared_ptr<GADTiming>& timing);
    void removeTiming(const std::shared_ptr<GADTiming>& timing);
    std::shared_ptr<GADTiming> newestTimingForCategory(const std::string& category) const;
    std::vector<std::shared_ptr<GADTiming>> timingsForCategory(const std::string& category) const;
    void removeAllTimingsForCategory(const std::string& category);
    std::vector<std::string> allCategories() const;
    std::vector<std::shared_ptr<GADTiming>> allTimings() const;

    void savePersistentTimings();
    void loadPersistentTimings();

private:
    void observeTermination();

    std::shared_ptr<platform::UserDefaults> defaults_;
    std::vector<std::pair<std::string, std::vector<std::shared_ptr<GADTiming>>>> timings_;
};
