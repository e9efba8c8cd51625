#include "platform/foundation/user_defaults.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

class UserDefaultsTest : public testing::TempHomeTest {
protected:
    std::string file() const { return Sandbox::preferencesDirectory() + "/com.example.varnex.tests.plist"; }
};

TEST_F(UserDefaultsTest, TypedValuesSurviveARelaunchInAPrivateFile) {
    {
        auto d = UserDefaults::standardUserDefaults();
        d->setObjectForKey("2.1", "version_preference");
        d->setIntegerForKey(25, "max_stories");
        d->setDoubleForKey(0.25, "ratio");
        d->setFloatForKey(1.5f, "scale");
        d->setBoolForKey(true, "reset_preference");
        d->setObjectForKey(Data{1, 2, 3}, "token");
        d->setObjectForKey(Date{1262304000.5}, "last_refresh");
        d->setObjectForKey(Value::array({"news", "sport"}), "tabBarItemOrder");
        d->setObjectForKey(Value::dictionary({{"a", 1}}), "sizes");
        ASSERT_TRUE(d->synchronize());
    }
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    home.relaunch();
    auto d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(d->stringForKey("version_preference"), "2.1");
    EXPECT_EQ(d->integerForKey("max_stories"), 25);
    EXPECT_EQ(d->doubleForKey("ratio"), 0.25);
    EXPECT_EQ(d->floatForKey("scale"), 1.5f);
    EXPECT_TRUE(d->boolForKey("reset_preference"));
    EXPECT_EQ(d->dataForKey("token"), (Data{1, 2, 3}));
    EXPECT_NEAR(d->dateForKey("last_refresh")->seconds, 1262304000.5, 1e-6);
    EXPECT_EQ(d->arrayForKey("tabBarItemOrder"), Value::array({"news", "sport"}));
    EXPECT_EQ(d->dictionaryForKey("sizes")["a"], Value(1));
}

TEST_F(UserDefaultsTest, UnsavedChangesAreSavedWhenTheLaunchEnds) {
    UserDefaults::standardUserDefaults()->setObjectForKey("kept", "k");
    home.relaunch();
    EXPECT_EQ(UserDefaults::standardUserDefaults()->stringForKey("k"), "kept");
}

// A launch that ends by saving exactly what it read writes nothing; anything else is written:
// other values, a file changed meanwhile, a file not yet private.
TEST_F(UserDefaultsTest, SavingWhatTheFileHoldsWritesNothing) {
    // A write puts a new file in place; a second name keeps the old one (and its number).
    std::string kept = file() + ".kept";
    auto keepTheFile = [&] {
        ::unlink(kept.c_str());
        ASSERT_EQ(::link(file().c_str(), kept.c_str()), 0);
    };
    auto rewritten = [&] {
        struct stat now {}, before {};
        EXPECT_EQ(::stat(file().c_str(), &now), 0);
        EXPECT_EQ(::stat(kept.c_str(), &before), 0);
        return now.st_ino != before.st_ino;
    };
    auto saveOrder = [&](Value order) {
        UserDefaults::standardUserDefaults()->setObjectForKey(order, "tabBarItemOrder");
        ASSERT_TRUE(UserDefaults::standardUserDefaults()->synchronize());
    };
    saveOrder(Value::array({"news", "sport"}));
    home.relaunch();
    keepTheFile();
    saveOrder(Value::array({"news", "sport"}));
    EXPECT_FALSE(rewritten());
    saveOrder(Value::array({"sport", "news"}));
    EXPECT_TRUE(rewritten());

    ASSERT_TRUE(writeFileAtomically(file(), std::string_view("changed meanwhile"), nullptr, 0600));
    saveOrder(Value::array({"sport", "news"}));
    EXPECT_EQ(readPropertyListFile(file()).value()["tabBarItemOrder"], Value::array({"sport", "news"}));

    home.relaunch();
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
    saveOrder(Value::array({"sport", "news"}));
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(UserDefaultsTest, TypedReadingsOfOtherTypes) {
    auto d = UserDefaults::standardUserDefaults();
    d->setObjectForKey("42", "text_number");
    d->setObjectForKey(7, "number");
    d->setObjectForKey("YES", "text_bool");
    d->setObjectForKey(Value::array({}), "array");
    EXPECT_EQ(d->integerForKey("text_number"), 42);
    EXPECT_EQ(d->stringForKey("number"), "7");
    EXPECT_TRUE(d->boolForKey("text_bool"));
    EXPECT_EQ(d->integerForKey("array"), 0);
    EXPECT_FALSE(d->stringForKey("array"));
    EXPECT_FALSE(d->dataForKey("number"));
    EXPECT_FALSE(d->dateForKey("number"));
    EXPECT_TRUE(d->arrayForKey("number").isNull());
    EXPECT_TRUE(d->dictionaryForKey("array").isNull());
    EXPECT_TRUE(d->objectForKey("missing").isNull());
    EXPECT_EQ(d->integerForKey("missing"), 0);
    EXPECT_FALSE(d->boolForKey("missing"));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreFallbacksNeverSaved) {
    auto d = UserDefaults::standardUserDefaults();
    d->registerDefaults(Value::dictionary({{"max_stories", 25}, {"title", "News"}}));
    d->setIntegerForKey(10, "max_stories");
    EXPECT_EQ(d->integerForKey("max_stories"), 10);
    EXPECT_EQ(d->stringForKey("title"), "News");
    EXPECT_EQ(d->dictionaryRepresentation()["title"], Value("News"));
    d->removeObjectForKey("max_stories");
    EXPECT_EQ(d->integerForKey("max_stories"), 25);
    d->setIntegerForKey(3, "other");
    ASSERT_TRUE(d->synchronize());
    auto saved = readPropertyListFile(file());
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, Value::dictionary({{"other", 3}}));

    home.relaunch();
    EXPECT_TRUE(UserDefaults::standardUserDefaults()->objectForKey("title").isNull());
}

TEST_F(UserDefaultsTest, NullRemovesAndNestedNullsAreRefused) {
    auto d = UserDefaults::standardUserDefaults();
    d->setObjectForKey("x", "a");
    d->setObjectForKey(Value(), "a");
    EXPECT_TRUE(d->objectForKey("a").isNull());

    testing::LogCapture logs;
    d->setObjectForKey(Value::array({1, Value()}), "b");
    EXPECT_TRUE(d->objectForKey("b").isNull());
    EXPECT_TRUE(logs.contains("refused"));
    EXPECT_TRUE(d->synchronize());
}

TEST_F(UserDefaultsTest, ACorruptFileReadsAsEmptyAndIsReplacedOnSave) {
    ASSERT_TRUE(writeFileAtomically(file(), "bplist00 this is not a property list"));
    testing::LogCapture logs;
    home.relaunch();
    auto d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(d->dictionaryRepresentation().count(), 0u);
    EXPECT_TRUE(logs.contains("ignoring unreadable"));
    d->setObjectForKey("v", "k");
    ASSERT_TRUE(d->synchronize());
    home.relaunch();
    EXPECT_EQ(UserDefaults::standardUserDefaults()->stringForKey("k"), "v");
}

TEST_F(UserDefaultsTest, SynchronizeReportsAFailedWrite) {
    auto d = std::make_shared<UserDefaults>("/proc/varnex-no-such-folder/x.plist");
    d->setObjectForKey("v", "k");
    Error error;
    EXPECT_FALSE(d->synchronize(&error));
    EXPECT_TRUE(error.isSet());
}

TEST_F(UserDefaultsTest, TheGlobalDomainAnswersLanguagesAndLocaleUntilTheApplicationSetsThem) {
    auto d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(d->arrayForKey(kAppleLanguagesKey), Value::array({"en"}));
    EXPECT_EQ(d->stringForKey(kAppleLocaleKey), "en_US_POSIX");
    // The global domain is not the application's: nothing of it goes into its file.
    EXPECT_EQ(d->dictionaryRepresentation().count(), 0u);

    Settings::setHostValue(kLanguagesSetting.name, "de, fr");
    Settings::setHostValue(kLocaleSetting.name, "de_CH");
    EXPECT_EQ(d->arrayForKey(kAppleLanguagesKey), Value::array({"de", "fr"}));
    EXPECT_EQ(d->stringForKey(kAppleLocaleKey), "de_CH");

    d->setObjectForKey(Value::array({"ja"}), kAppleLanguagesKey);
    d->setObjectForKey("ja_JP", kAppleLocaleKey);
    EXPECT_EQ(d->arrayForKey(kAppleLanguagesKey), Value::array({"ja"}));
    EXPECT_EQ(d->stringForKey(kAppleLocaleKey), "ja_JP");
}

}  // namespace
}  // namespace platform
