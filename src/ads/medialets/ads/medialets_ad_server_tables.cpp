/*
 * Lookup tables of the ad server map slot type numbers to display names and frame sizes, and ad
 * type numbers and main-file extensions to view controller class names. They also give the two
 * cache folders under the analytics manager's library directory. Every lookup has a fallback, so
 * unknown input yields "Other", a zero size or the HTML controller rather than an error.
 */
#include <array>
#include <string_view>

#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

namespace {

struct SlotType {
    const char* name;
    platform::Size frame;
};

// Types 1 to 9; any other is "Other" with a zero size.
constexpr std::array<SlotType, 9> kSlotTypes{{
    {"300x50 Portrait Banner", {300, 50}},
    {"300x75 Portrait Banner", {300, 75}},
    {"320x50 Portrait Banner", {320, 50}},
    {"480x48 Landscape Banner", {480, 48}},
    {"320x480 Portrait Interstitial", {320, 480}},
    {"480x320 Landscape Interstitial", {480, 320}},
    {"480x320 Landscape Movie", {480, 320}},
    {"200x70 Portrait Banner", {200, 70}},
    {"320x65 Portrait Banner", {320, 65}},
}};

// Slot types are 1-based: type 3 reads kSlotTypes[2], "320x50 Portrait Banner", while 0, negatives
// and 10 or above give nullptr.
const SlotType* slotType(int type) {
    if (type < 1 || type > int(kSlotTypes.size())) return nullptr;
    return &kSlotTypes[std::size_t(type - 1)];
}

constexpr const char* kHTMLController = "MMHTMLAdViewController";
constexpr const char* kImageController = "MMImageAdViewController";
constexpr const char* kAnimatedController = "MMAnimatedAdViewController";
constexpr const char* kMovieController = "MMMovieAdViewController";

}  // namespace

std::string MedialetsAdServer::cachedAdsFolderPath() {
    return MedialetsAnalyticsManager::libraryDirectory() + "/Medialets/MMAdCache";
}

std::string MedialetsAdServer::cachedCloseButtonsFolderPath() {
    return MedialetsAnalyticsManager::libraryDirectory() + "/Medialets/MMCloseButtonCache";
}

// Ad types 1, 4 and 7 map to the image controller, 2, 5 and 8 to the animated one, and 10 to the
// movie one. Every other type, 3, 6 and 9 included, falls to HTML.
std::string MedialetsAdServer::defaultAvcClassNameForAdType(unsigned adType) {
    switch (adType) {
        case 1: case 4: case 7: return kImageController;
        case 2: case 5: case 8: return kAnimatedController;
        case 10: return kMovieController;
        default: return kHTMLController;
    }
}

// The extension is taken from the last path component only, so dots in folder names are ignored,
// and it is compared case-sensitively. "ads/x.y/banner.jpg" gives the image controller, while
// "clip.MOV" and "index" give HTML.
std::string MedialetsAdServer::defaultAvcClassNameForMainFile(const std::string& mainFile) {
    std::string_view name(mainFile);
    std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return kHTMLController;
    std::string_view extension = name.substr(dot + 1);
    for (std::string_view image : {"png", "jpg", "jpeg", "gif"})
        if (extension == image) return kImageController;
    for (std::string_view movie : {"3gp", "3gpp", "3g2", "3gp2", "mp4", "m4v", "mov", "qt", "mqv"})
        if (extension == movie) return kMovieController;
    return kHTMLController;
}

// Types outside 1 to 9 are named "Other".
std::string MedialetsAdServer::nameForSlotType(int type) {
    const SlotType* slot = slotType(type);
    return slot ? slot->name : "Other";
}

platform::Size MedialetsAdServer::frameSizeForSlotType(int type) {
    const SlotType* slot = slotType(type);
    return slot ? slot->frame : platform::Size{};
}
