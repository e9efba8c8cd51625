// AdMobSearchViewController: the full-screen page a search ad opens. A live search bar
// (the ad's icon at its left) sits at the top with the keyboard up; as the user types, the
// ad's suggestion service is asked for suggestions (the text and the user's demographics
// ride along), and the list under the bar shows the answer to the latest text only. A
// help page, when the ad has one, shows under the bar while the field is empty.
//
// A search (the keyboard's Search button or a suggestion row) is a click of the ad that
// opened the page, with the demographics and "query": the click reply opens the result as a
// further landing page over this one, and dismissing that page closes this one too. A
// failed click, and Cancel, close the page.
//
//   typing (suggestions live) -> searching (input off, spinner) -> result page on top
//
// The banner's controller makes and configures the page (displaySearchWithAd...). Main
// thread only.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/search_bar.h"
#include "platform/ui/table_view.h"
#include "src/ads/admob/admob_modal_view_controller.h"

namespace platform {
class ActivityIndicatorView;
class Image;
struct Notification;
class WebView;
}  // namespace platform
class AdMobAd;
class AdMobSearchBar;
class AdMobURLDownload;

class AdMobSearchViewController : public AdMobModalViewController,
                                  public platform::SearchBarDelegate,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate {
public:
    AdMobSearchViewController();
    ~AdMobSearchViewController() override;

    // Keeps the ad and the banner, then takes the screen over from the banner with a slide.
    void presentFromViewForAdDelegate(const std::shared_ptr<AdMobView>& adView, const std::shared_ptr<AdMobAd>& ad,
                                      std::weak_ptr<AdMobDelegateWrapper> delegate);

    // ---- The page
    void loadViewWithBounds(const platform::Rect& bounds) override;
    void landingPageWillAppear() override;
    void landingPageDidAppear() override;
    void landingPageWillDisappear() override;
    bool shouldDismissWhenChildIsDismissed() override { return true; }
    // Drops the help page.
    void didReceiveMemoryWarning() override;

    // ---- Search bar
    void searchBarTextDidChange(platform::SearchBar& bar, const std::string& searchText) override;
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
    void searchBarCancelButtonClicked(platform::SearchBar& bar) override;

    // ---- Suggestion list
    long tableViewNumberOfRowsInSection(platform::TableView& tableView, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                            const platform::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    // Clicks the ad with `query` (nothing without one).
    void performSearch(const std::optional<std::string>& query);

    // ---- Configuration (before presenting) and state
    double searchBarHeight() const { return searchBarHeight_; }
    void setSearchBarHeight(double height) { searchBarHeight_ = height; }
    const std::shared_ptr<platform::Image>& tileImage() const { return tileImage_; }
    void setTileImage(std::shared_ptr<platform::Image> image) { tileImage_ = std::move(image); }
    const std::optional<std::string>& placeholderText() const { return placeholderText_; }
    void setPlaceholderText(std::optional<std::string> text) { placeholderText_ = std::move(text); }
    // The suggestion service's URL, already carrying its own query.
    const std::optional<std::string>& suggestionUrl() const { return suggestionUrl_; }
    void setSuggestionUrl(std::optional<std::string> url) { suggestionUrl_ = std::move(url); }
    const std::optional<std::string>& webpageURL() const { return webpageURL_; }
    void setWebpageURL(std::optional<std::string> url) { webpageURL_ = std::move(url); }

    const std::shared_ptr<AdMobSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<platform::TableView>& suggestionTable() const { return suggestionTable_; }
    const std::vector<std::string>& suggestionList() const { return suggestionList_; }
    std::size_t activeSuggestionDownloadCount() const { return activeSuggestionDownloads_.size(); }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<AdMobAd>& originalAd() const { return originalAd_; }

private:
    const void* observerKey() const;
    void requestSuggestionsFor(const std::string& text);
    void suggestionDownloadDidSucceed(AdMobURLDownload& download);
    void suggestionDownloadDidFail(AdMobURLDownload& download);
    void forgetDownload(AdMobURLDownload& download);
    void clearSuggestions();
    void keyboardDidShow(const platform::Notification& notification);
    void keyboardWillHide(const platform::Notification& notification);
    // The table's frame with `keyboardHeight` of the page covered.
    platform::Rect tableFrameAboveKeyboard(double keyboardHeight) const;

    std::shared_ptr<AdMobSearchBar> searchBar_;
    double searchBarHeight_ = 0;
    std::shared_ptr<platform::Image> tileImage_;
    std::optional<std::string> placeholderText_;
    std::optional<std::string> suggestionUrl_;
    std::shared_ptr<platform::TableView> suggestionTable_;
    std::vector<std::string> suggestionList_;
    std::set<std::shared_ptr<AdMobURLDownload>> activeSuggestionDownloads_;
    std::shared_ptr<platform::WebView> webView_;
    std::optional<std::string> webpageURL_;
    std::shared_ptr<AdMobAd> originalAd_;
    std::shared_ptr<AdMobView> originalAdView_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
};
