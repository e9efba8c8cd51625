// The AdMob banner tests' ground: the AdMob fixture (fresh home, loopback AdMob server)
// on the manual clock, a host delegate that records its events and gives the answers the
// test sets, and drivers that run a banner's request road to its end.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/view_controller.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_controller.h"
#include "src/ads/admob/admob_delegate.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_modal_helper.h"
#include "src/ads/admob/admob_modal_view_controller.h"
#include "src/ads/admob/admob_view.h"
#include "tests/src/ads/admob/admob_test.h"

namespace admob_test {

class HostDelegate : public AdMobDelegate {
public:
    std::optional<std::string> publisherIdForAd(const AdView&) override { return publisher; }
    ViewControllerAnswer currentViewControllerForAd(const AdView&) override {
        ++viewControllerQuestions;
        return screen;
    }
    bool didReceiveAd(const AdView&) override { return record("received"); }
    bool didFailToReceiveAd(const AdView&) override { return record("failed"); }
    bool didReceiveRefreshedAd(const AdView&) override { return record("refreshed"); }
    bool didFailToReceiveRefreshedAd(const AdView&) override { return record("refresh failed"); }
    std::optional<std::vector<std::string>> testDevices() override { return devices; }
    std::optional<std::string> testAdActionForAd(const AdView&) override { return testAction; }
    std::optional<double> locationLatitude() override { return latitude; }
    std::optional<double> locationLongitude() override { return longitude; }
    std::optional<platform::Date> locationTimestamp() override { return timestamp; }
    std::optional<std::string> postalCode() override { return postal; }
    std::optional<std::string> areaCode() override { return area; }
    std::optional<platform::Date> dateOfBirth() override { return birth; }
    std::optional<std::string> gender() override { return genderAnswer; }
    std::optional<std::string> keywords() override { return keywordsAnswer; }
    std::optional<std::string> searchString() override { return search; }

    std::vector<std::string> events;
    std::optional<std::string> publisher = std::string("a1496ced2842262");
    ViewControllerAnswer screen = std::make_shared<platform::ViewController>();
    int viewControllerQuestions = 0;
    std::optional<std::vector<std::string>> devices;
    std::optional<std::string> testAction;
    std::optional<double> latitude, longitude;
    std::optional<platform::Date> timestamp, birth;
    std::optional<std::string> postal, area, genderAnswer, keywordsAnswer, search;

private:
    bool record(const char* event) {
        events.push_back(event);
        return true;
    }
};

// An ad's reports to its driver, for tests of an ad without a banner.
class AdRecorder : public AdMobAdDelegate {
public:
    void adDidLoad(const std::shared_ptr<AdMobAd>&) override { events.push_back("loaded"); }
    void adDidFailToLoad(const std::shared_ptr<AdMobAd>&) override { events.push_back("failed"); }
    void clickDidSucceedResponse(const std::shared_ptr<AdMobAd>&, const platform::Value& response) override {
        events.push_back("click: " + response.description());
    }
    void clickDidFail(const std::shared_ptr<AdMobAd>&) override { events.push_back("click failed"); }
    platform::Size adSize() override { return {320, 48}; }
    std::vector<std::string> events;
};

// A plain text ad whose click URL is on `server`.
inline std::string textAdReply(const testsupport::AdMobServer& server, const std::string& extra = "") {
    return R"({"text":"Read the Varnex Daily","6":"url","8":"Varnex Daily","204":"/static/iphone/img/ad_icon.png",)"
           R"("jsonp_url":")" + server.urlFor("/click/c123") + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

// The first of `expected` that is not found in `operations` (a view's drawing) in this
// order after the ones before it; empty when all are.
inline std::string firstMissingInOrder(const std::vector<std::string>& operations, const std::vector<std::string>& expected) {
    auto at = operations.begin();
    for (const auto& line : expected) {
        at = std::find(at, operations.end(), line);
        if (at == operations.end()) return line;
        ++at;
    }
    return "";
}

class BannerTest : public AdMobTest {
protected:
    ~BannerTest() override {
        // A click's landing page stays up until it is closed (it keeps itself alive): close
        // what a test left open.
        for (int i = 0; i < 4 && AdMobModalHelper::onScreenModalViewController(); ++i) {
            AdMobModalHelper::onScreenModalViewController()->relinquishScreen();
            clock.advance(2);
        }
        platform::RunLoop::main().runUntil([] { return false; }, 0);
    }

    // A banner for the host delegate; its first request starts at once.
    std::shared_ptr<AdMobView> newBanner(platform::Size size = {320, 48}) {
        return AdMobView::requestAdOfSizeWithDelegate(size, host);
    }
    // A banner that has received its first ad, every reply being `reply`.
    std::shared_ptr<AdMobView> loadedBanner(const std::string& reply) {
        admob.setAdReply(reply);
        auto banner = newBanner();
        EXPECT_TRUE(runUntilEvents(1));
        EXPECT_EQ(host->events, std::vector<std::string>{"received"});
        return banner;
    }
    // Lets the view-controller check run and the loop serve until the host has `count` events.
    bool runUntilEvents(std::size_t count) {
        clock.advance(0.01);
        return platform::RunLoop::main().runUntil([&] { return host->events.size() >= count; }, 10);
    }
    // Serves what is ready on the main loop without moving the clock: what a step posted and
    // what that posts in turn. A count of passes, not a wait: the clock's timers fire as it is
    // advanced, and what comes from a peer is waited for by its own event.
    static void settle() {
        for (int pass = 0; pass < 8; ++pass) platform::RunLoop::main().runUntil([] { return false; }, 0);
    }
    // The query pairs of the n-th ad request, in order.
    std::vector<std::pair<std::string, std::string>> queryOf(std::size_t n) const {
        std::vector<std::pair<std::string, std::string>> pairs;
        auto requests = admob.adRequests();
        if (n >= requests.size()) return pairs;
        platform::Value query = AdMobURLDownload::dictionaryFromQueryString(requests[n].query);
        for (const auto& [key, value] : query.asDictionary())
            pairs.emplace_back(key, value.description());
        return pairs;
    }

    platform::testing::ManualClock clock;
    std::shared_ptr<HostDelegate> host = std::make_shared<HostDelegate>();
};

}  // namespace admob_test
