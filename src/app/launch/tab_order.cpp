/*
 * Reads and writes the tab order as a title-to-position dictionary in the standard user defaults.
 */
#include "src/app/launch/tab_order.h"

#include "platform/foundation/user_defaults.h"

std::optional<std::vector<int>> savedTabPositions(const std::vector<std::optional<std::string>>& titles) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    platform::Value saved = defaults->dictionaryForKey(kTabBarItemOrderKey);
    std::vector<int> positions;
    std::vector<bool> taken(titles.size(), false);
    // A missing dictionary counts as incomplete, which also removes the key.
    bool complete = !saved.isNull();
    for (std::size_t i = 0; complete && i < titles.size(); ++i) {
        // A module without a title cannot be placed, so the whole saved order is dropped.
        const platform::Value& entry = titles[i] ? saved[*titles[i]] : platform::Value::null();
        if (entry.isNull()) {
            complete = false;
            break;
        }
        long long position = entry.longLongValue();
        // Titles News, Photos and Map saved as 2, 0 and 1 give [2, 0, 1]. Two titles sharing a
        // position, a repeated configured title, or position 3 among three modules all fail. Saved
        // keys for titles no longer configured are never read.
        if (position < 0 || std::size_t(position) >= titles.size() || taken[std::size_t(position)]) {
            complete = false;
            break;
        }
        taken[std::size_t(position)] = true;
        positions.push_back(int(position));
    }
    if (!complete) {
        defaults->removeObjectForKey(kTabBarItemOrderKey);
        return std::nullopt;
    }
    return positions;
}

void saveTabOrder(const std::vector<std::string>& titlesInOrder) {
    platform::Value order = platform::Value::dictionary();
    for (std::size_t i = 0; i < titlesInOrder.size(); ++i) order.set(titlesInOrder[i], platform::Value(int(i)));
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey(order, kTabBarItemOrderKey);
    // Writes the defaults out now instead of leaving it to a later synchronisation.
    defaults->synchronize();
}
