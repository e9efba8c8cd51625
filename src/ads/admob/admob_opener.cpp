#include "src/ads/admob/admob_opener.h"

#include <map>

#include "platform/foundation/format.h"
#include "src/ads/admob/admob_analytics_data.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_url_download.h"

namespace {

// Tracking requests ignore local and remote caches.
constexpr unsigned kReloadIgnoringCaches = 4;

std::optional<std::string> stringIn(const platform::Value& dictionary, const char* key) {
    const std::string* text = dictionary[key].stringIf();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The first two entries of an array of at least two, each read as an integer; none otherwise.
std::optional<std::pair<double, double>> integerPair(const platform::Value& value) {
    const auto* items = value.arrayIf();
    if (!items || items->size() < 2 || (*items)[0].isNull() || (*items)[1].isNull()) return std::nullopt;
    return std::make_pair(double((*items)[0].intValue()), double((*items)[1].intValue()));
}

int presentationStyleFrom(const std::string& word) {
    if (word == "p") return 1;
    if (word == "f") return 2;
    if (word == "c") return 3;
    return 0;  // "s" and anything else: full screen
}

}  // namespace

std::shared_ptr<AdMobOpener> AdMobOpener::create() { return std::shared_ptr<AdMobOpener>(new AdMobOpener()); }

std::shared_ptr<AdMobOpener> AdMobOpener::initWithDictionaryPublisherDelegate(
    const platform::Value& dictionary, std::weak_ptr<AdMobDelegateWrapper> delegate) {
    auto opener = create();
    if (!opener->populateWithDictionaryPublisherDelegate(dictionary, std::move(delegate))) return nullptr;
    return opener;
}

bool AdMobOpener::populateWithDictionaryPublisherDelegate(const platform::Value& dictionary,
                                                          std::weak_ptr<AdMobDelegateWrapper> delegate) {
    openParameters_ = dictionary;
    publisherDelegate_ = std::move(delegate);
    action_ = actionFromString(stringIn(dictionary, "a"));
    urlArray_.clear();
    if (auto url = stringIn(dictionary, "u")) urlArray_.push_back(*url);
    if (const auto* more = dictionary["ua"].arrayIf())
        for (const auto& url : *more)
            if (const std::string* text = url.stringIf()) urlArray_.push_back(*text);
    if (action_ == kAdMobActionNone || urlArray_.empty()) return false;

    accountingURL_ = stringIn(dictionary, "au");
    thirdPartyTrackingURL_ = stringIn(dictionary, "tu");
    const platform::Value& stats = dictionary["stats"];
    if (stats.isDictionary()) {
        auto wrapper = publisherDelegate_.lock();
        analytics_ = AdMobAnalyticsData::create(stringIn(stats, "id"), wrapper ? std::optional(wrapper->publisherId()) : std::nullopt,
                                                stringIn(stats, "url"));
    }
    if (auto orientation = stringIn(dictionary, "or")) allowedOrientations_ = *orientation == "l" ? 1 : 0;
    if (auto prompt = stringIn(dictionary, "p")) prompt_ = *prompt == "1";
    acquisitionURL_ = stringIn(dictionary, "acquisition_url");
    if (dictionary["contact"].isDictionary()) contactInfo_ = dictionary["contact"];
    if (dictionary.contains("t")) transparentBackground_ = true;
    if (auto title = stringIn(dictionary, "title")) title_ = title;
    if (auto style = stringIn(dictionary, "mps")) modalPresentationStyle_ = presentationStyleFrom(*style);
    formSheetModalSize_ = {};
    if (auto size = integerPair(dictionary["fss"])) formSheetModalSize_ = {std::max(0.0, size->first), std::max(0.0, size->second)};
    closeButtonOrigin_ = {};
    if (auto origin = integerPair(dictionary["co"])) closeButtonOrigin_ = {origin->first, origin->second};
    contentSize_ = {};
    if (auto size = integerPair(dictionary["cs"])) contentSize_ = {std::max(0.0, size->first), std::max(0.0, size->second)};
    return true;
}

int AdMobOpener::actionFromString(const std::optional<std::string>& word) {
    static const std::map<std::string, int> actions{
        {"url", kAdMobActionURL},     {"screen", kAdMobActionScreen}, {"canvas", kAdMobActionCanvas},
        {"call", kAdMobActionCall},   {"contact", kAdMobActionContact}, {"app", kAdMobActionApp},
        {"itunes", kAdMobActionITunes}, {"map", kAdMobActionMap},     {"video", kAdMobActionVideo},
        {"movie", kAdMobActionMovie}, {"audio", kAdMobActionAudio},
    };
    if (!word) return kAdMobActionNone;
    auto found = actions.find(*word);
    return found == actions.end() ? kAdMobActionNone : found->second;
}

void AdMobOpener::fireAccountingURL(const std::optional<std::string>& url) {
    fireAccountingURLPostBodyContentType(url, std::nullopt, std::nullopt);
}

void AdMobOpener::fireAccountingURLPostBodyContentType(const std::optional<std::string>& url,
                                                       std::optional<platform::Data> body,
                                                       std::optional<std::string> contentType) {
    if (!url) return;
    auto download = AdMobURLDownload::create();  // keeps itself alive while it runs
    download->setCachePolicy(kReloadIgnoringCaches);
    download->loadContentsOfURLAtStringPostBodyContentType(*url, std::move(body), std::move(contentType));
}

void AdMobOpener::setURL(std::optional<std::string> url) {
    urlArray_.clear();
    if (url) urlArray_.push_back(std::move(*url));
}

void AdMobOpener::setOpenAnimationFromAd(int animation, std::weak_ptr<AdMobView> adView) {
    animation_ = animation;
    animationFromAdView_ = std::move(adView);
}

void AdMobOpener::open() {
    if (urlArray_.empty()) return;
    if (accountingURL_) {
        fireAccountingURLPostBodyContentType(accountingURL_, accountingURLPostBody_, std::string("application/json"));
        accountingURL_.reset();
        accountingURLPostBody_.reset();
    }
    if (thirdPartyTrackingURL_) {
        fireAccountingURL(thirdPartyTrackingURL_);
        thirdPartyTrackingURL_.reset();
    }
}

std::string AdMobOpener::description() const {
    platform::Value urls = platform::Value::array();
    for (const auto& url : urlArray_) urls.mutableArray().push_back(url);
    return platform::format("<AdMobOpener: action=%i (%@) url=%@ openParameters=%@>", action_,
                            openParameters_["a"].description(), urls.description(), openParameters_.description());
}
