// The localizer: the strings file fetched once per language, an empty file for a language
// the server lacks, nothing after a network failure, keys for missing texts, and a file
// that arrives during a launch serving only the next one.
#include "src/ads/admob/admob_localizer.h"

#include <gmock/gmock.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/src/ads/admob/admob_test.h"

namespace {

// AdMobTest supplies the sandbox home and server; home.relaunch starts a fresh launch, so the
// shared localizer reads its file again.
class AdMobLocalizerTest : public AdMobTest {
protected:
    // The path where the localizer caches each language's strings file in the documents directory.
    std::string stringsFile(const std::string& language) {
        return platform::Sandbox::documentsDirectory() + "/admob/localization_cache/20100614/" + language + ".strings";
    }
    // The download writes the file asynchronously, so this polls the main loop for up to 10
    // seconds.
    bool waitForFile(const std::string& path) {
        return platform::RunLoop::main().runUntil([&] { return platform::fileExists(path); }, 10);
    }
    // Holds a comment, a bare key, a key with a format placeholder, and an empty value that the
    // test expects to fall back to its key.
    static constexpr const char* kGerman = "/* from the server */\n{\n  Cancel = \"Abbrechen\";\n  \"Call %@?\" = \"%@ anrufen?\";\n  Empty = \"\";\n}\n";
};

// With languages "de, en", de is picked; the file arrives during this launch but is only read
// after a relaunch.
TEST_F(AdMobLocalizerTest, TheLanguagesFileIsStoredAndServesTheNextLaunch) {
    platform::Settings::setHostValue(platform::kLanguagesSetting.name, "de, en");
    admob.setStringsFile("de", kGerman);
    auto localizer = AdMobLocalizer::sharedLocalizer();
    EXPECT_EQ(localizer->preferredLanguage(), "de");
    EXPECT_EQ(localizer->stringsPathForLanguage("de"), stringsFile("de"));
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");

    localizer->downloadResourcesIfNecessary();
    ASSERT_TRUE(waitForFile(stringsFile("de")));
    EXPECT_EQ(platform::readFileString(stringsFile("de")), kGerman);
    // The first request the server saw is for the de strings file under the static i18n path.
    EXPECT_EQ(admob.server().requests().at(0).path, "/static/iphone/i18n/20100614/de.strings");
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");  // read once per launch

    home.relaunch();
    localizer = AdMobLocalizer::sharedLocalizer();
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Abbrechen");
    EXPECT_EQ(localizer->localizedStringForKey("Call %@?"), "%@ anrufen?");
    // An empty translation gives back the key, just as a missing one does.
    EXPECT_EQ(localizer->localizedStringForKey("Empty"), "Empty");
    EXPECT_EQ(localizer->localizedStringForKey("Missing"), "Missing");

    // Present: not asked for again.
    localizer->downloadResourcesIfNecessary();
    // The file is present, so the count stays at the one original request.
    EXPECT_EQ(admob.server().requestCount(), 1u);
}

TEST_F(AdMobLocalizerTest, ALanguageTheServerLacksGetsAnEmptyFileAndShowsKeys) {
    platform::Settings::setHostValue(platform::kLanguagesSetting.name, "xx");
    auto localizer = AdMobLocalizer::sharedLocalizer();
    localizer->downloadResourcesIfNecessary();
    ASSERT_TRUE(waitForFile(stringsFile("xx")));
    // A language the server lacks still leaves a zero-byte file, which stops further requests and
    // makes lookups give back keys.
    EXPECT_EQ(platform::fileSize(stringsFile("xx")), 0u);
    localizer->downloadResourcesIfNecessary();
    EXPECT_EQ(admob.server().requestCount(), 1u);
    home.relaunch();
    EXPECT_EQ(AdMobLocalizer::sharedLocalizer()->localizedStringForKey("Cancel"), "Cancel");
}

TEST_F(AdMobLocalizerTest, ARefusedConnectionLeavesNoFileSoTheNextRequestAsksAgain) {
    platform::Settings::setHostValue(kAdMobStaticServerURLSetting.name, kRefusingURL);
    auto localizer = AdMobLocalizer::sharedLocalizer();
    EXPECT_EQ(localizer->preferredLanguage(), "en");
    localizer->downloadResourcesIfNecessary();
    // Turns the loop for half a second with no stop condition, giving the refused download time to
    // end before the test checks that no file was written.
    platform::RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_FALSE(platform::fileExists(stringsFile("en")));

    platform::Settings::setHostValue(kAdMobStaticServerURLSetting.name, admob.baseURL());
    admob.setStringsFile("en", "{ Cancel = Cancel; }");
    localizer->downloadResourcesIfNecessary();
    EXPECT_TRUE(waitForFile(stringsFile("en")));
}

TEST_F(AdMobLocalizerTest, WithoutLanguagesTheLanguageIsEnglish) {
    platform::Settings::setHostValue(platform::kLanguagesSetting.name, "");
    EXPECT_EQ(AdMobLocalizer::sharedLocalizer()->preferredLanguage(), "en");
}

TEST_F(AdMobLocalizerTest, AFileThatIsNotADictionaryGivesKeys) {
    // A list, an unterminated dictionary and raw bytes each make the file unusable, so lookups
    // give back the key.
    for (const char* contents : {"(a, b)", "{ unterminated", "\xff\xfe"}) {
        ASSERT_TRUE(platform::createDirectory(platform::Sandbox::documentsDirectory() + "/admob/localization_cache/20100614"));
        ASSERT_TRUE(platform::writeFileAtomically(stringsFile("en"), contents));
        home.relaunch();
        EXPECT_EQ(AdMobLocalizer::sharedLocalizer()->localizedStringForKey("Cancel"), "Cancel");
    }
}

}  // namespace
