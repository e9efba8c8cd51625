/*
 * Tests ReverseGeocoder's choice of answer: a placemark set through setPlacemark comes first, then
 * a place parsed from the "locality, area" host setting, and otherwise a failure in MKErrorDomain
 * with code 4. Answers arrive on a later run-loop pass, never inside start(), and cancel() keeps
 * any answer from being delivered. The ask() helper starts a query, runs the loop until the first
 * answer or for 5 seconds, then returns the lines and clears them.
 */
#include "platform/device/reverse_geocoder.h"

#include <gtest/gtest.h>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

struct Answers : ReverseGeocoderDelegate {
    std::vector<std::string> lines;
    void reverseGeocoderDidFindPlacemark(ReverseGeocoder&, const Placemark& p) override {
        lines.push_back("found " + p.locality + "/" + p.administrativeArea);
    }
    void reverseGeocoderDidFailWithError(ReverseGeocoder&, const Error& e) override {
        lines.push_back("failed " + e.domain + " " + std::to_string(e.code));
    }
};

class ReverseGeocoderTest : public testing::TempHomeTest {
protected:
    // Removed so that the place text does not carry into the next test.
    void TearDown() override { Settings::removeHostValue(kPlacemarkSetting.name); }
    std::vector<std::string> ask() {
        auto geocoder = std::make_shared<ReverseGeocoder>(LocationCoordinate2D{44.05, -123.02});
        geocoder->setDelegate(answers);
        geocoder->start();
        EXPECT_TRUE(answers->lines.empty()) << "never inside start()";
        RunLoop::main().runUntil([&] { return !answers->lines.empty(); }, 5);
        // When a place is found, its placemark carries the queried coordinate even though the
        // place came from a setting.
        if (geocoder->placemark()) {
            EXPECT_EQ(geocoder->placemark()->coordinate, (LocationCoordinate2D{44.05, -123.02}));
        }
        auto lines = answers->lines;
        answers->lines.clear();
        return lines;
    }
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

TEST_F(ReverseGeocoderTest, AnswersWithTheGivenPlaceTheSettingsPlaceOrAFailure) {
    EXPECT_EQ(ask(), std::vector<std::string>{"failed MKErrorDomain 4"});
    // The spaces around both parts are trimmed.
    Settings::setHostValue(kPlacemarkSetting.name, " Springfield , Oregon");
    EXPECT_EQ(ask(), std::vector<std::string>{"found Springfield/Oregon"});
    ReverseGeocoder::setPlacemark(Placemark{{}, "Eugene", "OR", "US"});
    EXPECT_EQ(ask(), std::vector<std::string>{"found Eugene/OR"}) << "the test's place first";
    ReverseGeocoder::setPlacemark(std::nullopt);
    // With the test's place cleared, text without a comma cannot be split into two parts and gives
    // the failure.
    Settings::setHostValue(kPlacemarkSetting.name, "no comma");
    EXPECT_EQ(ask(), std::vector<std::string>{"failed MKErrorDomain 4"});
}

TEST_F(ReverseGeocoderTest, ACancelledQueryAnswersNoOne) {
    Settings::setHostValue(kPlacemarkSetting.name, "Springfield,Oregon");
    auto geocoder = std::make_shared<ReverseGeocoder>(LocationCoordinate2D{1, 2});
    geocoder->setDelegate(answers);
    geocoder->start();
    EXPECT_TRUE(geocoder->isQuerying());
    geocoder->cancel();
    // After 0.05 seconds of loop time nothing has been delivered, and the query is no longer
    // active.
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_TRUE(answers->lines.empty());
    EXPECT_FALSE(geocoder->isQuerying());
}

}  // namespace
}  // namespace platform
