// FlurryAdImpression: one showing of an analytics-library ad in a hook (a placement),
// kept in the current session's ad log. It records itself there when it is made and again
// at each update; recording the same object again replaces its entry in place.
//
//   auto impression = FlurryAdImpression::initWithHook("home_banner");   // recorded
//   impression->updateWithResult(platform::Value(2));                      // recorded again
//
// Archived by key as "FlurryAdImpression". Main thread; its fields are read under the
// session store's lock (flurry_session.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/value.h"
#include "src/analytics/flurry_protocol_data.h"

class FlurryAdImpression : public platform::Archivable, public std::enable_shared_from_this<FlurryAdImpression> {
public:
    // The interval since the current session's start, the hook, result 0; then recorded.
    static std::shared_ptr<FlurryAdImpression> initWithHook(std::string hook);
    explicit FlurryAdImpression(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    // Sets the outcome code, then records the impression again.
    void updateWithResult(platform::Value result);
    // The ad's id, canvas id and cookie (from the ad record), then records again.
    void updateWithAdIdCanvasIdCookie(platform::Value adId, platform::Value canvasId, std::optional<platform::Data> cookie);

    std::int64_t timeIntervalSinceSessionStart() const { return timeIntervalSinceSessionStart_; }
    const std::string& hook() const { return hook_; }
    const platform::Value& adId() const { return adId_; }
    const platform::Value& canvasId() const { return canvasId_; }
    const std::optional<platform::Data>& adCookie() const { return adCookie_; }
    const platform::Value& adResult() const { return adResult_; }

    // The upload record (flurry_upload_format.cpp).
    platform::Data data() const;
    // The most bytes the record can take.
    std::size_t encodedSizeBound() const;
    // Writes the record; the caller holds the session store's lock (the session writing
    // its ad log) and made room for it.
    void appendDataHoldingLock(FlurryProtocolData::Writer& out) const;

    FlurryAdImpression() = default;

private:
    void record();

    std::int64_t timeIntervalSinceSessionStart_ = 0;
    std::string hook_;
    platform::Value adId_;
    platform::Value canvasId_;
    std::optional<platform::Data> adCookie_;
    platform::Value adResult_;
};
