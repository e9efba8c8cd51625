// The flex-ad tests' ground: the AdMob fixture on the manual clock, a flex ad built from
// markup written as JSON, and a delegate that records the ad's one outcome.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/data.h"
#include "platform/foundation/run_loop.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/flex/admob_flex_ad.h"
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"
#include "src/formats/json_deserializer.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {

class FlexRecorder : public AdMobFlexAdDelegate {
public:
    void flexAdDidLoad(AdMobFlexAd&) override { events.push_back("loaded"); }
    void flexAdDidFailLoadWithError(AdMobFlexAd&, const std::optional<platform::Error>& error) override {
        events.push_back(error ? "failed: " + error->domain + " " + std::to_string(error->code) : "failed");
    }
    std::vector<std::string> events;
};

inline platform::Value jsonValue(const std::string& json) {
    auto value = CJSONDeserializer::deserializer()->deserialize(platform::dataFromString(json));
    return value ? *value : platform::Value();
}

// The container's element views, in order.
inline const std::vector<std::shared_ptr<platform::View>>& elements(const AdMobFlexAd& flex) {
    return flex.containerView()->subviews();
}

class FlexAdTest : public AdMobTest {
protected:
    // A flex ad of 320 x 48 built from `markupJSON`, reporting to `recorder`.
    std::shared_ptr<AdMobFlexAd> build(const std::string& markupJSON, platform::Rect frame = {0, 0, 320, 48}) {
        return AdMobFlexAd::create(jsonValue(markupJSON), recorder, wrapper, frame);
    }
    // Lets posted reports and loopback downloads arrive until the ad has an outcome.
    bool runUntilOutcome() {
        return platform::RunLoop::main().runUntil([&] { return !recorder->events.empty(); }, 10);
    }
    static void settle() { platform::RunLoop::main().runUntil([] { return false; }, 0.2); }

    platform::testing::ManualClock clock;
    std::shared_ptr<HostDelegate> host = std::make_shared<HostDelegate>();
    std::shared_ptr<AdMobDelegateWrapper> wrapper = AdMobDelegateWrapper::create(host, {});
    std::shared_ptr<FlexRecorder> recorder = std::make_shared<FlexRecorder>();
};

}  // namespace admob_test
