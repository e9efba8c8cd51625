/*
 * Checks Bundle::mainBundle against a temporary bundle folder written by TempHome. It covers
 * Info.plist values (TempHome's defaults plus overrides) and a broken or missing plist reading as
 * an empty dictionary. It also covers the bundle being read once per launch and resource lookup
 * being kept inside the bundle folder.
 */
#include "platform/foundation/bundle.h"

#include <gmock/gmock.h>

#include "platform/foundation/file_system.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

class BundleTest : public testing::TempHomeTest {};

TEST_F(BundleTest, ReadsInfoPlistValues) {
    Value info = testing::TempHome::defaultInfo();
    // Overrides are added to the default info; keys not set here keep their default values, and a
    // relaunch is needed before they are read.
    info.set(kCFBundleVersionKey, "2.1");
    info.set(kCVSVNRevisionKey, "1234");
    info.set("Custom", Value::array({1, 2}));
    home.writeInfoPlist(info);
    home.relaunch();

    auto bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle->bundlePath(), home.bundle());
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.varnex.tests");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(kCFBundleVersionKey), Value("2.1"));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(kCFBundleShortVersionStringKey), Value("1.0"));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(kCFBundleNameKey), Value("VarnexTests"));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(kCFBundleDisplayNameKey), Value("Varnex Tests"));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(kCVSVNRevisionKey), Value("1234"));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("Custom").count(), 2u);
    EXPECT_TRUE(bundle->objectForInfoDictionaryKey("Missing").isNull());
}

TEST_F(BundleTest, AMissingOrBrokenInfoPlistReadsAsEmpty) {
    home.writeBundleFile("Info.plist", "{ broken");
    home.relaunch();
    // A plist that fails to parse gives an empty dictionary, not a null value, and an empty
    // identifier.
    EXPECT_TRUE(Bundle::mainBundle()->infoDictionary().isDictionary());
    EXPECT_EQ(Bundle::mainBundle()->infoDictionary().count(), 0u);
    EXPECT_EQ(Bundle::mainBundle()->bundleIdentifier(), "");
    ASSERT_TRUE(removeItem(home.bundle() + "/Info.plist"));
    home.relaunch();
    EXPECT_EQ(Bundle::mainBundle()->infoDictionary().count(), 0u);
}

TEST_F(BundleTest, TheMainBundleIsReadOncePerLaunch) {
    auto first = Bundle::mainBundle();
    home.writeInfoPlist(Value::dictionary({{kCFBundleVersionKey, "9"}}));
    // Until the relaunch, the same object and the old version are returned even though the file
    // has changed.
    EXPECT_EQ(Bundle::mainBundle(), first);
    EXPECT_EQ(Bundle::mainBundle()->objectForInfoDictionaryKey(kCFBundleVersionKey), Value("1.0"));
    home.relaunch();
    EXPECT_EQ(Bundle::mainBundle()->objectForInfoDictionaryKey(kCFBundleVersionKey), Value("9"));
}

TEST_F(BundleTest, FindsResourcesByNameAndType) {
    home.writeBundleFile("global.plist", "{}");
    home.writeBundleFile("templates/entry_view_header.html", "<html/>");
    auto bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle->pathForResourceOfType("global", "plist").value(), home.bundle() + "/global.plist");
    // The type may be empty when the name carries the extension, and a leading dot on the type is
    // accepted; all three forms give the same path.
    EXPECT_EQ(bundle->pathForResourceOfType("global.plist", "").value(), home.bundle() + "/global.plist");
    EXPECT_EQ(bundle->pathForResourceOfType("global", ".plist").value(), home.bundle() + "/global.plist");
    EXPECT_EQ(bundle->pathForResourceOfTypeInDirectory("entry_view_header", "html", "templates").value(),
              home.bundle() + "/templates/entry_view_header.html");
    EXPECT_FALSE(bundle->pathForResourceOfType("global", "xml"));
    // An empty name finds nothing.
    EXPECT_FALSE(bundle->pathForResourceOfType("", "plist"));
}

TEST_F(BundleTest, ResourceNamesCannotLeaveTheBundle) {
    // The file lies in the root beside the bundle, and every form of reaching it (a ".." name, an
    // absolute name, a ".." directory, a nested ".." directory) is refused.
    ASSERT_TRUE(writeFileAtomically(home.root() + "/secret.txt", "x"));
    auto bundle = Bundle::mainBundle();
    EXPECT_FALSE(bundle->pathForResourceOfType("../secret", "txt"));
    EXPECT_FALSE(bundle->pathForResourceOfType(home.root() + "/secret", "txt"));
    EXPECT_FALSE(bundle->pathForResourceOfTypeInDirectory("secret", "txt", ".."));
    EXPECT_FALSE(bundle->pathForResourceOfTypeInDirectory("secret", "txt", "templates/../.."));
}

}  // namespace
}  // namespace platform
