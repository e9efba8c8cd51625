// AdMobSearchBar: the live search bar at the top of a search ad's page. It wraps a
// platform search bar (black tint, no autocorrection or autocapitalisation, Cancel shown)
// and, given the ad's icon, paints that icon at the left over a background stretched from
// the bar's own look, the bar itself starting right of the icon:
//
//   |[icon]|  search field ............  Cancel |
//    tile     the inner bar (flexible width)
//
// tileImageViewWithFrameImageSearchBar is that background, also used by the search banner's
// picture (AdMobSearchAdView).
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace platform {
class Image;
class ImageView;
class SearchBar;
class SearchBarDelegate;
}  // namespace platform

class AdMobSearchBar : public platform::View {
public:
    // `tileImage` may be null: the bar then covers the whole frame.
    AdMobSearchBar(platform::Rect frame, const std::shared_ptr<platform::Image>& tileImage);

    const std::shared_ptr<platform::SearchBar>& searchBar() const { return searchBar_; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void setShowsCancelButton(bool shows);
    const std::string& placeholder() const;
    void setPlaceholder(std::string placeholder);
    const std::string& text() const;
    void setText(std::string text);
    std::shared_ptr<platform::SearchBarDelegate> delegate() const;
    void setDelegate(std::weak_ptr<platform::SearchBarDelegate> delegate);

    // An image view of `frame` whose picture is `bar`'s left pixel column repeated across
    // the width, with `icon` bevelled at its tile place (x 6, centred up and down).
    static std::shared_ptr<platform::ImageView> tileImageViewWithFrameImageSearchBar(
        platform::Rect frame, const std::shared_ptr<platform::Image>& icon, platform::View& bar);
    // That picture, drawn into the current context at `size`.
    static void drawTileBackground(platform::Size size, const std::shared_ptr<platform::Image>& icon,
                                   platform::View& bar);

    std::string kindName() const override { return "AdMobSearchBar"; }

private:
    std::shared_ptr<platform::SearchBar> searchBar_;
};
