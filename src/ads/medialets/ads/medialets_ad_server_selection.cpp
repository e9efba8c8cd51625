// The ad server's choice of an ad for a slot: candidates from the ad cache, the display
// rules of each, the keyword pick and the weighted rotation.
#include "platform/foundation/random.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/mm_reachability.h"

using platform::Value;
using Log = MedialetsAnalyticsManager;
using Ads = std::vector<std::shared_ptr<MMCachedAd>>;

namespace {

std::string joinedWords(const Value& list) {
    std::vector<std::string> words;
    if (const platform::Array* items = list.arrayIf())
        for (const Value& item : *items) words.push_back(item.stringValue());
    return platform::join(words, ", ");
}

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::shared_ptr<MMCachedAd> MedialetsAdServer::nextAdForAdView(const MedialetsAdSlot& slot) {
    // An invalid slot yields no ad before the database is queried.
    if (!slot.isValid()) {
        Log::logDebugOrInternal("error - a valid slot type or slot size must be specified");
        return nullptr;
    }
    // First the candidates for the slot, then the qualification filter, then the keyword pick with
    // weighted rotation.
    Ads qualified = qualifiedAdsFromListForAdView(availableAdsForAdView(slot), slot);
    return nextAdFromListForTargetKeyKeywordsAndBlockKeywords(qualified, slot.adSlotKey, slot.adSlotKeywords,
                                                              slot.adBlockKeywords);
}

std::shared_ptr<MMCachedAd> MedialetsAdServer::nextAdForAdViewWithID(const MedialetsAdSlot& slot,
                                                                     const std::string& adID) {
    if (!slot.isValid()) {
        Log::logDebugOrInternal("error - a valid slot type or slot size must be specified");
        return nullptr;
    }
    // The slot is only validated. The ad with this ID is returned without display rules or slot
    // checks.
    return adDB()->adWithID(adID);
}

std::shared_ptr<MMCachedAd> MedialetsAdServer::nextAdForAdViewWithIDWithoutSlot(const std::string& adID) {
    return adDB()->adWithID(adID);
}

std::shared_ptr<MMCachedAd> MedialetsAdServer::nextAdForSlotType(int slotType) {
    auto ads = adDB()->retrieveAdsForSlotTypeRecursive(slotType, true);
    // The first ad of the recursive lookup, taken without any qualification.
    return ads && !ads->empty() ? ads->front() : nullptr;
}

Ads MedialetsAdServer::availableAdsForAdView(const MedialetsAdSlot& slot) {
    // A nonzero slot type takes precedence; the slot size is used only when the type is 0.
    auto ads = slot.adSlotType != 0 ? adDB()->retrieveAdsForSlotTypeRecursive(slot.adSlotType, true)
                                    : adDB()->retrieveAdsForSlotSize(slot.adSlotSize);
    return ads.value_or(Ads{});
}

// Tests 3 to 7 of the list qualification, shared with the single-ad check.
bool MedialetsAdServer::passesDisplayRules(const MMCachedAd& ad,
                                           const std::unordered_map<std::string, int>* runImpressions) {
    const Value id = ad.adID ? Value(*ad.adID) : Value();
    if (!ad.availableInCacheFolder()) {
        Log::logInternal("qualifiedAds - blocked ad because it doesn't exist in the cached ads folder (%@)", id);
        return false;
    }
    if (ad.blockedByNetworkRequirements()) {
        Log::logInternal("qualifiedAds - blocked ad because the network is not fast enough (%@)",
                         MMReachability::stringFromNetworkStatus(
                             MMReachability::sharedReachability()->internetConnectionStatus()));
        return false;
    }
    if (ad.blockedByStartEndDates()) {
        auto text = [](const std::optional<platform::Date>& d) { return d ? Value(*d) : Value(); };
        Log::logInternal("qualifiedAds - blocked ad because current time not within start and end dates (%@ - %@)",
                         text(ad.startDate), text(ad.endDate));
        return false;
    }
    if (ad.blockedByTimeSlices()) {
        Log::logInternal("qualifiedAds - blocked ad because current time not within display time slices (%@)",
                         ad.displayTimeSlices);
        return false;
    }
    const bool runLimitReached = [&] {
        // Without a map, the ad checks its own run count. With a map, an ad missing from it counts
        // as 0 impressions.
        if (!runImpressions) return ad.blockedByRunImpressions();
        const auto found = runImpressions->find(ad.adID.value_or(""));
        return ad.blockedByRunImpressions(found == runImpressions->end() ? 0 : found->second);
    }();
    if (runLimitReached) {
        Log::logInternal("qualifiedAds - blocked ad because run limit reached (%d)", ad.maxRunImpressions);
        return false;
    }
    return true;
}

Ads MedialetsAdServer::qualifiedAdsFromListForAdView(const Ads& ads, const MedialetsAdSlot& slot) {
    Ads qualified;
    // Nothing below changes the run's counts, so one reading serves the whole list.
    const auto runImpressions = adDB()->allRunImpressions();
    for (const auto& ad : ads) {
        const Value id = ad->adID ? Value(*ad->adID) : Value();
        // Ads meant only for third-party serving never enter the rotation.
        if (ad->notForAdRotation) {
            Log::logInternal("qualifiedAds - blocked ad because the ad is not for primary display, only 3rd party ad "
                             "serving (%@)",
                             id);
            continue;
        }
        if (!ad->matchesSlotName(slot.adSlotKey)) {
            Log::logInternal("qualifiedAds - blocked ad because the slot name didn't qualify (%@)", id);
            continue;
        }
        if (!passesDisplayRules(*ad, &runImpressions)) continue;
        if (ad->displaysCloseButton) {
            // An ad that wants a close button but names no skin has the database's names repaired
            // and is left out of this list.
            if (!ad->closeButtonLibID) {
                adDB()->fixCloseButtonNameValues();
                continue;
            }
            if (blockedByCloseButtonNameAvailability(*ad->closeButtonLibID)) {
                // A skin missing from the close-button database is requested, and the ad stays out
                // until the skin is present.
                verfiyThenDownloadCloseButtonByName(*ad->closeButtonLibID);
                continue;
            }
        }
        qualified.push_back(ad);
    }
    return qualified;
}

std::shared_ptr<MMCachedAd> MedialetsAdServer::nextAdFromListForTargetKeyKeywordsAndBlockKeywords(
    const Ads& ads, const std::optional<std::string>& targetKey, const Value& keywords, const Value& blockKeywords) {
    if (ads.empty()) return nullptr;
    // With no target key and no keywords there is no pick or rotation; the first qualified ad
    // wins.
    if (!hasText(targetKey) && keywords.count() == 0) return ads.front();
    Ads remaining;
    for (const auto& ad : ads) {
        if (ad->blockedByBlockKeywords(blockKeywords, keywords)) {
            Log::logInternal("nextAd - blocked ad with keywords (%@) because of block keywords (%@)",
                             joinedWords(keywords), joinedWords(blockKeywords));
            continue;
        }
        // A target-key match returns at once, ahead of every later ad and of the rotation.
        if (ad->matchesSlotTargetKey(targetKey)) return ad;
        // Keyword matches and ads without target keywords go to the rotation. Ads whose keywords
        // all miss are dropped.
        if (ad->matchesSlotTargetKeywords(keywords)) {
            Log::logDebug("nextAd - Found slot keykeyword match on %@", ad->adID ? Value(*ad->adID) : Value());
            remaining.push_back(ad);
        } else if (!ad->hasSlotTargetKeywords()) {
            remaining.push_back(ad);
        }
    }
    return nextAdFromRotation(remaining);
}

std::shared_ptr<MMCachedAd> MedialetsAdServer::nextAdFromRotation(const Ads& ads) {
    if (ads.empty()) return nullptr;
    if (ads.size() == 1) return ads.front();
    // Single precision, as the weights are stored.
    float sum = 0;
    for (const auto& ad : ads) sum += ad->adWeight;
    // A total that is zero, negative or NaN falls back to the last ad.
    if (!(sum > 0)) return ads.back();
    const float scale = 100.0f / sum;
    // Worked example with weights 1 and 3: sum 4, scale 25, bounds 25 and 100. r runs from 0 to
    // 100. Values 0–24 pick the first ad and 25–99 the second. r = 100 meets no bound, so the
    // final fallback returns the last ad.
    const unsigned r = randomNumber() % 101;
    float running = 0;
    for (const auto& ad : ads) {
        running += ad->adWeight * scale;
        if (float(r) < running) return ad;
    }
    return ads.back();
}

bool MedialetsAdServer::qualifiedAdForAdSlotKey(const MMCachedAd& ad, const std::optional<std::string>&) {
    // Uses the same display rules as the list filter, without the rotation and slot-name checks;
    // the slot key is not consulted.
    if (!passesDisplayRules(ad)) return false;
    if (!ad.displaysCloseButton) return true;
    if (!ad.closeButtonLibID) {
        adDB()->fixCloseButtonNameValues();
        // Unlike the list filter, an ad with no skin name still qualifies once the names are
        // repaired.
        return true;
    }
    if (blockedByCloseButtonNameAvailability(*ad.closeButtonLibID)) {
        Log::logInternal("qualifiedAds - blocked ad because no close button (%@)", *ad.closeButtonLibID);
        verfiyThenDownloadCloseButtonByName(*ad.closeButtonLibID);
        return false;
    }
    return true;
}

bool MedialetsAdServer::adFitsSlotAdID(const MMSlotData& slot, const std::string& adID) {
    auto ad = adDB()->adWithID(adID);
    if (ad) {
        // An ad fits by slot type or by exact size; a 320×50 ad fits a 320×50 slot of another
        // type.
        const bool fits = ad->adSlotType == slot.adSlotType ||
                          (ad->width == slot.adSlotWidth && ad->height == slot.adSlotHeight);
        if (fits && qualifiedAdForAdSlotKey(*ad, slot.adSlotID) &&
            isAdValidForSlotForTargetKeyKeywordsAndBlockKeywords(*ad, slot.adSlotID, slot.slotTargetKeywords,
                                                                 slot.blockList))
            return true;
    }
    // Every refusal ends with this message, including an unknown ad ID, which is logged as type 0.
    Log::logDebug("qualifiedAds - blocked adSlotTypes did not match  ad:%d slot:%d", ad ? ad->adSlotType : 0,
                  slot.adSlotType);
    return false;
}

bool MedialetsAdServer::isAdValidForSlotForTargetKeyKeywordsAndBlockKeywords(const MMCachedAd& ad,
                                                                             const std::optional<std::string>& targetKey,
                                                                             const Value& keywords,
                                                                             const Value& blockKeywords) {
    const bool blocked = ad.blockedByBlockKeywords(blockKeywords, keywords);
    const Value id = ad.adID ? Value(*ad.adID) : Value();
    if (blocked)
        Log::logDebug("isAdValidForSlot - blocked ad with keywords (%@) because of block keywords (%@)",
                      joinedWords(keywords), joinedWords(blockKeywords));
    // A target-key match is only logged; the keywords and block keywords decide the result.
    if (ad.matchesSlotTargetKey(targetKey)) Log::logDebug("isAdValidForSlot - Found slot key match on %@", id);
    if (ad.matchesSlotTargetKeywords(keywords)) {
        Log::logDebug("isAdValidForSlot - Found slot keykeyword match on %@", id);
        return !blocked;
    }
    // An ad whose target keywords all miss is refused, even when its target key matched.
    if (ad.hasSlotTargetKeywords()) return false;
    return !blocked;
}

bool MedialetsAdServer::blockedByCloseButtonNameAvailability(const std::string& name) {
    // True when the named skin is not in the close-button database.
    return !closebuttonDB()->haveCloseButtonWithName(name);
}
