// The configuration file: loading it once, and the readings the screens share.
#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/property_list.h"
#include "src/app/configuration/configuration_readings.h"
#include "src/app/configuration/global_variables.h"
#include "tests/src/app/app_test.h"

namespace {

using platform::Value;

class ConfigurationFile : public app_test::AppTest {};

// Each of the three property-list formats (XML, binary and OpenStep) is written over the same
// global.plist and read on a fresh launch, so the parse of every format is exercised. The log must
// name the file inside the bundle.
TEST_F(ConfigurationFile, ReadsEveryPropertyListForm) {
    // The plist nests a string under modules[0].fields.name and a number under
    // configuration.max_stories, so the test checks both an array step and a second top-level key
    // after the round trip.
    Value plist = Value::dictionary({{"modules", Value::array({Value::dictionary({{"fields", Value::dictionary({{"name", "News"}})}})})},
                                     {"configuration", Value::dictionary({{"max_stories", 12}})}});
    for (auto format : {platform::PropertyListFormat::XML, platform::PropertyListFormat::Binary,
                        platform::PropertyListFormat::OpenStep}) {
        auto data = platform::PropertyListSerialization::dataFromPropertyList(plist, format);
        ASSERT_TRUE(data);
        home.writeBundleFile("global.plist", platform::stringFromData(*data));
        // The relaunch is required before each read: getPlist keeps what it read for the rest of a
        // launch, so without it the second and third formats would return the XML result.
        home.relaunch();
        // The capture starts after the relaunch and before getPlist, so it holds only the lines
        // logged by this load, including the path line checked below.
        platform::testing::LogCapture log;
        Value read = GlobalVariables::getPlist();
        EXPECT_EQ(read["modules"][0]["fields"]["name"].stringValue(), "News");
        EXPECT_EQ(maxStories(read), 12);
        EXPECT_TRUE(log.contains("## the path is going to be " + home.bundle() + "/global.plist"));
    }
}

// The first getPlist of a launch reads the file and keeps it. Rewriting the file changes nothing
// until the next relaunch, when the second value ("admob") is read.
TEST_F(ConfigurationFile, LoadedOncePerLaunch) {
    writeGlobal(Value::dictionary({{"configuration", Value::dictionary({{"ad_type", "custom"}})}}));
    EXPECT_EQ(GlobalVariables::getPlist()["configuration"]["ad_type"].stringValue(), "custom");
    writeGlobal(Value::dictionary({{"configuration", Value::dictionary({{"ad_type", "admob"}})}}));
    EXPECT_EQ(GlobalVariables::getPlist()["configuration"]["ad_type"].stringValue(), "custom");
    home.relaunch();
    EXPECT_EQ(GlobalVariables::getPlist()["configuration"]["ad_type"].stringValue(), "admob");
}

// A missing file, a truncated XML plist and a binary header followed by junk all read as a null
// plist with an error line logged. Every reading then falls back to its default.
TEST_F(ConfigurationFile, MissingOrMalformedFileReadsAsNoKeys) {
    struct Case {
        const char* name;
        const char* contents;  // null: no file
    };
    for (const Case& c : {Case{"Missing", nullptr}, Case{"Malformed", "<?xml version=\"1.0\"?><plist><dict><key>"},
                          Case{"Binary garbage", "bplist00\x01\x02"}}) {
        SCOPED_TRACE(c.name);
        // The old file is removed first, so the Missing case has no file left by an earlier
        // iteration.
        platform::removeItem(home.bundle() + "/global.plist");
        if (c.contents) home.writeBundleFile("global.plist", c.contents);
        home.relaunch();
        platform::testing::LogCapture log;
        Value plist = GlobalVariables::getPlist();
        EXPECT_TRUE(plist.isNull());
        EXPECT_TRUE(log.contains("error initializing global variables is "));
        // On a null plist the defaults are 100 stories and an ad strip wanted; intro video, push
        // keys and header image are all off.
        EXPECT_EQ(maxStories(plist), 100);
        EXPECT_TRUE(adStripWanted(plist));
        EXPECT_FALSE(showIntroVideo(plist));
        EXPECT_FALSE(hasPushServiceKeys(plist));
        EXPECT_FALSE(headerImageWanted(plist));
    }
}

// A null value leaves the configuration dictionary empty, so the key is absent rather than present
// with a null.
Value configWith(const char* key, Value value) {
    Value config = Value::dictionary();
    if (!value.isNull()) config.set(key, std::move(value));
    return Value::dictionary({{"configuration", config}});
}

// Absent, zero, negative and non-numeric values give the default of 100. Text is read by its
// leading integer after blanks (" 7 stories" gives 7), 12.9 truncates to 12, and true reads as 1.
TEST(ConfigurationReadings, MaxStoriesTakesNumbersAndNumericText) {
    struct Case {
        Value value;
        int expected;
    };
    for (const Case& c : {Case{Value(), 100}, Case{Value(0), 100}, Case{Value(-1), 100}, Case{Value(25), 25},
                          Case{Value("25"), 25}, Case{Value(" 7 stories"), 7}, Case{Value("lots"), 100},
                          Case{Value(12.9), 12}, Case{Value(true), 1}}) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(maxStories(configWith("max_stories", c.value)), c.expected);
    }
}

// The strip is turned off only when ad_type or ad_tag is present as an empty string. Missing keys,
// or a tag that is a number (even 0), keep it wanted.
TEST(ConfigurationReadings, AdStripUnlessTypeOrTagIsEmptyText) {
    struct Case {
        const char* name;
        Value type, tag;
        bool wanted;
    };
    for (const Case& c : {Case{"BothMissing", Value(), Value(), true}, Case{"BothSet", Value("custom"), Value("zone"), true},
                          Case{"EmptyType", Value(""), Value("zone"), false}, Case{"EmptyTag", Value("admob"), Value(""), false},
                          Case{"TypeMissingTagSet", Value(), Value("zone"), true},
                          Case{"NumberTag", Value("admob"), Value(0), true}}) {
        SCOPED_TRACE(c.name);
        Value config = Value::dictionary();
        if (!c.type.isNull()) config.set("ad_type", c.type);
        if (!c.tag.isNull()) config.set("ad_tag", c.tag);
        EXPECT_EQ(adStripWanted(Value::dictionary({{"configuration", config}})), c.wanted);
    }
}

// show_intro_video sits under "application", not "configuration". YES, yes, true and "1" read as
// true; NO, "0", empty text and a missing key read as false; numbers are true when nonzero.
TEST(ConfigurationReadings, BooleansAsThePlatformReadsThem) {
    struct Case {
        Value value;
        bool expected;
    };
    for (const Case& c : {Case{Value(), false}, Case{Value(true), true}, Case{Value(false), false}, Case{Value("YES"), true},
                          Case{Value("yes"), true}, Case{Value("true"), true}, Case{Value("1"), true}, Case{Value("NO"), false},
                          Case{Value("0"), false}, Case{Value(""), false}, Case{Value(1), true}, Case{Value(0), false}}) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(showIntroVideo(Value::dictionary({{"application", Value::dictionary({{"show_intro_video", c.value}})}})),
                  c.expected);
    }
}

// header_image switches on by presence alone, even as "" or false. Push keys need both the key and
// the secret, and an empty secret still counts. The ad_type match is case-sensitive.
TEST(ConfigurationReadings, PresenceSwitches) {
    EXPECT_TRUE(headerImageWanted(configWith("header_image", Value(""))));
    EXPECT_TRUE(headerImageWanted(configWith("header_image", Value(false))));
    EXPECT_FALSE(headerImageWanted(configWith("header_image", Value())));

    Value app = Value::dictionary({{"urbanairship_app_key", "k"}});
    EXPECT_FALSE(hasPushServiceKeys(Value::dictionary({{"application", app}})));
    app.set("urbanairship_app_secret", "");
    EXPECT_TRUE(hasPushServiceKeys(Value::dictionary({{"application", app}})));

    EXPECT_TRUE(usesMedialets(configWith("ad_type", Value("medialets"))));
    EXPECT_FALSE(usesMedialets(configWith("ad_type", Value("Medialets"))));
    EXPECT_FALSE(usesMedialets(configWith("ad_type", Value())));
}

// The colour is given only when red, green and blue are all present; two channels give none.
// Channels take numbers or numeric text scaled by 255: 255 gives 1.0, "51" gives 0.2, 0.0 gives
// 0.0, and alpha is always 1.0.
TEST(ConfigurationReadings, ColourOnlyWithAllThreeChannels) {
    Value config = Value::dictionary({{"header_bg_red", 255}, {"header_bg_green", "51"}});
    EXPECT_FALSE(configuredColorIfComplete(Value::dictionary({{"configuration", config}}), "header_bg_"));
    config.set("header_bg_blue", 0.0);
    auto colour = configuredColorIfComplete(Value::dictionary({{"configuration", config}}), "header_bg_");
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->rgba(), (std::array<double, 4>{1.0, 0.2, 0.0, 1.0}));
}

}  // namespace
