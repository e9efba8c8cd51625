// AdMobAd: clicks (the touch history posted to the click URL, the click reply), the last
// click's record and the impression pixels.
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_last_click.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_url_download.h"
#include "src/formats/json_deserializer.h"
#include "src/formats/json_serializer.h"

// A first click marks the ad as clicked and clicking, then posts the touch history to the click
// URL or hands it to a complete opener. A repeated click sends nothing: without an opener it
// replays the stored click reply, and with one it reopens the opener and reports a null reply.
void AdMobAd::clickWithData(const platform::Value& touches) {
    bool repeated;
    {
        // The flag is tested and set under the lock, so of two concurrent first clicks only one
        // sees clicked_ false and posts.
        std::lock_guard lock(mutex_);
        repeated = clicked_;
        if (!repeated) {
            clicked_ = true;
            state_ = kClicking;
        }
    }
    if (repeated) {
        if (!openerIsSet_) {
            clickDidSucceedWithResponse(clickData_);
        } else {
            if (opener_) opener_->open();
            clickDidSucceedWithResponse(platform::Value());
        }
        return;
    }
    saveClick();
    // Any touches that are not a dictionary, null included, send the empty object "{}" as the
    // body.
    std::string history = touches.isDictionary() ? CJSONSerializer::serializer()->serializeDictionary(touches.asDictionary())
                                                 : std::string("{}");
    platform::Data body(history.begin(), history.end());
    if (!openerIsSet_) {
        // Without a complete opener the click is a JSON POST to jsonp_url; a missing URL is passed
        // on as the empty string.
        auto post = newDownload(std::nullopt, false);
        startDownload(*post, jsonpUrl_.value_or(""), body, std::string("application/json"));
        return;
    }
    if (opener_) {
        opener_->setAccountingURL(jsonpUrl_);
        opener_->setAccountingURLPostBody(body);
        opener_->open();
    }
    clickDidSucceedWithResponse(platform::Value());
}

// An opener handles its own clicks, so a reply is ignored then. An empty body counts as a failed
// click. An unparsable body still reports success with a null clickData_, and that null is what a
// repeated click replays.
void AdMobAd::performClickWithData(const platform::Data& data) {
    if (openerIsSet_) return;
    if (data.empty()) {
        clickDidFail();
        return;
    }
    auto reply = CJSONDeserializer::deserializer()->deserializeAsDictionary(data);
    clickData_ = reply ? *reply : platform::Value();
    clickDidSucceedWithResponse(clickData_);
}

void AdMobAd::clickDidSucceedWithResponse(const platform::Value& response) {
    {
        std::lock_guard lock(mutex_);
        // clicked_ stays true, so later clicks take the replay branch in clickWithData.
        state_ = kReady;
    }
    if (auto target = adDelegate()) target->clickDidSucceedResponse(shared_from_this(), response);
}

void AdMobAd::clickDidFail() {
    {
        std::lock_guard lock(mutex_);
        state_ = kReady;
        // Clearing clicked_ lets the next tap post again instead of replaying.
        clicked_ = false;
    }
    if (auto target = adDelegate()) target->clickDidFail(shared_from_this());
}

// Only the click URL's last path component is recorded, e.g. ".../c/abc123" saves "abc123". A
// missing, unparsable or root URL saves nothing.
void AdMobAd::saveClick() {
    auto url = jsonpUrl_ ? platform::URL::URLWithString(*jsonpUrl_) : std::nullopt;
    std::string component = url ? url->lastPathComponent() : std::string();
    if (component.empty() || component == "/") return;
    AdMobLastClick::save(component);
}

void AdMobAd::setEngagementInterval(double seconds) { AdMobLastClick::setEngagementInterval(seconds); }

void AdMobAd::loadAccountingPixel() {
    // The pixels fire on the first call only; later calls return at once.
    if (accountingPixelLoaded_) return;
    accountingPixelLoaded_ = true;
    AdMobOpener::fireAccountingURL(accountingPixelUrl_);
    AdMobOpener::fireAccountingURL(trackingPixelUrl_);
}
