// The feed model: archiving under the keys other versions read and write, and the
// entries' and links' small operations.
#include <gtest/gtest.h>

#include "platform/foundation/date.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/log.h"
#include "platform/ui/bitmap.h"
#include "src/app/model/feed.h"
#include "tests/src/app/app_test.h"

namespace {

using platform::KeyedArchiver;
using platform::KeyedUnarchiver;

// Fills every pixel with opaque red, so the round trip can check a single pixel's red channel
// after PNG encoding and decoding.
std::shared_ptr<platform::Image> redSquare(int side) {
    auto bitmap = platform::Bitmap::create(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) bitmap->setPixel(x, y, {255, 0, 0, 255});
    return platform::Image::imageWithCGImage(bitmap);
}

// The keys an object wrote at its own level.
std::unique_ptr<KeyedUnarchiver> fieldsOf(const platform::Archivable& object) {
    // Encodes only the object's own fields into a fresh archiver, so the keys found are the ones
    // the object writes at its level.
    KeyedArchiver coder;
    object.encodeWithCoder(coder);
    auto data = coder.encodedData();
    // Records a failed encoding but carries on, so the caller's checks still run.
    EXPECT_TRUE(data);
    // Returns a reader over the encoded bytes that the tests probe key by key.
    return KeyedUnarchiver::unarchiverForReadingWithData(*data);
}

// Sets every entry field to a value that is not the default, so each one is written under its key
// and can be checked after a round trip.
std::shared_ptr<Entry> fullEntry() {
    auto e = std::make_shared<Entry>();
    e->setTitle("Storm warning");
    e->setContent("<p>Heavy rain</p>");
    e->setGuid("guid-1");
    e->setAuthor("Desk");
    e->setUpdated("Mon, 4 Jan 2010 9:30:00 AM");
    e->setThumbnail("http://127.0.0.1/t.png");
    e->setThumbnailImage(redSquare(4));
    e->setMediaContentURL("http://127.0.0.1/a.mp3");
    e->setMediaContentIsDownloaded(true);
    e->setMediaSummary("Audio report");
    e->setSummary("Rain");
    e->setFormattedDescription("Rain today");
    e->setType("twitterSearch");
    e->setGeoPoint(std::make_shared<GeoPoint>(52.5f, 13.25f));
    e->setIsSaved(true);
    e->setUseHost(true);
    e->links().push_back(std::make_shared<Link>("http://127.0.0.1/story", "alternate", "text/html", "Story"));
    return e;
}

// The list names every key the entry is expected to write; a missing one fails with that key in
// the message.
TEST(FeedModelArchive, EntryWritesEveryFieldUnderItsKey) {
    auto coder = fieldsOf(*fullEntry());
    ASSERT_TRUE(coder);
    for (const char* key : {"entry_title", "entry_content", "entry_links", "entry_guid", "entry_author", "entry_updated",
                            "entry_thumbnail", "entry_thumbnail_image", "media_content_url", "media_content_is_downloaded",
                            "media_summary", "entry_summary", "entry_formatted_description", "entry_type", "geo_point",
                            "entry_is_saved", "use_host"})
        EXPECT_TRUE(coder->containsValueForKey(key)) << key;
    // The thumbnail is stored as PNG bytes.
    auto png = coder->decodeDataForKey("entry_thumbnail_image");
    // The image key holds raw bytes that must decode back into an image.
    ASSERT_TRUE(png);
    EXPECT_TRUE(platform::Image::imageWithData(*png));
    // A PNG file starts with one non-letter byte followed by the letters PNG, so bytes 1 to 3
    // check the format without decoding further.
    EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");
}

// Checks the key names of the feed, of a link and of a geo point, each encoded on its own.
TEST(FeedModelArchive, FeedLinkAndGeoPointKeys) {
    Feed feed;
    feed.entries().push_back(fullEntry());
    feed.links().push_back(std::make_shared<Link>("http://127.0.0.1/", "alternate", std::nullopt, std::nullopt));
    feed.setHost("http://127.0.0.1");
    auto feedCoder = fieldsOf(feed);
    for (const char* key : {"feed_entries", "feed_links", "feed_host"}) EXPECT_TRUE(feedCoder->containsValueForKey(key)) << key;

    // Constructor arguments in order are href, rel, type and title, as the decoded keys confirm.
    auto linkCoder = fieldsOf(Link("h", "r", "t", "ti"));
    EXPECT_EQ(linkCoder->decodeStringForKey("link_href"), "h");
    EXPECT_EQ(linkCoder->decodeStringForKey("link_rel"), "r");
    EXPECT_EQ(linkCoder->decodeStringForKey("link_type"), "t");
    EXPECT_EQ(linkCoder->decodeStringForKey("link_title"), "ti");

    auto pointCoder = fieldsOf(GeoPoint(1.5f, -2.25f));
    // Latitude and longitude are stored as floats under short keys.
    EXPECT_FLOAT_EQ(pointCoder->decodeFloatForKey("lat"), 1.5f);
    EXPECT_FLOAT_EQ(pointCoder->decodeFloatForKey("lng"), -2.25f);
}

// Archives the feed as a root object and reads it back, with a fully filled entry and a bare one,
// so both present and absent values are checked.
TEST(FeedModelArchive, FeedRoundTripsWithEveryField) {
    auto feed = std::make_shared<Feed>();
    feed->entries().push_back(fullEntry());
    auto bare = std::make_shared<Entry>();
    feed->entries().push_back(bare);
    feed->links().push_back(std::make_shared<Link>("http://127.0.0.1/", "alternate", std::nullopt, std::nullopt));
    feed->setHost("http://127.0.0.1");

    // Unlike fieldsOf, this goes through the whole object graph: feed, entries, links, geo point
    // and image.
    auto data = KeyedArchiver::archivedDataWithRootObject(feed);
    ASSERT_TRUE(data);
    auto back = KeyedUnarchiver::unarchiveObjectWithData<Feed>(*data);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->entries().size(), 2u);
    EXPECT_EQ(back->host(), "http://127.0.0.1");
    ASSERT_EQ(back->links().size(), 1u);
    EXPECT_EQ(back->links()[0]->href(), "http://127.0.0.1/");
    // A link type that was never set comes back absent rather than as an empty string.
    EXPECT_EQ(back->links()[0]->type(), std::nullopt);

    const Entry& e = *back->entries()[0];
    EXPECT_EQ(e.title(), "Storm warning");
    EXPECT_EQ(e.content(), "<p>Heavy rain</p>");
    EXPECT_EQ(e.guid(), "guid-1");
    EXPECT_EQ(e.author(), "Desk");
    EXPECT_EQ(e.updated(), "Mon, 4 Jan 2010 9:30:00 AM");
    EXPECT_EQ(e.thumbnail(), "http://127.0.0.1/t.png");
    ASSERT_TRUE(e.thumbnailImage());
    // The picture survives as an image of the same size with the same pixel colour, not merely as
    // some decodable bytes.
    EXPECT_EQ(e.thumbnailImage()->size().width, 4);
    EXPECT_EQ(e.thumbnailImage()->CGImage()->pixel(1, 1).r, 255);
    EXPECT_EQ(e.mediaContentURL(), "http://127.0.0.1/a.mp3");
    EXPECT_TRUE(e.mediaContentIsDownloaded());
    EXPECT_EQ(e.mediaSummary(), "Audio report");
    EXPECT_EQ(e.summary(), "Rain");
    EXPECT_EQ(e.formattedDescription(), "Rain today");
    EXPECT_EQ(e.type(), "twitterSearch");
    ASSERT_TRUE(e.geoPoint());
    EXPECT_FLOAT_EQ(e.geoPoint()->lat(), 52.5f);
    EXPECT_FLOAT_EQ(e.geoPoint()->lng(), 13.25f);
    EXPECT_TRUE(e.isSaved());
    EXPECT_TRUE(e.useHost());
    ASSERT_EQ(e.links().size(), 1u);
    EXPECT_EQ(e.links()[0]->rel(), "alternate");
    EXPECT_EQ(e.links()[0]->title(), "Story");

    // Absent texts stay absent, not empty.
    const Entry& b = *back->entries()[1];
    EXPECT_EQ(b.title(), std::nullopt);
    EXPECT_EQ(b.guid(), std::nullopt);
    EXPECT_FALSE(b.thumbnailImage());
    EXPECT_FALSE(b.geoPoint());
    EXPECT_TRUE(b.links().empty());
}

// Earlier versions stored the update time as a date object; it is dropped, not misread.
TEST(FeedModelArchive, DateInUpdatedIsIgnored) {
    // Builds an archive by hand with just two keys, as an older writer would leave it.
    KeyedArchiver coder;
    coder.encodeObjectForKey(platform::Value("kept"), "entry_title");
    // A date object under entry_updated, where the entry now reads a string.
    coder.encodeObjectForKey(platform::Value(platform::Date{1262304000.0}), "entry_updated");
    auto reader = KeyedUnarchiver::unarchiverForReadingWithData(*coder.encodedData());
    // Decodes an entry straight from the reader, as the unarchiver does for each entry in a feed.
    Entry entry(*reader);
    EXPECT_EQ(entry.title(), "kept");
    // The title is still read, so one value of the wrong kind costs only its own field.
    EXPECT_EQ(entry.updated(), std::nullopt);
}

// Thumbnail bytes that do not decode give an entry without a picture, and re-encoding that entry
// leaves the key out instead of passing the bad bytes on.
TEST(FeedModelArchive, ThumbnailBytesThatAreNoPictureGiveNoImageAndAreNotWrittenBack) {
    KeyedArchiver coder;
    coder.encodeObjectForKey(platform::Value(platform::dataFromString("not a png")), "entry_thumbnail_image");
    auto reader = KeyedUnarchiver::unarchiverForReadingWithData(*coder.encodedData());
    Entry entry(*reader);
    EXPECT_FALSE(entry.thumbnailImage());
    EXPECT_FALSE(fieldsOf(entry)->containsValueForKey("entry_thumbnail_image"));
}

// copyForArchiving makes a deep copy: the entries, their links and their geo points are new
// objects, as changing each of them after the copy shows.
TEST(FeedModelArchive, CopyForArchivingIsIndependentOfLaterChanges) {
    Feed feed;
    feed.entries().push_back(fullEntry());
    auto copy = feed.copyForArchiving();
    feed.entries()[0]->setTitle("changed");
    feed.entries()[0]->links()[0]->setHref("changed");
    feed.entries()[0]->geoPoint()->setLat(0);
    // Emptying the original list does not touch the copy's list.
    feed.entries().clear();
    ASSERT_EQ(copy->entries().size(), 1u);
    EXPECT_EQ(copy->entries()[0]->title(), "Storm warning");
    EXPECT_EQ(copy->entries()[0]->links()[0]->href(), "http://127.0.0.1/story");
    EXPECT_FLOAT_EQ(copy->entries()[0]->geoPoint()->lat(), 52.5f);
}

// The types of an entry's links in order, std::nullopt for an untyped link.
struct MediaLinkCase {
    const char* name;
    std::vector<std::optional<std::string>> types;
    int expected;  // index of the media link, -1 for none
};

class GetMediaLink : public ::testing::TestWithParam<MediaLinkCase> {};

// getMediaLink returns the first link whose type marks it as video or audio; image types and
// untyped links are passed over, and a type that only mentions video after a semicolon still
// counts, so the check is not a prefix match.
TEST_P(GetMediaLink, FirstVideoOrAudioLink) {
    Entry entry;
    for (std::size_t i = 0; i < GetParam().types.size(); ++i)
        entry.links().push_back(std::make_shared<Link>("http://127.0.0.1/" + std::to_string(i), std::nullopt,
                                                       GetParam().types[i], std::nullopt));
    auto link = entry.getMediaLink();
    if (GetParam().expected < 0) {
        EXPECT_FALSE(link);
    } else {
        ASSERT_TRUE(link);
        // The result is the entry's own Link object, not a copy of it.
        EXPECT_EQ(link, entry.links()[std::size_t(GetParam().expected)]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetMediaLink,
    ::testing::Values(MediaLinkCase{"ImageThenAudio", {"image/jpeg", "audio/mpeg"}, 1},
                      MediaLinkCase{"VideoFirst", {"video/mp4", "audio/mpeg"}, 0},
                      MediaLinkCase{"UntypedLinks", {std::nullopt, std::nullopt}, -1},
                      MediaLinkCase{"NoLinks", {}, -1},
                      MediaLinkCase{"UntypedThenVideo", {std::nullopt, "application/x-mpegURL; video"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// isAudio needs an audio type: a .mp3 address without a type and a video type are both refused.
TEST(LinkKinds, AudioAndLiveStreaming) {
    EXPECT_TRUE(Link("http://h/a.mp3", std::nullopt, "audio/mpeg", std::nullopt).isAudio());
    EXPECT_FALSE(Link("http://h/a.mp3", std::nullopt, std::nullopt, std::nullopt).isAudio());
    EXPECT_FALSE(Link("http://h/v.mp4", std::nullopt, "video/mp4", std::nullopt).isAudio());

    // Collects log lines from here on, so the messages written during the checks can be searched.
    platform::testing::LogCapture log;
    // An upper-case address and an upper-case .M3U8 ending still count as live streaming, provided
    // a type is present.
    EXPECT_TRUE(Link("http://h/LIVE/Index.M3U8", std::nullopt, "video/mp4", std::nullopt).isHttpLiveStreaming());
    EXPECT_TRUE(log.contains("the link to test: "));
    EXPECT_TRUE(log.contains("returning YES for httplivestreaming"));
    // The type must be present for the address to count.
    EXPECT_FALSE(Link("http://h/index.m3u8", std::nullopt, std::nullopt, std::nullopt).isHttpLiveStreaming());
    // A negative answer is logged as well as a positive one.
    EXPECT_TRUE(log.contains("returning NO for httplivestreaming"));
}

}  // namespace
