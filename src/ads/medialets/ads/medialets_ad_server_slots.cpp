// The slot bookkeeping of ad web views: which slot each web view holds, and the requests
// counted per slot for the run's forecasting event.
#include "platform/foundation/format.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"

using Log = MedialetsAnalyticsManager;

std::string MedialetsAdServer::identifierForWebView(const platform::View& webView) {
    return platform::format("%p", static_cast<const void*>(&webView));
}

// The size form: slot type 0 with the given size.
void MedialetsAdServer::prepareWithWebViewWithSize(platform::Size slotSize, const std::string& slotName,
                                                   const platform::Value& keywords,
                                                   const platform::Value& blockKeywords,
                                                   const platform::View& webView) {
    prepareSlotOfWebView(0, slotSize, slotName, keywords, blockKeywords, webView);
}

// The type form: the given type with an empty size.
void MedialetsAdServer::prepareWithWebView(int slotType, const std::string& slotName, const platform::Value& keywords,
                                           const platform::Value& blockKeywords, const platform::View& webView) {
    prepareSlotOfWebView(slotType, platform::Size{}, slotName, keywords, blockKeywords, webView);
}

// Both prepare forms end here. Nothing is recorded while the analytics manager reports itself
// unavailable. Otherwise the ad database counts this web view's identifier against the slot name,
// with an empty current ad ID. The block keywords go before the targeting keywords, the same order
// as the forecasting call below.
void MedialetsAdServer::prepareSlotOfWebView(int slotType, platform::Size slotSize, const std::string& slotName,
                                             const platform::Value& keywords, const platform::Value& blockKeywords,
                                             const platform::View& webView) {
    if (Log::sharedInstance()->isUnavailableWithErrorMessage("Cannot prepare the ad")) return;
    const std::string identifier = identifierForWebView(webView);
    adDB_->incrementWebViewLocatingForAdSlotID(slotName, "", slotType, slotSize, blockKeywords, keywords, identifier);
    Log::logDebugOrInternal("adSlot retrieved:%@ %d %@", identifier, slotType, slotName);
}

// The database count comes first: when it refuses, false is returned and the forecasting event is
// left alone. When it succeeds, the database's whole run forecasting data, not only this slot's,
// is added to the event if one exists. A missing event still returns true.
bool MedialetsAdServer::incrementRunForecastingForAdSlotID(const std::string& adSlotID,
                                                           const std::string& currentAdID, int adSlotType,
                                                           platform::Size adSlotSize,
                                                           const platform::Value& blockList,
                                                           const platform::Value& slotTargetKeywords) {
    if (!adDB_->incrementRunForecastingForAdSlotID(adSlotID, currentAdID, adSlotType, adSlotSize, blockList,
                                                   slotTargetKeywords))
        return false;
    if (const auto& event = Log::sharedInstance()->getForecastingEvent())
        event->addNumbersFromDictionary(adDB_->runForecastingData());
    return true;
}
