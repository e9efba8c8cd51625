/*
 * Turns an ad's movie reference into a URL and a flag, and builds the "Advertisement" bar whose
 * Done button runs a callback. A reference starting with http gives a remote URL with the flag
 * set. A file URL is accepted only inside one of the given folders. Any other text is resolved
 * through the localPath callback, and anything refused gives an empty result.
 */
#include "src/ads/medialets/ads/mm_ad_movie.h"

#include "platform/foundation/strings.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/color.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "src/ads/medialets/ads/mm_folder_path.h"
#include "src/ads/medialets/analytics/medialets_logging.h"

namespace {

bool beginsWithIgnoringCase(const std::string& text, std::string_view prefix) {
    return platform::rangeOfString(text, prefix, platform::CaseInsensitiveSearch | platform::AnchoredSearch).found();
}

}  // namespace

MMAdMovie resolveAdMovie(const std::string& text, const std::vector<std::string>& folders,
                         const std::function<std::optional<std::string>()>& localPath) {
    if (beginsWithIgnoringCase(text, "http")) return {platform::URL::URLWithString(text), true};
    // Text such as "filename.mp4" also starts with "file" and is refused here unless it parses as
    // a file URL inside a folder.
    if (beginsWithIgnoringCase(text, "file")) {
        auto url = platform::URL::URLWithString(text);
        if (url && url->isFileURL())
            for (const std::string& folder : folders)
                if (pathIsInsideFolder(url->path(), folder)) return {url, false};
        MedialetsLogging::logDebug("Movie URL outside the ad refused: %@", text);
        return {};
    }
    // localPath is called only for text that starts with neither prefix.
    auto path = localPath();
    if (!path) {
        MedialetsLogging::logDebug("Movie name outside the ad refused: %@", text);
        return {};
    }
    MedialetsLogging::logDebug("Movie Path %@", *path);
    return {platform::URL::fileURLWithPath(*path), false};
}

std::shared_ptr<platform::NavigationBar> makeAdvertisementBar(const std::shared_ptr<void>& target, std::function<void()> done) {
    auto bar = std::make_shared<platform::NavigationBar>(platform::Rect(0, 0, 480, 44));
    bar->setTintColor(platform::Color::blackColor());
    auto item = std::make_shared<platform::NavigationItem>("Advertisement");
    auto button = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Done);
    button->setTargetAction(target, [done = std::move(done)](platform::BarButtonItem&) { done(); });
    item->setRightBarButtonItem(button);
    bar->pushNavigationItemAnimated(item, false);
    return bar;
}
