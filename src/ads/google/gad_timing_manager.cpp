/*
 * Holds timings as an ordered list of (category, timings) pairs, each list newest first. The
 * shared manager fills this from the user defaults on creation and writes it back on application
 * termination and in its destructor. Every save overwrites the whole stored dictionary. Timings
 * are matched by pointer identity, not by contents.
 */
#include "src/ads/google/gad_timing_manager.h"

#include <algorithm>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/application.h"

namespace {

struct SharedTimingManager {
    std::shared_ptr<GADTimingManager> manager;
};

std::shared_ptr<SharedTimingManager> sharedSlot() {
    return platform::Singletons::instance<SharedTimingManager>([] { return std::make_shared<SharedTimingManager>(); });
}

}  // namespace

std::shared_ptr<GADTimingManager> GADTimingManager::sharedManager() {
    auto slot = sharedSlot();
    // Order matters here. Loading must come first because it clears timings_. observeTermination
    // needs shared_from_this, which works only once the manager is owned by a shared_ptr, as it is
    // here.
    if (!slot->manager) {
        slot->manager = std::make_shared<GADTimingManager>();
        slot->manager->loadPersistentTimings();
        slot->manager->observeTermination();
    }
    return slot->manager;
}

void GADTimingManager::releaseSharedManager() { sharedSlot()->manager.reset(); }

GADTimingManager::GADTimingManager() : defaults_(platform::UserDefaults::standardUserDefaults()) {}

// Dropping the last reference, for example after releaseSharedManager, writes the current timings
// to the user defaults.
GADTimingManager::~GADTimingManager() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    savePersistentTimings();
}

void GADTimingManager::observeTermination() {
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), platform::kApplicationWillTerminateNotification, nullptr,
        [weak = weak_from_this()](const platform::Notification&) {
            if (auto self = weak.lock()) self->savePersistentTimings();
        });
}

std::shared_ptr<GADTiming> GADTimingManager::managedTimingForCategory(const std::string& category) {
    auto timing = GADTiming::initWithCategory(category);
    addTiming(timing);
    return timing;
}

void GADTimingManager::addTiming(const std::shared_ptr<GADTiming>& timing) {
    if (!timing) return;
    // Categories keep the order in which they first appeared; a new category goes to the end of
    // the outer list.
    auto entry = std::find_if(timings_.begin(), timings_.end(), [&](const auto& e) { return e.first == timing->category(); });
    if (entry == timings_.end()) {
        timings_.push_back({timing->category(), {timing}});
        return;
    }
    auto& list = entry->second;
    // Within a category the newest goes to the front. Adding the same pointer twice leaves the
    // list unchanged.
    if (std::find(list.begin(), list.end(), timing) == list.end()) list.insert(list.begin(), timing);
}

void GADTimingManager::removeTiming(const std::shared_ptr<GADTiming>& timing) {
    if (!timing) return;
    // The category entry stays even when its list becomes empty. It is still reported by
    // allCategories and saved as an empty array.
    for (auto& [category, list] : timings_) std::erase(list, timing);
}

std::shared_ptr<GADTiming> GADTimingManager::newestTimingForCategory(const std::string& category) const {
    auto list = timingsForCategory(category);
    // The list is newest first, so front() is the latest added timing.
    return list.empty() ? nullptr : list.front();
}

// Returns a copy of the list, so later changes to the manager do not alter it.
std::vector<std::shared_ptr<GADTiming>> GADTimingManager::timingsForCategory(const std::string& category) const {
    for (const auto& [name, list] : timings_)
        if (name == category) return list;
    return {};
}

void GADTimingManager::removeAllTimingsForCategory(const std::string& category) {
    std::erase_if(timings_, [&](const auto& e) { return e.first == category; });
}

std::vector<std::string> GADTimingManager::allCategories() const {
    std::vector<std::string> out;
    for (const auto& entry : timings_) out.push_back(entry.first);
    return out;
}

std::vector<std::shared_ptr<GADTiming>> GADTimingManager::allTimings() const {
    std::vector<std::shared_ptr<GADTiming>> out;
    for (const auto& entry : timings_) out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

void GADTimingManager::savePersistentTimings() {
    auto stored = platform::Value::dictionary();
    for (const auto& [category, list] : timings_) {
        auto items = platform::Value::array();
        for (const auto& timing : list) items.append(timing->dictionaryRepresentation());
        stored.set(category, items);
    }
    // The stored dictionary replaces whatever was under the key, so categories removed in memory
    // vanish from storage too.
    defaults_->setObjectForKey(stored, kGADTimingsUserDefaultsKey);
    defaults_->synchronize();
}

void GADTimingManager::loadPersistentTimings() {
    // Clearing first makes loading a full replacement, discarding timings not yet saved.
    timings_.clear();
    const platform::Value stored = defaults_->dictionaryForKey(kGADTimingsUserDefaultsKey);
    const auto* categories = stored.dictionaryIf();
    if (!categories) return;
    // Category order follows the stored dictionary's iteration order, not the order of the
    // previous run.
    for (const auto& [category, items] : *categories) {
        std::vector<std::shared_ptr<GADTiming>> list;
        if (const auto* array = items.arrayIf())
            for (const auto& item : *array)
                if (auto timing = GADTiming::initWithDictionaryRepresentation(item)) list.push_back(timing);
        timings_.push_back({category, std::move(list)});
    }
}
