// TabBarItem: one tab of a tab bar: title, image, tag and badge, or a system item ("More").
//
//   auto item = std::make_shared<platform::TabBarItem>("News", platform::Image::imageNamed("/tabbar_images/news.png"), 0);
//
// Main thread only.
#pragma once

#include <optional>

#include "platform/ui/bar_button_item.h"

namespace platform {

enum class TabBarSystemItem {
    More = 0, Favorites = 1, Featured = 2, TopRated = 3, Recents = 4, Contacts = 5, History = 6, Bookmarks = 7,
    Search = 8, Downloads = 9, MostRecent = 10, MostViewed = 11,
};

class TabBarItem : public BarItem {
public:
    TabBarItem(std::string title, std::shared_ptr<Image> image, int tag);
    TabBarItem(TabBarSystemItem systemItem, int tag);

    // Null: no badge.
    const std::optional<std::string>& badgeValue() const { return badge_; }
    void setBadgeValue(std::optional<std::string> badge) { badge_ = std::move(badge); changed(); }
    std::optional<TabBarSystemItem> systemItem() const { return system_; }

private:
    std::optional<std::string> badge_;
    std::optional<TabBarSystemItem> system_;
};

}  // namespace platform
