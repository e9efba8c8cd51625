// Merging a download into the feed a screen holds.
#include <gtest/gtest.h>

#include "platform/foundation/concatenated.h"
#include "platform/ui/bitmap.h"
#include "src/app/model/feed.h"
#include "tests/src/app/app_test.h"

namespace {

using app_test::makeEntry;

// "a" is an entry with guid "a"; "-" one without a guid.
std::shared_ptr<Feed> feedOf(const std::vector<std::string>& guids, const char* firstLink = nullptr) {
    // Each guid becomes one entry in the order given, so positions in the vector are positions in
    // the feed.
    auto feed = std::make_shared<Feed>();
    for (const auto& g : guids) feed->entries().push_back(makeEntry(g == "-" ? std::nullopt : std::optional<std::string>(g)));
    // When a link is given it is the feed's only link, and the merge rows compare these links to
    // decide whether the download comes from the same source; nullptr leaves the feed with no
    // links at all.
    if (firstLink) feed->links().push_back(std::make_shared<Link>(firstLink, "alternate", std::nullopt, std::nullopt));
    return feed;
}

// Maps an absent guid back to "-", so a result reads in the same notation the rows are written in
// and feedOf and guidsOf round-trip.
std::vector<std::string> guidsOf(const Feed& feed) {
    std::vector<std::string> out;
    for (const auto& e : feed.entries()) out.push_back(e->guid().value_or("-"));
    return out;
}

// One row of the table: the held feed and the download as guid lists, each side's first link
// (nullptr for none), the limit handed to the merge, and the guid order expected afterwards.
struct MergeCase {
    const char* name;
    std::vector<std::string> old, fresh;
    const char* oldLink;
    const char* freshLink;
    // Passed straight to mergeFeedKeeping; the last row shows that 0 is read as a limit of 100
    // rather than as "keep nothing".
    int maxEntries;
    std::vector<std::string> expected;
};

class MergeByGuid : public ::testing::TestWithParam<MergeCase> {};

// Builds both feeds from the row, merges the download into the held feed in place and compares
// only the resulting guid order.
TEST_P(MergeByGuid, ResultingOrder) {
    const MergeCase& c = GetParam();
    auto held = feedOf(c.old, c.oldLink);
    auto fresh = feedOf(c.fresh, c.freshLink);
    // Only the held feed changes; the download is read.
    held->mergeFeedKeeping(*fresh, c.maxEntries);
    EXPECT_EQ(guidsOf(*held), c.expected);
}

// The rows fix the merge order: downloaded entries come first in their own order, then held
// entries whose guid is not in the download, in their old order. Trimming cuts from the end, so
// with five held, two new and a limit of 3 only o1 survives behind n1 and n2. Entries without a
// guid never match, so both "-" entries stay. A guid held twice is carried over once. Links that
// differ drop every held entry, while a link on only one side still counts as the same source. The
// lambda turns each row's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeByGuid,
    ::testing::Values(
        MergeCase{"NewFirstThenUnmatchedOld", {"a", "b"}, {"c", "a"}, nullptr, nullptr, 100, {"c", "a", "b"}},
        MergeCase{"EverythingMatched", {"a", "b"}, {"b", "a"}, nullptr, nullptr, 100, {"b", "a"}},
        MergeCase{"EmptyDownloadKeepsOld", {"a", "b"}, {}, nullptr, nullptr, 100, {"a", "b"}},
        MergeCase{"TrimDropsCarriedOverFirst", {"o1", "o2", "o3", "o4", "o5"}, {"n1", "n2"}, nullptr, nullptr, 3,
                  {"n1", "n2", "o1"}},
        MergeCase{"NoGuidNeverMatches", {"-"}, {"-"}, nullptr, nullptr, 100, {"-", "-"}},
        MergeCase{"SameOldGuidTwiceAppendedOnce", {"x", "x", "y"}, {"n"}, nullptr, nullptr, 100, {"n", "x", "y"}},
        MergeCase{"DifferentSourceReplacesAll", {"a", "b"}, {"c"}, "http://127.0.0.1/one", "http://127.0.0.1/two", 100,
                  {"c"}},
        MergeCase{"SameSourceKeepsOld", {"a", "b"}, {"c"}, "http://127.0.0.1/one", "http://127.0.0.1/one", 100,
                  {"c", "a", "b"}},
        MergeCase{"OnlyOneSideHasLinksSameSource", {"a"}, {"c"}, "http://127.0.0.1/one", nullptr, 100, {"c", "a"}},
        MergeCase{"ZeroLimitMeansHundred", {}, {"a", "b"}, nullptr, nullptr, 0, {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call makes a new 2x2 image, so comparing image pointers later tells which entry's picture
// survived the merge.
std::shared_ptr<platform::Image> picture() {
    return platform::Image::imageWithCGImage(platform::Bitmap::create(2, 2));
}

// The merged slot holds the downloaded entry, which takes the held entry's picture only when both
// thumbnail addresses are present and equal, and always takes its download flag and type;
// everything else comes from the download.
TEST(MergeState, MatchedEntryTakesTheDeviceStateOfTheOldOne) {
    struct Case {
        const char* name;
        // Thumbnail addresses of the held and the downloaded entry; std::nullopt means the entry
        // has none.
        std::optional<std::string> oldThumb, newThumb;
        // Whether the held entry's picture is expected on the merged entry.
        bool keepsPicture;
    };
    // The third row shows that two absent addresses do not count as equal: the picture is still
    // dropped.
    const Case cases[] = {
        {"SameAddress", "http://127.0.0.1/t.png", "http://127.0.0.1/t.png", true},
        {"ChangedAddress", "http://127.0.0.1/t.png", "http://127.0.0.1/u.png", false},
        {"NoAddressEitherSide", std::nullopt, std::nullopt, false},
        {"AddressDropped", "http://127.0.0.1/t.png", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed held;
        auto old = makeEntry("a", c.oldThumb);
        // Device-side state on the held entry that a parser would not produce; the checks below
        // show which of it crosses over.
        old->setThumbnailImage(picture());
        old->setMediaContentIsDownloaded(true);
        old->setType("twitterUserTimeline");
        old->setSummary("old summary");
        held.entries().push_back(old);

        Feed fresh;
        auto incoming = makeEntry("a", c.newThumb);
        incoming->setThumbnailImage(picture());  // a parser never sets one; the old one decides
        incoming->setSummary("new summary");
        fresh.entries().push_back(incoming);

        // A limit of 100 keeps the single entry, so only the state transfer is under test.
        held.mergeFeedKeeping(fresh, 100);
        ASSERT_EQ(held.entries().size(), 1u);
        const auto& merged = held.entries()[0];
        // Pointer equality: the merge keeps the downloaded object itself rather than updating the
        // held one.
        EXPECT_EQ(merged, incoming);
        // The downloaded entry was given its own picture, so the pointers are equal only when the
        // merge replaced it with the held entry's.
        EXPECT_EQ(merged->thumbnailImage() == old->thumbnailImage(), c.keepsPicture);
        if (!c.keepsPicture) {
            // When the picture is not kept the merged entry ends with none at all, not with the
            // one it arrived with.
            EXPECT_FALSE(merged->thumbnailImage());
        }
        // Both hold in every row, whatever happens to the picture.
        EXPECT_TRUE(merged->mediaContentIsDownloaded());
        EXPECT_EQ(merged->type(), "twitterUserTimeline");
        EXPECT_EQ(merged->summary(), "new summary");  // nothing else of the old entry is kept
    }
}

// Even when both feeds have the same first link, the held feed's links and host are replaced
// outright by the download's.
TEST(MergeState, LinksAndHostComeFromTheDownload) {
    auto held = feedOf({"a"}, "http://127.0.0.1/");
    held->setHost("http://old.invalid");
    // A second link only the held feed has; the size check below shows it does not survive.
    held->links().push_back(std::make_shared<Link>("http://127.0.0.1/extra", std::nullopt, std::nullopt, std::nullopt));
    auto fresh = feedOf({"b"}, "http://127.0.0.1/");
    // An absent host in the download overwrites the held host instead of being skipped.
    fresh->setHost(std::nullopt);
    held->mergeFeedKeeping(*fresh, 100);
    ASSERT_EQ(held->links().size(), 1u);
    EXPECT_EQ(held->links()[0]->href(), "http://127.0.0.1/");
    EXPECT_EQ(held->host(), std::nullopt);
}

// Passing the held feed as its own download leaves it unchanged, even though by the
// NoGuidNeverMatches row a "-" entry from two separate feeds would appear twice.
TEST(MergeState, MergingAFeedIntoItselfChangesNothing) {
    auto feed = feedOf({"a", "-"});
    feed->mergeFeedKeeping(*feed, 100);
    EXPECT_EQ(guidsOf(*feed), (std::vector<std::string>{"a", "-"}));
}

// Runs against the app harness, which supplies writeGlobal and the relaunchable home.
class MergeLimitFromConfiguration : public app_test::AppTest {};

// mergeFeed, without an explicit limit, takes it from max_stories: a number or a numeric string is
// used as is, while zero, a negative number, text that is not a number or a missing key all fall
// back to 100.
TEST_F(MergeLimitFromConfiguration, MaxStoriesReadsAsTheConfigurationSays) {
    struct Case {
        platform::Value maxStories;
        std::size_t kept;
    };
    const Case cases[] = {{platform::Value(3), 3},   {platform::Value("3"), 3},  {platform::Value(0), 100},
                          {platform::Value(-5), 100}, {platform::Value("many"), 100}, {platform::Value(), 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxStories.description());
        platform::Value config = platform::Value::dictionary();
        // A null Value stands for a configuration without the key at all.
        if (!c.maxStories.isNull()) config.set("max_stories", c.maxStories);
        writeGlobal(platform::Value::dictionary({{"configuration", config}}));
        // Relaunches so that the configuration just written is the one in force when the merge
        // reads its limit.
        home.relaunch();

        std::vector<std::string> many;
        // 150 distinct guids, g0 to g149, so both a limit of 3 and the fallback of 100 actually
        // cut entries.
        for (int i = 0; i < 150; ++i) many.push_back(platform::concatenated("g", std::to_string(i)));
        Feed held;
        auto fresh = feedOf(many);
        // The held feed starts empty, so every kept entry comes from the download and the count
        // equals the limit.
        held.mergeFeed(*fresh);
        EXPECT_EQ(held.entries().size(), c.kept);
    }
}

}  // namespace
