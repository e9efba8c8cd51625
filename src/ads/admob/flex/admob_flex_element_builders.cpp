// AdMobFlexAd: building the element views of the markup, one builder per kind.
#include <algorithm>
#include <limits>

#include "platform/net/url_request.h"
#include "platform/ui/font.h"
#include "platform/ui/layer.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_movie_view.h"
#include "src/ads/admob/admob_video_view_controller.h"
#include "src/ads/admob/flex/admob_flex_ad.h"
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"
#include "src/ads/admob/flex/admob_flex_element_views.h"
#include "src/ads/admob/flex/admob_flex_web_view.h"
#include "src/ads/admob/flex/admob_image_view.h"
#include "src/ads/admob/flex/admob_paging_scroll_view.h"

namespace {

// Used only when "br" is present but cannot be read as a number; without "br" the layer keeps its
// own radius.
constexpr double kDefaultCornerRadius = 6.5;
constexpr double kDefaultMinimumFontSize = 8;
constexpr double kDefaultGradientInitialAlpha = 0.5;
// Also the default of "ia" in the gradient builder, which reads both of its values from that key.
constexpr double kDefaultGradientEndPoint = 0.4375;

void applyCornerRadiusIfPresent(platform::View& view, const platform::Value& element) {
    if (element.contains("br"))
        view.layer().setCornerRadius(AdMobFlexAd::floatWithValueDefaultValue(element["br"], kDefaultCornerRadius));
}

}  // namespace

std::vector<std::shared_ptr<platform::View>> AdMobFlexAd::viewsFromArrayAssetDictionary(const platform::Value& elements,
                                                                                        const platform::Value& assets) {
    std::vector<std::shared_ptr<platform::View>> views;
    const auto* entries = elements.arrayIf();
    // Anything but an array yields no views at all.
    if (!entries) return views;
    // Views get a weak link, so they never keep the ad alive.
    std::weak_ptr<AdMobFlexAd> self = weak_from_this();
    for (const auto& element : *entries) {
        // Entries that are not dictionaries or lack a text "t" are skipped.
        const platform::ValueString* kind = element.isDictionary() ? element["t"].stringIf() : nullptr;
        if (!kind) continue;
        // A missing or unreadable "f" gives an empty frame.
        platform::Rect frame = rectWithValueDefaultValue(element["f"], platform::Rect());
        std::shared_ptr<platform::View> view;
        // An unknown kind leaves the view null, and any builder may return null; both cases are
        // dropped by the protocol check that follows.
        if (*kind == "l") view = labelFromDictionaryWithFrame(element, frame);
        else if (*kind == "i") view = imageViewFromDictionaryWithFrameAssetDictionary(element, frame, assets);
        else if (*kind == "bg") view = gradientViewFromDictionaryWithFrame(element, frame);
        else if (*kind == "p") view = pagesViewFromDictionaryWithFrameAssetDictionary(element, frame, assets);
        else if (*kind == "P") view = plainViewFromDictionaryWithFrame(element, frame);
        else if (*kind == "wv") view = webViewFromDictionaryWithFrame(element, frame);
        else if (*kind == "m") view = movieViewFromDictionaryWithFrame(element, frame);
        auto* flexView = dynamic_cast<AdMobFlexAdViewProtocol*>(view.get());
        if (!flexView) continue;

        flexView->setFlexAd(self);
        flexView->setPubDelegate(pubDelegate_);
        // Each view that requires an asset raises downloadCount_ by one, under mutex_, before the
        // view is returned.
        if (flexView->requiresAsset()) {
            std::lock_guard lock(mutex_);
            ++downloadCount_;
        }
        // With no "bgc" the background is clear; a missing "ap" keeps the layer's current anchor
        // point.
        view->setBackgroundColor(colorWithValueDefaultValue(element["bgc"], platform::Color::clearColor()));
        view->layer().setAnchorPoint(pointWithValueDefaultValue(element["ap"], view->layer().anchorPoint()));
        // Only the presence of "cav" matters; its value is never read.
        if (element.contains("cav")) containerView_->useAsClickAnimationView(view);
        // A group that cannot be built sets a null animation, which addAnimationTo then ignores.
        if (element["a"].isArray())
            flexView->setAnimation(animationGroupFromArrayWithProperties(element["a"], element["ag"]));
        if (const platform::ValueString* tag = element["ut"].stringIf()) flexView->setUiTag(*tag);
        // Every kept view, of any kind, is linked to the same container, whose clock times its
        // touches.
        flexView->setContainerView(containerView_);
        views.push_back(std::move(view));
    }
    return views;
}

std::shared_ptr<platform::View> AdMobFlexAd::labelFromDictionaryWithFrame(const platform::Value& element,
                                                                          platform::Rect frame) {
    auto label = std::make_shared<AdMobLabelView>(frame);
    label->setBackgroundColor(platform::Color::clearColor());
    if (const platform::ValueString* text = element["x"].stringIf()) label->setText(*text);
    double size = floatWithValueDefaultValue(element["fs"], platform::Font::systemFontSize());
    const platform::ValueString* fontName = element["fn"].stringIf();
    label->setFont(fontName ? platform::Font::fontWithNameSize(*fontName, size) : platform::Font::systemFontOfSize(size));
    // An explicit "fco" wins; otherwise, with a delegate, "fc" equal to 1 picks the secondary text
    // colour and any other value, default 0 included, the primary; with neither, the label keeps
    // its own colour.
    if (auto color = colorWithValueDefaultValue(element["fco"], std::nullopt)) {
        label->setTextColor(*color);
    } else if (auto wrapper = pubDelegate()) {
        label->setTextColor(integerWithValueDefaultValue(element["fc"], 0) == 1 ? wrapper->secondaryTextColor()
                                                                               : wrapper->primaryTextColor());
    }
    // Defaults: shrink to fit the width, down to 8 points, on one line.
    label->setAdjustsFontSizeToFitWidth(boolWithValueDefaultValue(element["afstfw"], true));
    label->setMinimumFontSize(floatWithValueDefaultValue(element["mfs"], kDefaultMinimumFontSize));
    label->setNumberOfLines(int(integerWithValueDefaultValue(element["nol"], 1)));
    applyCornerRadiusIfPresent(*label, element);
    return label;
}

std::shared_ptr<platform::View> AdMobFlexAd::imageViewFromDictionaryWithFrameAssetDictionary(
    const platform::Value& element, platform::Rect frame, const platform::Value& assets) {
    const platform::ValueString* assetName = element["$"].stringIf();
    // Without an asset name there is no image view, and nothing is counted as awaited.
    if (!assetName) return nullptr;
    auto image = std::make_shared<AdMobImageView>(frame);
    // Bevel keys are read only when "b" is true, each falling back to the image's current value.
    if (boolWithValueDefaultValue(element["b"], false)) {
        image->setBeveled(true);
        image->setBevelWidth(floatWithValueDefaultValue(element["bw"], image->bevelWidth()));
        image->setBevelRadius(floatWithValueDefaultValue(element["br"], image->bevelRadius()));
        image->setBevelCornerMeetingPoint(floatWithValueDefaultValue(element["bcmp"], image->bevelCornerMeetingPoint()));
        image->setBevelDarkColor(*colorWithValueDefaultValue(element["bdc"], image->bevelDarkColor()));
    }
    // A name the asset table lacks gives an empty URL.
    const platform::ValueString* url = assets[*assetName].stringIf();
    // An asset the table lacks fails at once, inside setImageURL: the image must already
    // know its ad, or that failure is lost and the ad waits for ever.
    image->setFlexAd(weak_from_this());
    image->setImageURL(url ? url->str() : std::string());
    return image;
}

std::shared_ptr<platform::View> AdMobFlexAd::gradientViewFromDictionaryWithFrame(const platform::Value& element,
                                                                                 platform::Rect frame) {
    auto wrapper = pubDelegate();
    // Without "bc", the delegate's ad background colour is used, or clear when there is no
    // delegate.
    platform::Color fallback = wrapper ? wrapper->adBackgroundColor() : platform::Color::clearColor();
    platform::Color base = *colorWithValueDefaultValue(element["bc"], fallback);
    auto gradient = std::make_shared<AdMobGradientView>(
        frame, base, floatWithValueDefaultValue(element["ia"], kDefaultGradientInitialAlpha),
        floatWithValueDefaultValue(element["ia"], kDefaultGradientEndPoint));
    applyCornerRadiusIfPresent(*gradient, element);
    return gradient;
}

std::shared_ptr<platform::View> AdMobFlexAd::pagesViewFromDictionaryWithFrameAssetDictionary(
    const platform::Value& element, platform::Rect frame, const platform::Value& assets) {
    const platform::ValueString* presentation = element["pr"].stringIf();
    // A missing "pr" is taken as "s"; any other presentation gives no view.
    if (presentation && *presentation != "s") return nullptr;
    // A page past the range of the stored page number is held at its end, never wrapped round.
    long initialPage = std::clamp<long>(integerWithValueDefaultValue(element["ip"], 0), 0,
                                        std::numeric_limits<unsigned>::max());
    auto pages = std::make_shared<AdMobPagingScrollView>(frame, unsigned(initialPage));
    const auto* pageEntries = element["p"].arrayIf();
    // A missing or non-array "p" gives a scroller with no pages.
    std::size_t count = pageEntries ? pageEntries->size() : 0;
    pages->setNumberOfPagesTouchDelegate(count, containerView_);
    // Each page's "v" is built by the same builder, so nested elements count their assets, get
    // their links and may nest further.
    for (std::size_t page = 0; page < count; ++page)
        for (const auto& view : viewsFromArrayAssetDictionary((*pageEntries)[page]["v"], assets))
            pages->addContentSubviewOnPage(view, page);
    return pages;
}

std::shared_ptr<platform::View> AdMobFlexAd::plainViewFromDictionaryWithFrame(const platform::Value&,
                                                                              platform::Rect frame) {
    return std::make_shared<AdMobPlainView>(frame);
}

std::shared_ptr<platform::View> AdMobFlexAd::webViewFromDictionaryWithFrame(const platform::Value& element,
                                                                            platform::Rect frame) {
    const platform::ValueString* address = element["u"].stringIf();
    auto url = address ? platform::URL::URLWithString(*address) : std::nullopt;
    const platform::ValueString* html = element["html"].stringIf();
    // A web view needs either a parseable "u" or an "html" text; when both exist the URL is loaded
    // and the markup ignored.
    if (!url && !html) return nullptr;
    auto page = AdMobFlexWebView::create(frame);
    page->setFlexAd(weak_from_this());
    // "d" is passed in only when present.
    if (!element["d"].isNull()) page->passInData(element["d"]);
    // Without a delegate the page still gets an empty SDK dictionary; each colour key is set only
    // when its array is not null.
    platform::Value sdkData = platform::Value::dictionary();
    if (auto wrapper = pubDelegate()) {
        setObjectIfNotNullInDictionaryForKey(arrayWithColor(wrapper->primaryTextColor()), &sdkData, "ptc");
        setObjectIfNotNullInDictionaryForKey(arrayWithColor(wrapper->secondaryTextColor()), &sdkData, "stc");
        setObjectIfNotNullInDictionaryForKey(arrayWithColor(wrapper->adBackgroundColor()), &sdkData, "bgc");
    }
    page->passInSDKData(std::move(sdkData));
    if (url) {
        page->loadRequest(platform::URLRequest(*url));
    } else {
        const platform::ValueString* base = element["base"].stringIf();
        page->loadHTMLStringBaseURL(*html, base ? platform::URL::URLWithString(*base) : std::nullopt);
    }
    // A page the view refuses to load (a file, say) would leave the ad waiting for ever.
    if (!page->isLoading()) assetFailedToLoad();
    // The data is fed after the load has started.
    page->feedDataThroughJavaScript();
    return page;
}

std::shared_ptr<platform::View> AdMobFlexAd::movieViewFromDictionaryWithFrame(const platform::Value& element,
                                                                              platform::Rect frame) {
    // Only the newer player plays inside a view.
    if (!AdMobVideoViewController::hasNewMovieAPI()) return nullptr;
    std::optional<platform::URL> url;
    if (const platform::ValueString* text = element["u"].stringIf()) url = platform::URL::URLWithString(*text);
    // A missing or unparseable "u" leaves the movie without a URL.
    auto movie = AdMobMovieView::create(frame, std::move(url));
    movie->setFlexAd(weak_from_this());
    // "msm" maps 0 to None, 1 to AspectFit, 3 to Fill, and anything else, the default 2 included,
    // to AspectFill.
    long scaling = integerWithValueDefaultValue(element["msm"], 2);
    movie->setScalingMode(scaling == 0   ? platform::MovieScalingMode::None
                          : scaling == 1 ? platform::MovieScalingMode::AspectFit
                          : scaling == 3 ? platform::MovieScalingMode::Fill
                                         : platform::MovieScalingMode::AspectFill);
    movie->setRepeat(boolWithValueDefaultValue(element["mr"], false));
    movie->setRemoveOnCompletion(boolWithValueDefaultValue(element["mroc"], false));
    long ready = integerWithValueDefaultValue(element["mrs"], 1);
    // Only 0 and 2 pass through unchanged; any other value, the default 1 included, becomes
    // kMovieLoadStatePlayable.
    movie->setReadyState(ready == 0 || ready == 2 ? unsigned(ready) : platform::kMovieLoadStatePlayable);
    // Only the latest movie built is kept here; a second movie element replaces the first.
    movieView_ = movie;
    return movie;
}
