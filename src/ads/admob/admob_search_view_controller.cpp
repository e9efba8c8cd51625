/*
 * Runs the search page: loadViewWithBounds builds the bar, a hidden suggestion table and an
 * optional help web view; appearing registers keyboard observers and focuses the bar. Text changes
 * start downloads tagged with the typed text, and a reply refills the table only if its tag still
 * matches the bar. A search clicks the ad and swaps the table and web view for a spinner.
 * Downloads stay in activeSuggestionDownloads_ until they succeed or fail, and the destructor
 * cancels any left. The page passes itself as delegate through shared_from_this, so it must be
 * owned by a shared_ptr.
 */
#include "src/ads/admob/admob_search_view_controller.h"

#include "platform/foundation/concatenated.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/net/url_request.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_input_traits.h"
#include "platform/ui/web_view.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_search_bar.h"
#include "src/ads/admob/admob_url_download.h"
#include "src/ads/admob/admob_view.h"
#include "src/formats/json_deserializer.h"

namespace {

constexpr int kSlideAnimation = 2;
constexpr double kSpinnerSide = 25;
constexpr double kSuggestionFontSize = 15;

}  // namespace

AdMobSearchViewController::AdMobSearchViewController() = default;

AdMobSearchViewController::~AdMobSearchViewController() {
    // Cancelling here means no download outlives the page with work still in flight; their
    // callbacks hold the page only weakly.
    for (const auto& download : activeSuggestionDownloads_) download->cancel();
    platform::NotificationCenter::defaultCenter().removeObserver(observerKey());
}

const void* AdMobSearchViewController::observerKey() const {
    // The keyboard observations are made with the page's shared pointer, a Responder.
    return static_cast<const platform::Responder*>(this);
}

void AdMobSearchViewController::presentFromViewForAdDelegate(const std::shared_ptr<AdMobView>& adView,
                                                            const std::shared_ptr<AdMobAd>& ad,
                                                            std::weak_ptr<AdMobDelegateWrapper> delegate) {
    // The ad is kept for the click performSearch makes; the banner is kept alongside it.
    originalAd_ = ad;
    originalAdView_ = adView;
    commandeerScreenFromAdViewAnimationDelegate(adView, kSlideAnimation, std::move(delegate));
}

// ---- building and showing the page

void AdMobSearchViewController::loadViewWithBounds(const platform::Rect& bounds) {
    auto content = modalContentView();
    // Without a content view the page builds nothing, and later handlers find null views and skip
    // their work.
    if (!content) return;
    // This one pointer to the page serves as the bar's delegate and the table's data source and
    // delegate.
    auto self = std::dynamic_pointer_cast<AdMobSearchViewController>(shared_from_this());
    content->setBackgroundColor(platform::Color::darkGrayColor());

    double width = bounds.size.width, height = bounds.size.height;
    searchBar_ = std::make_shared<AdMobSearchBar>(platform::Rect(0, 0, width, searchBarHeight_), tileImage_);
    searchBar_->setDelegate(platform::pointerCast<platform::SearchBarDelegate>(self));
    searchBar_->setPlaceholder(placeholderText_.value_or(""));
    searchBar_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    content->addSubview(searchBar_);

    // Everything below the bar: with 320x480 bounds and a 44-high bar, this is (0, 44, 320, 436).
    platform::Rect below(0, searchBarHeight_, width, height - searchBarHeight_);
    suggestionTable_ = std::make_shared<platform::TableView>(below);
    suggestionTable_->setDataSource(platform::pointerCast<platform::TableViewDataSource>(self));
    suggestionTable_->setDelegate(platform::pointerCast<platform::TableViewDelegate>(self));
    suggestionTable_->setScrollEnabled(true);
    // The table stays hidden until a reply holds a non-empty suggestion array.
    suggestionTable_->setHidden(true);
    suggestionTable_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    content->addSubview(suggestionTable_);

    // The web view is only made with a help URL; added after the table, it lies above it until
    // typing sends it back.
    if (webpageURL_) {
        webView_ = std::make_shared<platform::WebView>(below);
        webView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
        content->addSubview(webView_);
        // A URL string that does not parse leaves the web view in place but empty.
        if (auto url = platform::URL::URLWithString(*webpageURL_)) webView_->loadRequest(platform::URLRequest(*url));
    }
}

void AdMobSearchViewController::landingPageWillAppear() {
    // Keyboard notifications arrive synchronously when the bar takes the keyboard, so the
    // page listens before it appears.
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removing first means a page that appears again is not registered twice.
    center.removeObserver(observerKey());
    // The closures hold the page weakly, so the notification centre never keeps it alive.
    std::weak_ptr<AdMobSearchViewController> weak =
        std::dynamic_pointer_cast<AdMobSearchViewController>(shared_from_this());
    center.addObserver(shared_from_this(), platform::kKeyboardDidShowNotification, nullptr,
                       [weak](const platform::Notification& n) {
                           if (auto page = weak.lock()) page->keyboardDidShow(n);
                       });
    center.addObserver(shared_from_this(), platform::kKeyboardWillHideNotification, nullptr,
                       [weak](const platform::Notification& n) {
                           if (auto page = weak.lock()) page->keyboardWillHide(n);
                       });
}

void AdMobSearchViewController::landingPageDidAppear() {
    // Focusing the bar raises the keyboard, which fires keyboardDidShow and shrinks the table.
    if (searchBar_) searchBar_->becomeFirstResponder();
}

void AdMobSearchViewController::landingPageWillDisappear() {
    platform::NotificationCenter::defaultCenter().removeObserver(observerKey());
}

void AdMobSearchViewController::didReceiveMemoryWarning() {
    AdMobModalViewController::didReceiveMemoryWarning();
    // Once dropped, searchBarTextDidChange and performSearch skip the help page.
    webView_ = nullptr;
}

platform::Rect AdMobSearchViewController::tableFrameAboveKeyboard(double keyboardHeight) const {
    platform::Size page = modalContentView() ? modalContentView()->bounds().size : platform::Size{};
    // Example: a 320x480 page, 44-high bar and 216-high keyboard give a table of (0, 44, 320,
    // 220).
    return {0, searchBarHeight_, page.width, page.height - searchBarHeight_ - keyboardHeight};
}

void AdMobSearchViewController::keyboardDidShow(const platform::Notification& notification) {
    double keyboardHeight = platform::keyboardBoundsFromUserInfo(notification.userInfo).size.height;
    if (suggestionTable_) suggestionTable_->setFrame(tableFrameAboveKeyboard(keyboardHeight));
}

void AdMobSearchViewController::keyboardWillHide(const platform::Notification&) {
    // A zero keyboard height returns the table to the full space under the bar.
    if (suggestionTable_) suggestionTable_->setFrame(tableFrameAboveKeyboard(0));
}

// ---- typing and suggestions

void AdMobSearchViewController::searchBarTextDidChange(platform::SearchBar&, const std::string& searchText) {
    if (webView_) {
        if (auto page = webView_->superview()) {
            // An empty field shows the help page over the table; any text sends it behind so the
            // suggestions show.
            if (searchText.empty()) page->bringSubviewToFront(webView_);
            else page->sendSubviewToBack(webView_);
        }
    }
    // Without a suggestion URL, or with an empty field, the list is cleared and hidden instead.
    if (suggestionUrl_ && !searchText.empty()) requestSuggestionsFor(searchText);
    else clearSuggestions();
}

void AdMobSearchViewController::requestSuggestionsFor(const std::string& text) {
    // The text is appended with a leading "&", so the configured URL must already have a query
    // part.
    std::string url = *suggestionUrl_ + "&query=" + AdMobURLDownload::encodeURL(text);
    if (auto wrapper = pubDelegate()) {
        platform::Value demographics = wrapper->userDemographicInfo();
        // Each demographic entry is appended as &key=value, both encoded, the value taken from its
        // description.
        if (demographics.isDictionary())
            for (const auto& [key, value] : demographics.asDictionary())
                url += platform::concatenated("&", AdMobURLDownload::encodeURL(key), "=",
                                              AdMobURLDownload::encodeURL(value.description()));
    }
    std::weak_ptr<AdMobSearchViewController> weak =
        std::dynamic_pointer_cast<AdMobSearchViewController>(shared_from_this());
    auto download = AdMobURLDownload::create();
    // Tagging the download with its text is what lets the reply be matched against the bar's
    // current text.
    download->setIdentifier(text);
    download->setDelegate(weak);
    download->setSuccessSelector([weak](AdMobURLDownload& d) {
        if (auto page = weak.lock()) page->suggestionDownloadDidSucceed(d);
    });
    download->setFailureSelector([weak](AdMobURLDownload& d) {
        if (auto page = weak.lock()) page->suggestionDownloadDidFail(d);
    });
    // The set owns each download while it runs; typing fast can leave several in flight.
    activeSuggestionDownloads_.insert(download);
    download->loadContentsOfURLAtString(url);
}

void AdMobSearchViewController::suggestionDownloadDidSucceed(AdMobURLDownload& download) {
    // Only the answer for the text now in the bar counts: a late answer for an older text
    // is dropped.
    if (searchBar_ && download.identifier() == searchBar_->text()) {
        auto reply = CJSONDeserializer::deserializer()->deserialize(download.data());
        // A reply that fails to parse, or lacks "data", still clears and reloads the table below.
        const platform::Value* data = reply ? &(*reply)["data"] : nullptr;
        suggestionList_.clear();
        // Non-string entries are skipped; an array holding only non-strings still unhides the
        // table, with no rows.
        if (data && data->isArray() && !data->asArray().empty()) {
            for (const auto& entry : data->asArray())
                if (const platform::ValueString* text = entry.stringIf()) suggestionList_.push_back(*text);
            suggestionTable_->setHidden(false);
        }
        suggestionTable_->reloadData();
    }
    // Every finished download is forgotten, matched or not.
    forgetDownload(download);
}

void AdMobSearchViewController::suggestionDownloadDidFail(AdMobURLDownload& download) {
    // Turns input back on after performSearch turned it off.
    if (searchBar_) searchBar_->setUserInteractionEnabled(true);
    forgetDownload(download);
}

void AdMobSearchViewController::forgetDownload(AdMobURLDownload& download) {
    download.cancel();
    auto self = download.shared_from_this();
    // Erasing comes last because the set's pointer may be the download's last owner, freeing it.
    activeSuggestionDownloads_.erase(self);
}

void AdMobSearchViewController::clearSuggestions() {
    // Before the page is loaded there is no table, and the list is left as it is.
    if (!suggestionTable_) return;
    suggestionTable_->setHidden(true);
    suggestionList_.clear();
    suggestionTable_->reloadData();
}

long AdMobSearchViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    // Every suggestion is in one section; the section number is ignored.
    return long(suggestionList_.size());
}

std::shared_ptr<platform::TableViewCell> AdMobSearchViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    // at() throws if the table asks for a row past the list.
    const std::string& suggestion = suggestionList_.at(std::size_t(indexPath.row));
    // The reuse identifier is the suggestion text, so a reused cell already shows the right text
    // and only new cells need their label set.
    auto cell = tableView.dequeueReusableCellWithIdentifier(suggestion);
    if (!cell) {
        cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, suggestion);
        cell->textLabel()->setText(suggestion);
        cell->textLabel()->setFont(platform::Font::fontWithNameSize("Helvetica", kSuggestionFontSize));
    }
    return cell;
}

void AdMobSearchViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) {
    // A row's cell may be null, and then the selection does nothing.
    auto cell = tableView.cellForRowAtIndexPath(indexPath);
    if (cell) performSearch(cell->textLabel()->text());
}

// ---- searching and leaving

void AdMobSearchViewController::searchBarSearchButtonClicked(platform::SearchBar& bar) { performSearch(bar.text()); }

void AdMobSearchViewController::searchBarCancelButtonClicked(platform::SearchBar&) {
    // Dropping the keyboard before giving up the screen also fires keyboardWillHide.
    if (searchBar_) searchBar_->resignFirstResponder();
    relinquishScreen();
}

void AdMobSearchViewController::performSearch(const std::optional<std::string>& query) {
    // The bar's text is never absent here: an empty one is the missing query.
    if (!query || query->empty() || !searchBar_) return;
    // Input and Cancel stay off while the click is pending; a failed suggestion download turns
    // input back on.
    searchBar_->setUserInteractionEnabled(false);
    searchBar_->setShowsCancelButton(false);

    platform::Value clickData = platform::Value::dictionary();
    if (auto wrapper = pubDelegate()) {
        platform::Value demographics = wrapper->userDemographicInfo();
        // Demographics are copied as the base, so "query" set next overrides any demographic of
        // that name.
        if (demographics.isDictionary()) clickData = demographics;
    }
    clickData.set("query", *query);
    if (originalAd_) originalAd_->clickWithData(clickData);

    // The centre is read before the table leaves its superview; with no table the spinner centres
    // on (0, 0).
    platform::Point center = suggestionTable_ ? suggestionTable_->center() : platform::Point{};
    if (suggestionTable_) suggestionTable_->removeFromSuperview();
    if (webView_) webView_->removeFromSuperview();
    // A search from a suggestion row puts that suggestion's text into the bar.
    searchBar_->setText(*query);

    spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::White);
    // A table centred at (160, 262) gives the spinner (147.5, 249.5, 25, 25).
    spinner_->setFrame({center.x - kSpinnerSide / 2, center.y - kSpinnerSide / 2, kSpinnerSide, kSpinnerSide});
    if (auto content = modalContentView()) content->addSubview(spinner_);
    spinner_->startAnimating();
}
