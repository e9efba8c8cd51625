// The host's names for the ad request, and the user-interface shims.
#include <gmock/gmock.h>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "src/ads/admob/admob_app_data.h"
#include "src/ads/admob/admob_util.h"
#include "tests/support/temp_home.h"

namespace {

// Each test starts from a fresh temporary home with the default Info.plist.
class AdMobAppDataTest : public platform::testing::TempHomeTest {};

TEST_F(AdMobAppDataTest, TheNamesComeFromTheInfoPlistAndMayBeMissing) {
    auto data = AdMobAppData::sharedAppData();
    EXPECT_EQ(data->bundleDisplayName(), "Varnex Tests");
    EXPECT_EQ(data->bundleName(), "VarnexTests");
    EXPECT_EQ(data->bundleIdentifier(), "com.example.varnex.tests");

    // The display name here is a number, not a string, so it reads as missing. Without
    // CFBundleIdentifier the identifier is missing too.
    home.writeInfoPlist(platform::Value::dictionary({{"CFBundleName", "Only"}, {"CFBundleDisplayName", 3}}));
    // The relaunch makes the shared app data read the rewritten Info.plist.
    home.relaunch();
    data = AdMobAppData::sharedAppData();
    EXPECT_EQ(data->bundleDisplayName(), std::nullopt);
    EXPECT_EQ(data->bundleName(), "Only");
    EXPECT_EQ(data->bundleIdentifier(), std::nullopt);
}

TEST_F(AdMobAppDataTest, TheUtilitiesTakeThePlatformsOneRoad) {
    AdMobUtil::setStatusBarHiddenAnimated(true, true);
    EXPECT_TRUE(platform::Application::sharedApplication()->isStatusBarHidden());
    AdMobUtil::setStatusBarHiddenAnimated(false, false);
    EXPECT_FALSE(platform::Application::sharedApplication()->isStatusBarHidden());

    // The cell keeps the given style and text, and the helpers read and write that text and font
    // through its text label.
    auto cell = AdMobUtil::newTableViewCellWithStyleCellIdentifierText(platform::TableViewCellStyle::Subtitle, "id", "Hello");
    EXPECT_EQ(cell->style(), platform::TableViewCellStyle::Subtitle);
    EXPECT_EQ(AdMobUtil::textForUITableViewCell(*cell), "Hello");
    AdMobUtil::setTextForUITableViewCellWithText(*cell, "Bye");
    EXPECT_EQ(cell->textLabel()->text(), "Bye");
    AdMobUtil::setFontForUITableViewCellWithFont(*cell, platform::Font::boldSystemFontOfSize(13));
    EXPECT_EQ(cell->textLabel()->font(), platform::Font::boldSystemFontOfSize(13));
}

}  // namespace
