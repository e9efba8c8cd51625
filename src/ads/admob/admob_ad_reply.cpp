// AdMobAd: reading the ad server's JSON reply into an ad, and loading the ad's images.
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_escape.h"
#include "platform/foundation/user_defaults.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_image_cache.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_servers.h"
#include "src/ads/admob/admob_url_download.h"
#include "src/formats/json_deserializer.h"

namespace {

// The reply's texts: a value of another JSON type counts as absent.
std::optional<std::string> textIn(const platform::Value& reply, const char* key) {
    const platform::ValueString* text = reply[key].stringIf();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string> nonEmptyTextIn(const platform::Value& reply, const char* key) {
    auto text = textIn(reply, key);
    return text && !text->empty() ? text : std::nullopt;
}

}  // namespace

// A call off the main thread reposts itself through a weak pointer, so a freed ad drops the reply.
// An empty body, invalid UTF-8, or a reply that is not a non-empty dictionary fails the request.
// Otherwise the reply is kept in adData_ and read by format, and a false from the reader fails the
// request.
void AdMobAd::loadAdWithData(const platform::Data& data) {
    if (!platform::RunLoop::isMainThread()) {
        std::weak_ptr<AdMobAd> weakSelf = weak_from_this();
        platform::RunLoop::main().post([weakSelf, data] {
            if (auto self = weakSelf.lock()) self->loadAdWithData(data);
        });
        return;
    }
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::optional<platform::Value> reply;
    // The UTF-8 check runs first, so bytes that are not text never reach the deserializer.
    if (!text.empty() && platform::isValidUTF8(text))
        reply = CJSONDeserializer::deserializer()->deserializeAsDictionary(data);
    if (!reply || !reply->isDictionary() || reply->count() == 0) {
        requestDidFail();
        return;
    }
    adData_ = std::move(*reply);
    bool shown = format_ == kAdMobFormatFullScreen ? readFullScreenReply() : readBannerReply();
    if (!shown) requestDidFail();
}

// A positive "timeout" is stored as the user default for later full-screen requests. The whole
// reply builds the opener, and only the screen and movie actions make an ad. Success is reported
// at once because no images are loaded.
bool AdMobAd::readFullScreenReply() {
    double timeout = adData_["timeout"].floatValue();
    if (timeout > 0) platform::UserDefaults::standardUserDefaults()->setFloatForKey(float(timeout), kAdMobInterstitialTimeoutKey);
    opener_ = AdMobOpener::initWithDictionaryPublisherDelegate(adData_, delegate_);
    openerIsSet_ = true;
    int action = opener_ ? opener_->action() : kAdMobActionNone;
    if (action == kAdMobActionScreen) medium_ = kAdMobMediumFullScreenPage;
    else if (action == kAdMobActionMovie) medium_ = kAdMobMediumFullScreenVideo;
    else return false;
    accountingPixelUrl_ = opener_->accountingURL();
    trackingPixelUrl_ = opener_->thirdPartyTrackingURL();
    requestDidSucceed();
    return true;
}

bool AdMobAd::readBannerReply() {
    const platform::Value& reply = adData_;
    if (auto url = nonEmptyTextIn(reply, "cpm_url")) accountingPixelUrl_ = url;
    if (auto pixel = nonEmptyTextIn(reply, "tracking_pixel")) {
        // A pixel that does not parse as a URL is percent-escaped as UTF-8 and kept in that form.
        if (platform::URL::URLWithString(*pixel))
            trackingPixelUrl_ = pixel;
        else
            trackingPixelUrl_ = platform::stringByAddingPercentEscapesUsingEncoding(*pixel, platform::StringEncoding::UTF8);
    }
    jsonpUrl_ = textIn(reply, "jsonp_url");
    // Without "refreshInterval", nextRefresh_ keeps its initial -1.
    if (reply.contains("refreshInterval")) nextRefresh_ = reply["refreshInterval"].doubleValue();

    std::optional<std::string> imageURL;
    // "banner" wins and makes an image ad; otherwise "204" is a path on the static server for a
    // text ad's image. "20" then turns the medium to search, whichever image was named.
    if (auto banner = textIn(reply, "banner")) {
        imageURL = banner;
        medium_ = kAdMobMediumImage;
    } else if (auto path = textIn(reply, "204")) {
        imageURL = platform::format("%@%@", AdMobServers::staticURL(""), *path);
        medium_ = kAdMobMediumText;
    }
    if (reply.contains("20")) medium_ = kAdMobMediumSearch;

    // What the banner shows comes from the reply whichever way it describes the click; a
    // complete click description ("o") names its action itself, and that action's icon
    // stands beside the text unless the reply names another.
    text_ = textIn(reply, "text");
    userString_ = textIn(reply, "8");
    suggestionUrl_ = textIn(reply, "suggestion_url");
    searchPlaceholder_ = textIn(reply, "21");
    searchHelpURL_ = textIn(reply, "22");
    const bool completeOpener = reply["o"].isDictionary();
    auto actionName = textIn(reply, "6");
    if (!actionName && completeOpener) actionName = textIn(reply["o"], "a");
    action_ = AdMobOpener::actionFromString(actionName);
    actionImageName_ = textIn(reply, "18");
    // For example, "6":"url" with no "18" uses "url" as the icon name.
    if (!actionImageName_) actionImageName_ = actionName;
    if (completeOpener) {
        opener_ = AdMobOpener::initWithDictionaryPublisherDelegate(reply["o"], delegate_);
        openerIsSet_ = true;
    } else {
        opener_ = AdMobOpener::create();
        opener_->setAction(action_);
        opener_->setTitle(userString_);
        opener_->setPublisherDelegate(delegate_);
        // Without a complete opener the ad needs both an action name and a click URL; missing
        // either fails the ad, though a partial opener has already been built.
        if (!actionName || !jsonpUrl_) return false;
    }
    // For view ads the reply's "d" may replace the requested size, with the current size passed as
    // the default.
    if (format_ == kAdMobFormatView) size_ = AdMobFlexAd::sizeWithValueDefaultValue(reply["d"], size_);

    if (reply["markup"].isDictionary()) {
        {
            std::lock_guard lock(mutex_);
            // Once the request is no longer in flight (failed or timed out), reading stops but
            // returns true, so no second failure is reported. The flex ad's result comes back
            // through flexAdDidLoad or flexAdDidFailLoadWithError.
            if (state_ != kRequesting) return true;
            state_ = kBuildingFlexAd;
        }
        flexAd_ = AdMobFlexAd::create(reply["markup"], weak_from_this(), delegate_,
                                      platform::Rect(0, 0, size_.width, size_.height));
        return true;
    }
    // A non-flex ad needs an icon name, an image URL and, for a text ad, its text.
    if (!actionImageName_ || !imageURL || (!text_ && medium_ == kAdMobMediumText)) return false;
    loadImagesOrFail(imageURL);
    return true;
}

void AdMobAd::loadImagesOrFail(const std::optional<std::string>& imageURL) {
    auto cache = AdMobImageCache::sharedCache();
    std::shared_ptr<AdMobURLDownload> userImage, actionIcon;
    {
        std::lock_guard lock(mutex_);
        // The move to loading images happens only from requesting; a cached action icon is taken
        // here, so it is not downloaded.
        if (state_ != kRequesting) return;
        state_ = kLoadingImages;
        if (cache->imageIsInCache(*actionImageName_)) actionImage_ = cache->fetchImageNamed(*actionImageName_);
    }
    userImage = newDownload("userImage", true);
    // An icon named "search" is never fetched. Other missing icons come from the static server's
    // image folder, e.g. the name "url" fetches ".../static/iphone/img/url.png".
    bool needsActionIcon = !actionImage() && *actionImageName_ != "search";
    if (needsActionIcon) actionIcon = newDownload("actionIcon", true);
    startDownload(*userImage, *imageURL, std::nullopt, std::nullopt);
    if (actionIcon)
        startDownload(*actionIcon,
                      platform::format("%@%@%@.png", AdMobServers::staticURL(""), "/static/iphone/img/", *actionImageName_),
                      std::nullopt, std::nullopt);
}
