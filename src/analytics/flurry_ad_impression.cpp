/*
 * Creates, updates and archives ad impressions. Each change to an impression's fields happens
 * under the session store's lock. The change is then followed by record(), which hands the same
 * shared object to the current session's ad log. initWithHook stamps the milliseconds since the
 * session's start. The archive constructor and encodeWithCoder use the same six key names, so an
 * archived impression decodes into the same fields.
 */
#include "src/analytics/flurry_ad_impression.h"

#include <mutex>

#include "src/analytics/flurry_conversions.h"
#include "src/analytics/flurry_session.h"

std::shared_ptr<FlurryAdImpression> FlurryAdImpression::initWithHook(std::string hook) {
    auto impression = std::make_shared<FlurryAdImpression>();
    {
        std::lock_guard lock(FlurrySession::sessionStoreLock());
        auto session = FlurrySession::currentSession();
        auto start = session ? session->startTime() : std::nullopt;
        // No session or no start time gives 0. Otherwise the difference in seconds is scaled to
        // milliseconds: a start 2.5 s ago gives 2500. The result is saturated into int64, so a
        // far-off clock gives a bounded value.
        double since = start ? (platform::Date::now().seconds - start->seconds) * 1000 : 0;
        impression->timeIntervalSinceSessionStart_ = flurry::saturatingInt64(since);
        impression->hook_ = std::move(hook);
        impression->adResult_ = platform::Value(0);
    }
    // Recording runs after the lock's scope has closed, so the lock is not held across the
    // session's recording call.
    impression->record();
    return impression;
}

// A missing hook decodes as an empty string. The interval is read as a double and saturated the
// same way as in initWithHook.
FlurryAdImpression::FlurryAdImpression(platform::KeyedUnarchiver& coder)
    : timeIntervalSinceSessionStart_(flurry::saturatingInt64(coder.decodeDoubleForKey("timeIntervalSinceSessionStart"))),
      hook_(coder.decodeStringForKey("hook").value_or("")),
      adId_(coder.decodeObjectForKey("adId")),
      canvasId_(coder.decodeObjectForKey("canvasId")),
      adCookie_(coder.decodeDataForKey("adCookie")),
      adResult_(coder.decodeObjectForKey("adResult")) {}

void FlurryAdImpression::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeDoubleForKey(double(timeIntervalSinceSessionStart_), "timeIntervalSinceSessionStart");
    coder.encodeObjectForKey(hook_, "hook");
    coder.encodeObjectForKey(adId_, "adId");
    coder.encodeObjectForKey(canvasId_, "canvasId");
    // The cookie key is written only when a cookie is held.
    if (adCookie_) coder.encodeObjectForKey(platform::Value(*adCookie_), "adCookie");
    coder.encodeObjectForKey(adResult_, "adResult");
}

void FlurryAdImpression::updateWithResult(platform::Value result) {
    {
        std::lock_guard lock(FlurrySession::sessionStoreLock());
        adResult_ = std::move(result);
    }
    // Recorded again outside the lock; the session replaces this object's existing entry.
    record();
}

void FlurryAdImpression::updateWithAdIdCanvasIdCookie(platform::Value adId, platform::Value canvasId,
                                                      std::optional<platform::Data> cookie) {
    {
        std::lock_guard lock(FlurrySession::sessionStoreLock());
        adId_ = std::move(adId);
        canvasId_ = std::move(canvasId);
        adCookie_ = std::move(cookie);
    }
    record();
}

// Does nothing without a current session. shared_from_this needs the impression to be owned by a
// shared_ptr, which initWithHook's make_shared satisfies.
void FlurryAdImpression::record() {
    if (auto session = FlurrySession::currentSession()) session->recordAdImpression(shared_from_this());
}

VNX_REGISTER_ARCHIVABLE(FlurryAdImpression, "FlurryAdImpression");
