/*
 * Builds tab bar items either from a title, image and tag, or from a system kind. A system kind
 * takes its title from a fixed English table and records the kind in system_. The system
 * constructor sets no image.
 */
#include "platform/ui/tab_bar_item.h"

namespace platform {

namespace {
const char* tabBarSystemTitle(TabBarSystemItem item) {
    switch (item) {
        case TabBarSystemItem::More: return "More";
        case TabBarSystemItem::Favorites: return "Favorites";
        case TabBarSystemItem::Featured: return "Featured";
        case TabBarSystemItem::TopRated: return "Top Rated";
        case TabBarSystemItem::Recents: return "Recents";
        case TabBarSystemItem::Contacts: return "Contacts";
        case TabBarSystemItem::History: return "History";
        case TabBarSystemItem::Bookmarks: return "Bookmarks";
        case TabBarSystemItem::Search: return "Search";
        case TabBarSystemItem::Downloads: return "Downloads";
        case TabBarSystemItem::MostRecent: return "Most Recent";
        case TabBarSystemItem::MostViewed: return "Most Viewed";
    }
    // A value outside the listed kinds gives an empty title.
    return "";
}
}  // namespace

TabBarItem::TabBarItem(std::string title, std::shared_ptr<Image> image, int tag) {
    setTitle(std::move(title));
    setImage(std::move(image));
    setTag(tag);
}

// The kind is stored before the title is set from the table.
TabBarItem::TabBarItem(TabBarSystemItem item, int tag) : system_(item) {
    setTitle(tabBarSystemTitle(item));
    setTag(tag);
}

}  // namespace platform
