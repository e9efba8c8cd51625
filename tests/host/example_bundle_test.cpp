// The example bundle is complete: every module kind, every file the configuration and
// the screens name, and feeds of every format the parsers read.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"

namespace {

// The example bundle itself rather than a copy: these tests only read it, so its addresses still
// name the original ports.
const std::string kBundle = VARNEX_EXAMPLE_BUNDLE_DIR;

// A missing or unreadable file fails the test through EXPECT, but an empty Value comes back
// instead of stopping, so the test goes on and its later checks report too.
platform::Value readPlist(const std::string& name) {
    platform::Error error;
    auto plist = platform::readPropertyListFile(kBundle + "/" + name, &error);
    EXPECT_TRUE(plist) << name << ": " << error.description();
    if (!plist) return platform::Value();
    return std::move(*plist);
}

// The file under feeds/ that an example address names.
std::string servedFile(const std::string& url) {
    // The untouched example always names port 28470, so every served address must start with this
    // base.
    const std::string base = "http://127.0.0.1:28470/";
    // rfind from position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(url.rfind(base, 0), 0u) << url;
    std::string path = url.substr(base.size());
    return kBundle + "/feeds/" + path.substr(0, path.find('?'));
}

TEST(ExampleBundle, ModulesOfEveryKindWithTheirFiles) {
    platform::Value global = readPlist("global.plist");
    std::set<std::string> kinds;
    // Each module's "fields" carry its type, its tab icon and, for served kinds, its address.
    for (const auto& module : *global["modules"].arrayIf()) {
        const platform::Value& fields = module["fields"];
        SCOPED_TRACE(fields["name"].stringValue());
        std::string type = fields["type"].stringValue();
        kinds.insert(type);
        EXPECT_TRUE(platform::fileExists(kBundle + "/tabbar_images/" + fields["icon"].stringValue()));
        // A message module names no served file, so only the other kinds have their address
        // checked.
        if (type != "message") {
            EXPECT_TRUE(platform::fileExists(servedFile(fields["url"].stringValue())));
        }
    }
    // Set equality: a missing kind or an extra one both fail.
    EXPECT_EQ(kinds, (std::set<std::string>{"feed", "album", "georss", "message"}));
    EXPECT_TRUE(platform::fileExists(kBundle + "/header_image.png"));
    EXPECT_TRUE(platform::fileExists(kBundle + "/play-button.jpg"));
    EXPECT_TRUE(platform::fileExists(kBundle + "/custom_ad_tag.html"));
    EXPECT_EQ(global["configuration"]["ad_type"].stringValue(), "custom");
}

TEST(ExampleBundle, EntryTemplateHasSevenPlaceholdersAndThePlayButton) {
    auto text = platform::readFileString(kBundle + "/entry_view_header.html");
    ASSERT_TRUE(text);
    std::size_t count = 0;
    // Every percent sign must open a "%@" placeholder, so a stray '%' fails here as well as in the
    // count of seven.
    for (std::size_t at = text->find('%'); at != std::string::npos; at = text->find('%', at + 1)) {
        EXPECT_EQ(text->substr(at, 2), "%@");
        ++count;
    }
    EXPECT_EQ(count, 7u);
    EXPECT_NE(text->find("id=\"play-button-container\""), std::string::npos);
    EXPECT_NE(text->find("play://"), std::string::npos);
}

TEST(ExampleBundle, InfoPlistAsksForTheServersAndTheMailSinkItsServicesName) {
    platform::Value info = readPlist("Info.plist");
    EXPECT_EQ(info["CFBundleVersion"].stringValue(), "1.0");
    // The original's port, the same 28470 that copies rewrite to ports of their own.
    EXPECT_EQ(info["VarnexSettings"]["example_feed_server_port"].stringValue(), "28470");
    // The social network's REST calls are https only: they go to the server's https twin.
    EXPECT_EQ(info["VarnexSettings"]["facebook_api_host"].stringValue(),
              "127.0.0.1:" + info["VarnexSettings"]["example_feed_server_tls_port"].stringValue());
    // Kept as a string so that it can be compared directly with the Contact module's port setting.
    std::string mailPort = info["VarnexSettings"]["example_mail_sink_port"].stringValue();
    EXPECT_FALSE(mailPort.empty());
    platform::Value global = readPlist("global.plist");
    int mailModules = 0;
    for (const auto& module : *global["modules"].arrayIf()) {
        const platform::Value& settings = module["fields"]["settings"]["fields"];
        if (settings["method"].stringValue() != "email") continue;
        ++mailModules;
        EXPECT_EQ(settings["server"].stringValue(), "127.0.0.1");
        EXPECT_EQ(settings["port"].stringValue(), mailPort);
    }
    // Exactly one module sends by e-mail; zero would leave the loop's checks unrun.
    EXPECT_EQ(mailModules, 1) << "the example's Contact tab sends by e-mail";
}

TEST(ExampleBundle, EnclosuresAreMediaFilesOfTheirKind) {
    struct Case {
        const char* feed;
        const char* enclosure;
        std::size_t at;     // where the file's signature stands
        const char* signature;
    };
    // Each media file must carry its format's signature at the given offset, so a placeholder file
    // of the right name fails.
    for (const Case& c : {Case{"top_stories.xml", "audio/briefing.mp3", 0, "\xFF\xFB"},
                          Case{"tech_blog.atom", "video/hands-on.m4v", 4, "ftyp"}}) {
        auto feed = platform::readFileString(kBundle + "/feeds/" + c.feed);
        ASSERT_TRUE(feed) << c.feed;
        // The enclosure's address appears quoted in its feed, tying the feed to the served file.
        EXPECT_NE(feed->find(std::string("\"http://127.0.0.1:28470/") + c.enclosure + "\""), std::string::npos) << c.feed;
        auto media = platform::readFileString(servedFile(std::string("http://127.0.0.1:28470/") + c.enclosure));
        ASSERT_TRUE(media) << c.enclosure;
        EXPECT_EQ(media->substr(c.at, std::strlen(c.signature)), c.signature) << c.enclosure;
    }
    // The feed gives the audio's real length.
    auto stories = platform::readFileString(kBundle + "/feeds/top_stories.xml");
    auto audio = platform::readFileString(kBundle + "/feeds/audio/briefing.mp3");
    ASSERT_TRUE(stories && audio);
    // The length attribute must equal the audio file's size in bytes, so replacing the file
    // without updating the feed fails.
    EXPECT_NE(stories->find("briefing.mp3\" length=\"" + std::to_string(audio->size()) + "\""), std::string::npos);
}

TEST(ExampleBundle, FeedsOfEveryFormat) {
    struct Case {
        const char* file;
        const char* marker;
    };
    // One marker per format: RSS 2.0, RDF, Atom, GeoRSS points and media content.
    for (const Case& c : {Case{"top_stories.xml", "<rss version=\"2.0\""}, Case{"world_news.rdf", "<rdf:RDF"},
                          Case{"tech_blog.atom", "<feed xmlns=\"http://www.w3.org/2005/Atom\""},
                          Case{"nearby.xml", "<georss:point>"}, Case{"photos.xml", "<media:content"}}) {
        auto text = platform::readFileString(kBundle + "/feeds/" + c.file);
        ASSERT_TRUE(text) << c.file;
        EXPECT_NE(text->find(c.marker), std::string::npos) << c.file;
    }
}

}  // namespace
