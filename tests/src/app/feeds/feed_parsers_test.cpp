// The feed parsers end to end: document bytes in, Feed out, as a download's body is parsed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/markup_attribute_scan.h"
#include "platform/foundation/settings.h"
#include "src/app/feeds/abstract_parser.h"
#include "src/app/feeds/html_entities_converter.h"
#include "src/app/feeds/unfinished_entry.h"
#include "tests/src/app/app_test.h"
#include "tests/src/app/feeds/feed_test_support.h"
#include "tests/support/xml_input_limit_shapes.h"

namespace {

using feed_test::parseBytes;
using feed_test::rss;
using feed_test::text;

// Every suite here derives from this fixture; the tests that change settings, the time zone or the
// locale set them back inside the same test, so the next test starts from the same state.
class FeedParsersTest : public app_test::AppTest {};

// --- Formats -----------------------------------------------------------------------------

// What a case expects of one entry; an empty field is not checked.
struct ExpectedEntry {
    // Each field goes through text() before comparing, so an empty expected string means the field
    // is not checked rather than that it is absent; useHost has no such escape and is compared in
    // every case.
    std::string title, guid, author, updated, thumbnail, formattedDescription, firstLink;
    bool useHost = false;
};

// One fixture document: name becomes the test's suffix, feedLinks holds the feed's link hrefs in
// order, and entries must match the parsed entries one to one, in order.
struct FormatCase {
    const char* name;
    const char* fixture;
    std::string host;
    std::vector<std::string> feedLinks;
    std::vector<ExpectedEntry> entries;
};

class FeedFormats : public FeedParsersTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FeedFormats, ReadsEveryEntry) {
    const FormatCase& c = GetParam();
    // parseBytes gives a false result when no feed is read, as BodiesWithoutARootElementGiveNoFeed
    // shows, so the assert stops the case before that result is dereferenced.
    auto feed = parseBytes(feed_test::fixture(c.fixture));
    ASSERT_TRUE(feed);
    EXPECT_EQ(text(feed->host()), c.host);
    std::vector<std::string> links;
    for (const auto& link : feed->links()) links.push_back(text(link->href()));
    EXPECT_EQ(links, c.feedLinks);
    // Asserted, not expected, so a count mismatch stops the case before entries()[i] could run
    // past the end.
    ASSERT_EQ(feed->entries().size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const Entry& e = *feed->entries()[i];
        const ExpectedEntry& x = c.entries[i];
        auto check = [](const std::string& expected, const std::optional<std::string>& actual) {
            if (!expected.empty()) {
                EXPECT_EQ(text(actual), expected);
            }
        };
        check(x.title, e.title());
        check(x.guid, e.guid());
        check(x.author, e.author());
        check(x.updated, e.updated());
        check(x.thumbnail, e.thumbnail());
        check(x.formattedDescription, e.formattedDescription());
        if (!x.firstLink.empty()) {
            // Stops this case before front() would be called on an empty link list.
            ASSERT_FALSE(e.links().empty());
            EXPECT_EQ(text(e.links().front()->href()), x.firstLink);
        }
        // Compared for every entry, so each case states it, false by default.
        EXPECT_EQ(e.useHost(), x.useHost);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, FeedFormats,
    ::testing::Values(
        FormatCase{"RSS20", "rss2.xml", "http://news.example.com", {"http://news.example.com/"},
                   {{.title = "Ferry & tug  collide",
                     .guid = "urn:story:1",
                     .author = "Ann Reporter",
                     .updated = "Tue, 10 Jun 2003 4:00:00 AM",
                     .thumbnail = "http://img.example.com/ferry one.jpg",
                     .formattedDescription = "Both boats  safe .",
                     .firstLink = "http://news.example.com/2010/ferry"},
                    {.title = "Tide tables",
                     .guid = "http://news.example.com/2010/tidesTide tables",
                     .updated = "Thu, 12 Jun 2003 4:30:00 PM",
                     .formattedDescription = "High water at noon.",
                     .firstLink = "http://news.example.com/2010/tides"}}},
        FormatCase{"RSS091", "rss091.xml", "http://old.example.org", {"http://old.example.org"},
                   {{.title = "Plain item",
                     .guid = "http://old.example.org/plainPlain item",
                     .formattedDescription = "Nothing fancy here."}}},
        FormatCase{"RDF", "rdf.xml", "http://rdf.example.net", {"http://rdf.example.net/"},
                   {{.title = "First RDF item",
                     .guid = "http://rdf.example.net/oneFirst RDF item",
                     .author = "Bo Writer",
                     .updated = "Sat, 13 Dec 2003 6:30:02 PM",
                     .formattedDescription = "One \u2014 described"},
                    {.title = "Second RDF item",
                     .thumbnail = "http://rdf.example.net/pics/two.png",
                     .formattedDescription = "Two",
                     .useHost = true}}},
        FormatCase{"Atom10", "atom.xml", "http://atom.example.com",
                   {"http://atom.example.com/", "http://atom.example.com/feed.atom"},
                   {{.title = "Tom & Jerry's day",
                     .guid = "urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a",
                     .author = "Mouse",
                     .updated = "Sat, 13 Dec 2003 6:30:02 PM",
                     .thumbnail = "http://atom.example.com/img/a.jpg",
                     .formattedDescription = "Some text.",
                     .firstLink = "http://atom.example.com/2003/12/13/day",
                     .useHost = true},
                    {.title = "Second", .guid = "urn:uuid:2", .formattedDescription = "Second body"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The xhtml content is kept as the whole serialized <content> element, child markup included,
// while the second entry's expected content is just its markup text; the georss point is stored as
// floats, hence EXPECT_FLOAT_EQ.
TEST_F(FeedParsersTest, AtomKeepsItsMediaLinkContentAndLocation) {
    auto feed = parseBytes(feed_test::fixture("atom.xml"));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 2u);
    const Entry& first = *feed->entries()[0];
    ASSERT_TRUE(first.getMediaLink());
    EXPECT_EQ(text(first.getMediaLink()->href()), "http://atom.example.com/day.mp3");
    EXPECT_EQ(text(first.content()), "<content type=\"xhtml\"><div><p>Hi <img src=\"/img/a.jpg\"/></p></div></content>");
    ASSERT_TRUE(first.geoPoint());
    EXPECT_FLOAT_EQ(first.geoPoint()->lat(), 45.256f);
    EXPECT_FLOAT_EQ(first.geoPoint()->lng(), -71.92f);
    EXPECT_EQ(text(feed->entries()[1]->content()), "<p>Second body</p>");
}

// The root is <feed> but in a namespace other than the Atom one, so its <entry> is not read as an
// entry, yet the feed's <link> still is.
TEST_F(FeedParsersTest, AtomDocumentOutsideTheAtomNamespaceHasNoEntries) {
    auto feed = parseBytes("<feed xmlns=\"http://purl.org/atom/ns#\"><link href=\"http://a.example.com/\"/>"
                           "<entry><title>x</title></entry></feed>");
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->entries().empty());
    EXPECT_EQ(feed->links().size(), 1u);
}

// Of two media:thumbnail elements the second, wider one is expected; media:content gives both
// mediaContentURL and the media link's type, and the padded media:description comes out trimmed.
TEST_F(FeedParsersTest, MediaRSSThumbnailContentAndDescription) {
    auto feed = parseBytes(rss(R"(<item><title>Clip</title>
        <media:thumbnail url="http://m.example.com/small.jpg" width="64"/>
        <media:thumbnail url="http://m.example.com/large.jpg" width="640"/>
        <media:content url="http://m.example.com/clip.mp4" type="video/mp4" medium="video"/>
        <media:description>
           A short clip
        </media:description>
        <description>Plain words</description></item>
      <item><title>Text only</title><description>No media</description></item>)",
                               "<link>http://example.com/</link>", " xmlns:media=\"http://search.yahoo.com/mrss/\""));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 2u);
    const Entry& clip = *feed->entries()[0];
    EXPECT_EQ(text(clip.thumbnail()), "http://m.example.com/large.jpg");
    EXPECT_EQ(text(clip.mediaContentURL()), "http://m.example.com/clip.mp4");
    ASSERT_TRUE(clip.getMediaLink());
    EXPECT_EQ(text(clip.getMediaLink()->type()), "video/mp4");
    EXPECT_EQ(text(clip.mediaSummary()), "A short clip");
    EXPECT_EQ(text(clip.summary()), "Plain words");
    // Without a media description the summary stands in.
    EXPECT_EQ(text(feed->entries()[1]->mediaSummary()), "No media");
}

// --- Limits ------------------------------------------------------------------------------

std::string manyItems(int count, const char* element) {
    std::string items;
    for (int i = 0; i < count; ++i)
        items += std::string("<") + element + "><title>n" + std::to_string(i) + "</title></" + element + ">";
    return items;
}

// 150 entries are offered in each format, and titles n0 and n99 at the two ends show that the
// first hundred are kept in document order, not the last hundred.
TEST_F(FeedParsersTest, AtMostOneHundredEntriesInEveryFormat) {
    struct Case {
        const char* name;
        std::string document;
    } cases[] = {
        {"rss", rss(manyItems(150, "item"))},
        {"rdf", "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\">" +
                    manyItems(150, "item") + "</rdf:RDF>"},
        {"atom", "<feed xmlns=\"http://www.w3.org/2005/Atom\">" + manyItems(150, "entry") + "</feed>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto feed = parseBytes(c.document);
        ASSERT_TRUE(feed);
        // Asserted so that front() and back() below are read only when exactly a hundred entries
        // came through.
        ASSERT_EQ(feed->entries().size(), 100u);
        EXPECT_EQ(text(feed->entries().front()->title()), "n0");
        EXPECT_EQ(text(feed->entries().back()->title()), "n99");
    }
}

// --- Entry rules -------------------------------------------------------------------------

struct ItemCase {
    const char* name;
    std::string item;        // one <item>, in a channel whose link is http://example.com/
    std::function<std::optional<std::string>(const Entry&)> field;
    std::string expected;    // "<none>" for absent
};

class ItemRules : public FeedParsersTest, public ::testing::WithParamInterface<ItemCase> {};

// The channel declares the dc and media prefixes, so any case's item may use them; each case must
// yield exactly one entry.
TEST_P(ItemRules, Apply) {
    const ItemCase& c = GetParam();
    auto feed = parseBytes(rss(c.item, "<link>http://example.com/</link>",
                               " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                               " xmlns:media=\"http://search.yahoo.com/mrss/\""));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 1u);
    EXPECT_EQ(text(c.field(*feed->entries()[0])), c.expected);
}

auto title = [](const Entry& e) { return e.title(); };
auto guid = [](const Entry& e) { return e.guid(); };
auto author = [](const Entry& e) { return e.author(); };
auto thumbnail = [](const Entry& e) { return e.thumbnail(); };
auto updated = [](const Entry& e) { return e.updated(); };
auto listText = [](const Entry& e) { return e.formattedDescription(); };
auto firstLink = [](const Entry& e) { return e.links().empty() ? std::nullopt : e.links()[0]->href(); };

// Worked cases: the title "A &amp;amp; B" is unescaped once by XML to "&amp;" and once more by the
// entity converter to "&"; dates show weekday, day, month, year and 12-hour time in the tests' UTC
// English defaults, so "08:49:37 GMT" becomes "8:49:37 AM"; an unreadable date is kept as written;
// "/story/1" is prefixed with the channel's host; of a plain link and an alternate one, the
// alternate comes first even though it is written second.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemRules,
    ::testing::Values(
        // guid synthesis
        ItemCase{"GuidIsFirstLinkThenTitle", "<item><title>T</title><link>http://example.com/a</link></item>", guid,
                 "http://example.com/aT"},
        ItemCase{"GuidIsLinkAloneWithoutTitle", "<item><link>http://example.com/a</link></item>", guid,
                 "http://example.com/a"},
        ItemCase{"GuidIsTitleWithoutLinks", "<item><title>Only</title></item>", guid, "Only"},
        ItemCase{"GivenGuidStays", "<item><title>T</title><guid>g-1</guid></item>", guid, "g-1"},
        // authors
        ItemCase{"CreatorBeforeAuthorWins", "<item><dc:creator>Ann</dc:creator><author>Bob</author></item>", author,
                 "Ann"},
        ItemCase{"AuthorBeforeCreatorWins", "<item><author>\n\tBob\t\n</author><dc:creator>Ann</dc:creator></item>",
                 author, "Bob"},
        ItemCase{"BlankAuthorTakesNickName", "<item><author>\n   <nickName>nick</nickName>\n </author></item>", author,
                 "nick"},
        // titles and list text
        ItemCase{"FirstTitleWins", "<item><title>One</title><title>Two</title></item>", title, "One"},
        ItemCase{"TitleEntitiesConverted", "<item><title>A &amp;amp; B &amp;ndash; it&amp;#8217;s</title></item>",
                 title, "A & B - it's"},
        ItemCase{"TitleTagsAndLineEndsRemoved", "<item><title>\n  <![CDATA[<em>Big</em>\tnews]]>\n</title></item>", title,
                 "Big news"},
        ItemCase{"ListTextFallsBackToTitle", "<item><title>Headline</title><description>&lt;br/&gt;</description></item>",
                 listText, "Headline"},
        ItemCase{"ListTextFallsBackToAuthor", "<item><description>(null)</description><author>Ann</author></item>",
                 listText, "Ann"},
        ItemCase{"ListTextPrefersSummaryOverContent",
                 "<item><description>Sum</description><content:encoded xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">Body</content:encoded></item>",
                 listText, "Sum"},
        // thumbnails
        ItemCase{"ThumbnailFromContentImage",
                 "<item><description>&lt;p&gt;&lt;img alt=\"x\"\n src=\"http://i.example.com/a.jpg\"&gt;&lt;/p&gt;</description></item>",
                 thumbnail, "http://i.example.com/a.jpg"},
        ItemCase{"TrackingBodyGivesNoImage",
                 "<item><description>&lt;img src=\"http://t.example.com/tracking.gif\"&gt;</description></item>",
                 thumbnail, "<none>"},
        ItemCase{"TrackingBodyStillTakesImageEnclosure",
                 "<item><description>&lt;img src=\"http://t.example.com/pixel.gif?tracking=1\"&gt;</description>"
                 "<enclosure url=\"http://e.example.com/photo.jpg\" type=\"image/jpeg\" length=\"1\"/></item>",
                 thumbnail, "http://e.example.com/photo.jpg"},
        ItemCase{"LastImageLinkWins",
                 "<item><enclosure url=\"http://e.example.com/1.png\" type=\"image/png\"/>"
                 "<enclosure url=\"http://e.example.com/a.mp3\" type=\"audio/mpeg\"/>"
                 "<enclosure url=\"http://e.example.com/2.png\" type=\"image/png\"/></item>",
                 thumbnail, "http://e.example.com/2.png"},
        ItemCase{"MediaThumbnailBeatsBodyImage",
                 "<item><media:thumbnail url=\"http://m.example.com/t.jpg\"/>"
                 "<description>&lt;img src=\"http://i.example.com/body.jpg\"&gt;</description></item>",
                 thumbnail, "http://m.example.com/t.jpg"},
        // dates
        ItemCase{"RFC822DateWithZone", "<item><pubDate>Sun, 6 Nov 1994 08:49:37 GMT</pubDate></item>", updated,
                 "Sun, 6 Nov 1994 8:49:37 AM"},
        ItemCase{"DublinCoreDate", "<item><dc:date>2010-03-01T10:00:00Z</dc:date></item>", updated,
                 "Mon, 1 Mar 2010 10:00:00 AM"},
        ItemCase{"FirstDateWins",
                 "<item><dc:date>2010-03-01T10:00:00Z</dc:date><pubDate>Sun, 6 Nov 1994 08:49:37 GMT</pubDate></item>",
                 updated, "Mon, 1 Mar 2010 10:00:00 AM"},
        ItemCase{"UnreadableDateKept", "<item><pubDate>yesterday at noon</pubDate></item>", updated,
                 "yesterday at noon"},
        // links
        ItemCase{"RelativeLinkCompletedWithHost", "<item><link>/story/1</link></item>", firstLink,
                 "http://example.com/story/1"},
        ItemCase{"HttpsLinkLeftAlone", "<item><link>https://secure.example.com/a</link></item>", firstLink,
                 "https://secure.example.com/a"},
        ItemCase{"LinkTrimmed", "<item><link>\n   http://example.com/b  \n</link></item>", firstLink,
                 "http://example.com/b"},
        ItemCase{"AlternateLinkFirst",
                 "<item><link>http://example.com/plain</link><link rel=\"alternate\" href=\"http://example.com/alt\"/></item>",
                 firstLink, "http://example.com/alt"}),
    [](const auto& info) { return std::string(info.param.name); });

// The device's time zone and locale may change between two reads of feeds on a thread that
// keeps its date formatters: the next read shows dates in the new ones.
TEST_F(FeedParsersTest, DatesFollowTheDevicesTimeZoneAndLocale) {
    // Returns "<no entry>" when parsing fails or gives other than one entry, so the mismatch shows
    // in the comparison instead of indexing entries()[0].
    auto shown = [](const std::string& date) {
        auto feed = parseBytes(rss("<item><pubDate>" + date + "</pubDate></item>"));
        return feed && feed->entries().size() == 1 ? text(feed->entries()[0]->updated()) : "<no entry>";
    };
    const std::string iso = "2010-03-01T10:00:00Z", rfc822 = "Sun, 6 Nov 1994 08:49:37 GMT";
    EXPECT_EQ(shown(iso), "Mon, 1 Mar 2010 10:00:00 AM");
    EXPECT_EQ(shown(rfc822), "Sun, 6 Nov 1994 8:49:37 AM");
    // On 1 March 2010 the Paris zone is one hour ahead of UTC, so 10:00Z reads as 11:00.
    platform::DateFormatter::setDefaultTimeZone("Europe/Paris");
    std::string inParis = shown(iso);
    // Only the locale changes and the zone stays Paris: the names become German and the time stays
    // 11:00, while the English-named RFC 822 date cannot be read under this locale and is kept
    // verbatim.
    platform::DateFormatter::setDefaultLocale("de_DE");
    std::string inGerman = shown(iso), englishNamesInGerman = shown(rfc822);
    // Both defaults are set back before any expectation, to the values under which the first reads
    // gave UTC English, so later tests read dates as before whatever these results are.
    platform::DateFormatter::setDefaultLocale("en_US_POSIX");
    platform::DateFormatter::setDefaultTimeZone("UTC");
    EXPECT_EQ(inParis, "Mon, 1 Mar 2010 11:00:00 AM");
    EXPECT_EQ(inGerman, "Mo., 1 M\u00e4rz 2010 11:00:00 AM");
    EXPECT_EQ(englishNamesInGerman, rfc822);  // unreadable there: kept as it stands
    // Read after the reset on the same thread, this checks that the kept formatters take up the
    // restored zone and locale as well.
    EXPECT_EQ(shown(iso), "Mon, 1 Mar 2010 10:00:00 AM");
}

// Relative addresses: how a feed's host completes them, and when it cannot.
struct AddressCase {
    const char* name;
    std::string channel;  // the channel's extras (links, or none)
    std::string item;
    std::string expectedHost, expectedLink, expectedThumbnail;
    bool useHost;
};

class RelativeAddresses : public FeedParsersTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(RelativeAddresses, Complete) {
    const AddressCase& c = GetParam();
    auto feed = parseBytes(rss(c.item, c.channel));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 1u);
    const Entry& e = *feed->entries()[0];
    EXPECT_EQ(text(feed->host()), c.expectedHost);
    EXPECT_EQ(text(e.links().empty() ? std::nullopt : e.links()[0]->href()), c.expectedLink);
    EXPECT_EQ(text(e.thumbnail()), c.expectedThumbnail);
    EXPECT_EQ(e.useHost(), c.useHost);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, RelativeAddresses,
    ::testing::Values(
        AddressCase{"ImagePathOnFeedHost", "<link>http://site.example.com/news/</link>",
                    "<item><link>/a</link><description>&lt;img src=\"/img/a.jpg\"&gt;</description></item>",
                    "http://site.example.com", "http://site.example.com/a", "http://site.example.com/img/a.jpg", true},
        AddressCase{"ImagePathKeepsTheFeedHostsPort", "<link>http://site.example.com:8080/news/</link>",
                    "<item><link>/a</link><description>&lt;img src=\"/img/a.jpg\"&gt;</description></item>",
                    "http://site.example.com:8080", "http://site.example.com:8080/a",
                    "http://site.example.com:8080/img/a.jpg", true},
        AddressCase{"SchemeRelativeImage", "<link>http://site.example.com/</link>",
                    "<item><link>/a</link><description>&lt;img src=\"//cdn.example.net/b.jpg\"&gt;</description></item>",
                    "http://site.example.com", "http://site.example.com/a", "http://cdn.example.net/b.jpg", true},
        AddressCase{"HttpsImageUntouched", "<link>http://site.example.com/</link>",
                    "<item><link>/a</link><description>&lt;img src=\"https://cdn.example.net/c.jpg\"&gt;</description></item>",
                    "http://site.example.com", "http://site.example.com/a", "https://cdn.example.net/c.jpg", false},
        AddressCase{"EscapedImageAddressUnescaped", "<link>http://site.example.com/</link>",
                    "<item><link>/a</link><description>&lt;img src=\"/img/caf%C3%A9%201.jpg\"&gt;</description></item>",
                    "http://site.example.com", "http://site.example.com/a", "http://site.example.com/img/caf\u00e9 1.jpg",
                    true},
        AddressCase{"PaddedImagePathTrimmedAndCompleted", "<link>http://site.example.com/</link>",
                    "<item><link>/a</link><description>&lt;img src=\" /img/a.jpg\n\"&gt;</description></item>",
                    "http://site.example.com", "http://site.example.com/a", "http://site.example.com/img/a.jpg", true},
        AddressCase{"OwnThumbnailKeptWhileTheBodysImageUsesTheHost", "<link>http://site.example.com/</link>",
                    "<item><link>/a</link><thumbnail url=\"http://img.example.net/t.jpg\"/>"
                    "<description>&lt;img src=\"/img/a.jpg\"&gt;</description></item>",
                    "http://site.example.com", "http://site.example.com/a", "http://img.example.net/t.jpg", true},
        AddressCase{"NoHostLeavesAddressesAlone", "",
                    "<item><link>/a</link><description>&lt;img src=\"/img/a.jpg\"&gt;</description></item>", "<none>", "/a",
                    "/img/a.jpg", false},
        AddressCase{"HostFromFirstAddressWithAHostName", "<link>about</link><link>http://later.example.com/x</link>",
                    "<item><link>page.html</link></item>", "http://later.example.com", "http://later.example.com/page.html",
                    "<none>", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeedParsersTest, RootBaseAttributeIsTheHost) {
    auto feed = parseBytes(
        "<rss xml:base=\"http://base.example.com/\"><channel><item><link>/x</link></item></channel></rss>");
    ASSERT_TRUE(feed);
    EXPECT_EQ(text(feed->host()), "http://base.example.com/");
    ASSERT_EQ(feed->entries().size(), 1u);
    EXPECT_EQ(text(feed->entries()[0]->links()[0]->href()), "http://base.example.com/x");
}

// --- GeoRSS ------------------------------------------------------------------------------

struct GeoCase {
    const char* name;
    std::string children;
    bool hasPoint;
    float lat, lng;
};

class GeoRSSForms : public FeedParsersTest, public ::testing::WithParamInterface<GeoCase> {};

TEST_P(GeoRSSForms, SetTheLocation) {
    const GeoCase& c = GetParam();
    // Declares both the georss and geo prefixes; the NoPrefix case uses neither.
    auto feed = parseBytes(rss("<item><title>Here</title>" + c.children + "</item>", "",
                               " xmlns:georss=\"http://www.georss.org/georss\""
                               " xmlns:geo=\"http://www.w3.org/2003/01/geo/wgs84_pos#\""));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 1u);
    const auto& point = feed->entries()[0]->geoPoint();
    // Presence is compared before the coordinates are read, so a missing point ends the case
    // instead of being dereferenced.
    ASSERT_EQ(point != nullptr, c.hasPoint);
    if (!point) return;
    EXPECT_FLOAT_EQ(point->lat(), c.lat);
    EXPECT_FLOAT_EQ(point->lng(), c.lng);
}

// A point needs two numbers split on any white space, blanks beyond ASCII included; a third number
// is ignored, and one number alone gives no point. Separate lat and long elements give a point
// even with lat alone, whose missing long reads 0; a blank lat reads 0 and "2x" reads 2. Text and
// CDATA are read as one string: "12.5 " followed by "7.25".
INSTANTIATE_TEST_SUITE_P(
    Items, GeoRSSForms,
    ::testing::Values(GeoCase{"Point", "<georss:point>45.256 -71.92</georss:point>", true, 45.256f, -71.92f},
                      GeoCase{"PointTrimmed", "<georss:point>\n   12.5 7.25  \n</georss:point>", true, 12.5f, 7.25f},
                      GeoCase{"PointSplitOnAnyWhiteSpace", "<georss:point>12.5 \t\n 7.25</georss:point>", true, 12.5f,
                              7.25f},
                      GeoCase{"PointWithOneNumber", "<georss:point>12.5</georss:point>", false, 0, 0},
                      GeoCase{"EmptyPoint", "<georss:point>   </georss:point>", false, 0, 0},
                      GeoCase{"LatAndLong", "<geo:lat>51.5</geo:lat><geo:long>-0.125</geo:long>", true, 51.5f, -0.125f},
                      GeoCase{"LatAlone", "<geo:lat>51.5</geo:lat>", true, 51.5f, 0},
                      GeoCase{"NoPrefix", "<lat>1</lat><long>2</long>", true, 1, 2},
                      GeoCase{"PointAmongBlanksBeyondASCII",
                              "<georss:point>\xC2\xA0 12.5\xE2\x80\x83\xE3\x80\x80-7.25\xE2\x80\xA8</georss:point>", true,
                              12.5f, -7.25f},
                      GeoCase{"PointOfTextAndCDATA", "<georss:point>12.5 <![CDATA[7.25]]></georss:point>", true, 12.5f,
                              7.25f},
                      GeoCase{"PointOfThreeNumbersTakesTwo", "<georss:point>1.5 2.5 3.5</georss:point>", true, 1.5f, 2.5f},
                      GeoCase{"LatOfBlanksReadsAsZero", "<geo:lat> </geo:lat><geo:long>2x</geo:long>", true, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Twitter feeds -----------------------------------------------------------------------

TEST_F(FeedParsersTest, UserTimelineEntriesTakeTheUserNameAndKind) {
    auto feed = parseBytes(rss("<item><title>someone: hello &amp;amp; bye</title><author>x</author></item>",
                               "<link>http://twitter.com/someone</link><title>Twitter / someone</title>"));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 1u);
    const Entry& e = *feed->entries()[0];
    EXPECT_EQ(text(e.author()), "someone");
    EXPECT_EQ(text(e.title()), "someone: hello & bye");
    EXPECT_EQ(text(e.type()), "twitterUserTimeline");
}

// On a search feed the author line splits: the part before the parentheses becomes the title,
// replacing "the tweet", and the part inside becomes the author; "bob", with no parentheses, still
// becomes the title.
TEST_F(FeedParsersTest, SearchEntriesSplitTheAuthorLine) {
    auto feed = parseBytes(rss("<item><title>the tweet</title><author>ann@example.com (Ann Example)</author></item>"
                               "<item><title>t2</title><author>bob</author></item>",
                               "<link>http://search.twitter.com/search?q=x</link>"));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 2u);
    EXPECT_EQ(text(feed->entries()[0]->title()), "ann@example.com");
    EXPECT_EQ(text(feed->entries()[0]->author()), "Ann Example");
    EXPECT_EQ(text(feed->entries()[0]->type()), "twitterSearch");
    EXPECT_EQ(text(feed->entries()[1]->title()), "bob");
}

TEST_F(FeedParsersTest, TwitterHostIsASetting) {
    // The Twitter host is read from settings, so a channel link on micro.example.com is treated as
    // a user timeline.
    platform::Settings::setHostValue(kTwitterHostSetting.name, "micro.example.com");
    auto feed = parseBytes(rss("<item><title>hi</title></item>",
                               "<link>http://micro.example.com/me</link><title>Micro / me</title>"));
    // Removed before the assertions, so a failing assertion cannot leave the setting in place for
    // later tests.
    platform::Settings::removeHostValue(kTwitterHostSetting.name);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 1u);
    EXPECT_EQ(text(feed->entries()[0]->author()), "me");
    EXPECT_EQ(text(feed->entries()[0]->type()), "twitterUserTimeline");
}

// --- Entities ----------------------------------------------------------------------------

TEST_F(FeedParsersTest, EntityTableConversions) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"a &ndash; b &mdash; c", "a - b \u2014 c"},
        {"it&#8217;s &rsquo;quoted&apos; &#039;x&#39;", "it's 'quoted' 'x'"},
        {"&nbsp;x&#160;y", " x\u00A0y"},
        {"&shy;&#8820;&#8821;", "-"},
        {"&lt;b&gt; &#60;i&#62; &quot;q&#34;", "<b> <i> \"q\""},
        {"caf&eacute; &Eacute;t&eacute; &euro;5 &pound;3 &copy;", "caf\u00e9 \u00c9t\u00e9 \u20ac5 \u00a33 \u00a9"},
        {"&amp;lt;", "&lt;"},  // one pass: a converted ampersand does not start a new reference
        {"<img src=\"a.jpg\">", "<img src=\"a.jpg\" />"},
        {"<IMG  src='b.png' alt=x >", "<img src='b.png' alt=x />"},
        {"<img src=\"c.gif\"/>", "<img src=\"c.gif\"/>"},
    };
    // One converter serves every case, so no conversion may depend on earlier calls.
    HTMLEntitiesConverter converter;
    for (const auto& c : cases) EXPECT_EQ(converter.convertEntiesInString(c.in), c.out) << c.in;
}

// A feed whose entity substitution passes the bound is refused with a log line that says
// so, whatever the arrangement of its references; one well inside it reads.
TEST_F(FeedParsersTest, FeedsWhoseEntitySubstitutionPassesTheBoundAreRefused) {
    // entityShapes builds documents around the given prefix and suffix, here inside one item's
    // title, each with a flag saying whether it must be refused.
    for (const auto& shape : testsupport::entityShapes("<rss version=\"2.0\"><channel><title>News</title><item><title>",
                                                       "</title></item></channel></rss>")) {
        SCOPED_TRACE(shape.name);
        // A fresh capture for each shape, so the log check sees only the lines of this parse.
        platform::testing::LogCapture log;
        auto feed = parseBytes(shape.document);
        // Shapes inside the bound must parse to their single item; refused shapes must give no
        // feed and log the reason.
        if (!shape.refused) {
            ASSERT_TRUE(feed);
            EXPECT_EQ(feed->entries().size(), 1u);
            continue;
        }
        EXPECT_FALSE(feed);
        // The reason is checked as well as the refusal, so another failure that also yields no
        // feed does not pass.
        EXPECT_TRUE(log.contains("feed refused: Entity substitution past the document's bound"));
    }
}

TEST_F(FeedParsersTest, AnAtomEntryOfTooManyAttributesIsRefusedUnparsed) {
    // Tries exactly at the bound and one past it, so an off-by-one in either direction fails a
    // case.
    for (std::size_t count : {platform::kMostAttributesInOneTag, platform::kMostAttributesInOneTag + 1}) {
        SCOPED_TRACE(count);
        platform::testing::LogCapture log;
        auto feed = parseBytes("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>t</title>" +
                               testsupport::tagWithAttributes("entry", count) + "><title>x</title></entry></feed>");
        if (count <= platform::kMostAttributesInOneTag) {
            ASSERT_TRUE(feed);
            EXPECT_EQ(feed->entries().size(), 1u);
            continue;
        }
        EXPECT_FALSE(feed);
        EXPECT_TRUE(log.contains("feed refused: A tag holds more than 512 attributes"));
    }
}

// An unknown reference is left as written at each occurrence, and the log asks for it to be added.
TEST_F(FeedParsersTest, UnknownReferenceIsLoggedAndKept) {
    platform::testing::LogCapture log;
    EXPECT_EQ(HTMLEntitiesConverter().convertEntiesInString("a &zwnj; b &zwnj;"), "a &zwnj; b &zwnj;");
    EXPECT_TRUE(log.contains("Please add this entity to our dictionary: &zwnj;"));
}

// --- Documents without entries, and no documents -----------------------------------------

TEST_F(FeedParsersTest, ChannelWithoutItemsIsAnEmptyFeedWithItsLinks) {
    auto feed = parseBytes(rss(""));
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->entries().empty());
    EXPECT_EQ(text(feed->host()), "http://example.com");
}

TEST_F(FeedParsersTest, BodiesWithoutARootElementGiveNoFeed) {
    // An empty body, plain text, an XML declaration alone, a comment alone and bytes that are not
    // text all lack a root element and give no feed.
    for (const char* body : {"", "not xml at all", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!-- only -->",
                             "\xff\xfe\x00"}) {
        EXPECT_FALSE(parseBytes(body)) << body;
    }
}

TEST_F(FeedParsersTest, TruncatedDocumentKeepsTheCompleteItems) {
    // Cut where the third item starts, so the body ends just after the second complete item.
    std::string whole = rss("<item><title>a</title></item><item><title>b</title></item><item><title>c</title></item>");
    auto feed = parseBytes(whole.substr(0, whole.find("<item><title>c")));
    ASSERT_TRUE(feed);
    // Asserted so that index 1 below is read only when both items survived.
    ASSERT_EQ(feed->entries().size(), 2u);
    EXPECT_EQ(text(feed->entries()[1]->title()), "b");
}

// A body cut part-way loses the entry the cut fell inside, and nothing else.
TEST_F(FeedParsersTest, ACutBodyLosesOnlyTheEntryItEndsIn) {
    struct Cut {
        std::string body, kept;
    };
    const std::string items = "<rss><channel><item><title>a</title></item>";
    // Worked cuts: a cut inside an item, or inside a tag name such as "<ite", drops back to the
    // last closed entry; an empty "<item/>" counts as closed; "</item>" inside CDATA or a comment,
    // and a nested </sub:item>, do not close the open item; prefixed atom:entry elements count as
    // entries too; a body in which no entry has begun is kept whole.
    for (const Cut& c : std::vector<Cut>{
             {items + "<item><title>b", items},
             {items + "<item><title>b</title></item>", items + "<item><title>b</title></item>"},
             {items + "<ite", items},
             {items + "<item><title>b</title></ite", items},
             {items + "<item/><item><title>c", items + "<item/>"},
             {items + "<item><![CDATA[</item>]]><title>b", items},
             {items + "<item><!-- </item> --><title>b", items},
             {items + "<item><sub:item>x</sub:item><title>b", items},
             {"<feed><atom:entry><id>1</id></atom:entry><atom:entry><id>2", "<feed><atom:entry><id>1</id></atom:entry>"},
             {"<rss><channel><title>only the head", "<rss><channel><title>only the head"},
         }) {
        // Runs on raw bytes, as on a download's body, and the kept bytes are turned back into a
        // string for the comparison.
        auto kept = withoutUnfinishedEntry(platform::dataFromString(c.body));
        EXPECT_EQ(platform::stringFromData(kept), c.kept) << c.body;
    }
}

}  // namespace
