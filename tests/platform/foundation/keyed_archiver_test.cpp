/*
 * Tests the keyed archiver and unarchiver on a small feed model whose three Archivable types
 * encode and decode themselves key by key. Round trips go through data and through a file under a
 * temporary home. They check that shared objects stay shared, and that cycles and deep chains are
 * cut. Truncated, bit-flipped, hand-built and foreign property lists are also fed to the
 * unarchiver; each must decode as absent or stay within bounds, never crash. handWrittenArchive
 * assembles binary property lists byte by byte so that nesting, sharing and cycles of plain values
 * can be shaped directly.
 */
#include "platform/foundation/keyed_archiver.h"

#include <gmock/gmock.h>
#include <plist/plist.h>

#include <algorithm>

#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

// A small model shaped like a feed: a feed holds entries, an entry holds links.
struct TestLink : Archivable {
    std::string href;
    std::int32_t length = 0;
    TestLink() = default;
    // Missing keys fall back rather than fail: an absent href becomes an empty string, and a
    // length that is not an int32 reads as 0, as WrongTypesDecodeAsAbsent checks.
    explicit TestLink(KeyedUnarchiver& c)
        : href(c.decodeStringForKey("href").value_or("")), length(c.decodeInt32ForKey("length")) {}
    // These keys must match the ones the decoding constructor reads; a key spelled differently on
    // one side would come back as an empty string or zero.
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeObjectForKey(href, "href");
        c.encodeInt32ForKey(length, "length");
    }
};

// TestEntry adds a date, a bool and a double, an array of links it owns, and a thumbnail that
// sampleFeed points at from every entry.
struct TestEntry : Archivable {
    std::string title;
    Date published;
    bool read = false;
    double latitude = 0;
    std::vector<std::shared_ptr<TestLink>> links;
    std::shared_ptr<TestLink> thumbnail;
    TestEntry() = default;
    // Absent fields fall back: title to "", published to a default Date, links to an empty vector.
    // thumbnail stays null when the key holds no TestLink.
    explicit TestEntry(KeyedUnarchiver& c)
        : title(c.decodeStringForKey("title").value_or("")),
          published(c.decodeDateForKey("published").value_or(Date{})),
          read(c.decodeBoolForKey("read")),
          latitude(c.decodeDoubleForKey("latitude")),
          links(c.decodeArrayOfObjectsOfClassForKey<TestLink>("links").value_or(std::vector<std::shared_ptr<TestLink>>{})),
          thumbnail(c.decodeObjectOfClassForKey<TestLink>("thumbnail")) {}
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeObjectForKey(title, "title");
        c.encodeObjectForKey(published, "published");
        c.encodeBoolForKey(read, "read");
        c.encodeDoubleForKey(latitude, "latitude");
        c.encodeArrayOfObjectsForKey(links, "links");
        c.encodeObjectForKey(thumbnail, "thumbnail");
    }
};

// TestFeed adds 64-bit and float fields and a free-form Value. It holds the same entries in two
// collections, so one archive reaches each entry twice.
struct TestFeed : Archivable {
    std::string title;
    std::int64_t size = 0;
    float scale = 0;
    Value extra;
    std::vector<std::shared_ptr<TestEntry>> entries;
    std::vector<std::pair<std::string, std::shared_ptr<TestEntry>>> byGuid;
    std::shared_ptr<TestFeed> parent;  // back reference, for cycles
    TestFeed() = default;
    // byGuid decodes as a vector of key/object pairs; expectSameFeed compares the keys by index,
    // so the round trip must keep their order.
    explicit TestFeed(KeyedUnarchiver& c)
        : title(c.decodeStringForKey("title").value_or("")),
          size(c.decodeInt64ForKey("size")),
          scale(c.decodeFloatForKey("scale")),
          extra(c.decodeObjectForKey("extra")),
          entries(c.decodeArrayOfObjectsOfClassForKey<TestEntry>("entries").value_or(std::vector<std::shared_ptr<TestEntry>>{})),
          byGuid(c.decodeDictionaryOfObjectsOfClassForKey<TestEntry>("byGuid")
                     .value_or(std::vector<std::pair<std::string, std::shared_ptr<TestEntry>>>{})),
          parent(c.decodeObjectOfClassForKey<TestFeed>("parent")) {}
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeObjectForKey(title, "title");
        c.encodeInt64ForKey(size, "size");
        c.encodeFloatForKey(scale, "scale");
        c.encodeObjectForKey(extra, "extra");
        c.encodeArrayOfObjectsForKey(entries, "entries");
        c.encodeDictionaryOfObjectsForKey(byGuid, "byGuid");
        c.encodeObjectForKey(parent, "parent");
    }
};

// Throwing encodes nothing, so its decoder always finds no value under x and the asString call
// throws. The test expects the unarchiver to turn that into an absent result and a log line.
struct Throwing : Archivable {
    Throwing() = default;
    explicit Throwing(KeyedUnarchiver& c) { c.decodeObjectForKey("x").asString(); }  // throws on a null
    void encodeWithCoder(KeyedArchiver&) const override {}
};

// Unregistered is never passed to VNX_REGISTER_ARCHIVABLE and has no decoding constructor;
// archiving it must raise AssertionFailure.
struct Unregistered : Archivable {
    void encodeWithCoder(KeyedArchiver&) const override {}
};

// Each decodable test class is registered under the name string given here.
VNX_REGISTER_ARCHIVABLE(TestLink, "TestLink");
VNX_REGISTER_ARCHIVABLE(TestEntry, "TestEntry");
VNX_REGISTER_ARCHIVABLE(TestFeed, "TestFeed");
VNX_REGISTER_ARCHIVABLE(Throwing, "Throwing");

// Builds three entries with link lengths 0, 1000 and 2000, where only entry 1 is read. The size of
// 5,000,000,000 does not fit in 32 bits, so it takes the 64-bit path. One TestLink is the
// thumbnail of all three entries, and each entry also sits in byGuid under "guid-0" to "guid-2".
std::shared_ptr<TestFeed> sampleFeed() {
    auto feed = std::make_shared<TestFeed>();
    feed->title = "Top stories";
    feed->size = 5'000'000'000LL;
    feed->scale = 0.5f;
    feed->extra = Value::dictionary({{"etag", "abc"}, {"counts", Value::array({1, 2.5, true})}});
    auto shared = std::make_shared<TestLink>();
    shared->href = "http://127.0.0.1/thumb.jpg";
    for (int i = 0; i < 3; ++i) {
        auto e = std::make_shared<TestEntry>();
        e->title = "Entry " + std::to_string(i);
        e->published = Date{1262304000.0 + i};
        e->read = i % 2 == 1;
        e->latitude = 52.5 + i;
        auto link = std::make_shared<TestLink>();
        link->href = "http://127.0.0.1/" + std::to_string(i) + ".mp3";
        link->length = 1000 * i;
        e->links = {link};
        e->thumbnail = shared;
        feed->entries.push_back(e);
        feed->byGuid.emplace_back("guid-" + std::to_string(i), e);
    }
    return feed;
}

// Compares by value, not by pointer. It looks only at the first link because each sample entry
// holds one. byGuid is compared by its keys alone; the identity of its values is checked in
// ASharedObjectDecodesAsOneObject.
void expectSameFeed(const TestFeed& a, const TestFeed& b) {
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.extra, b.extra);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const TestEntry& x = *a.entries[i];
        const TestEntry& y = *b.entries[i];
        EXPECT_EQ(x.title, y.title);
        EXPECT_EQ(x.published, y.published);
        EXPECT_EQ(x.read, y.read);
        EXPECT_EQ(x.latitude, y.latitude);
        ASSERT_EQ(x.links.size(), y.links.size());
        EXPECT_EQ(x.links[0]->href, y.links[0]->href);
        EXPECT_EQ(x.links[0]->length, y.links[0]->length);
        ASSERT_TRUE(y.thumbnail);
        EXPECT_EQ(x.thumbnail->href, y.thumbnail->href);
    }
    ASSERT_EQ(a.byGuid.size(), b.byGuid.size());
    for (std::size_t i = 0; i < a.byGuid.size(); ++i) EXPECT_EQ(a.byGuid[i].first, b.byGuid[i].first);
}

class KeyedArchiverTest : public testing::TempHomeTest {
protected:
    // The archive lives under the sandbox documents directory of the fixture's temporary home.
    std::string path() const { return joinPath(Sandbox::documentsDirectory(), "feed.archive"); }
};

TEST_F(KeyedArchiverTest, NestedObjectsRoundTripThroughAFile) {
    auto feed = sampleFeed();
    Error error;
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(feed, path(), &error)) << error.description();
    home.relaunch();
    auto back = KeyedUnarchiver::unarchiveObjectWithFile<TestFeed>(path());
    ASSERT_TRUE(back);
    expectSameFeed(*feed, *back);
}

TEST_F(KeyedArchiverTest, ASharedObjectDecodesAsOneObject) {
    // The one thumbnail object, and each entry reached both from entries and from byGuid, must
    // decode as single objects, so pointer equality holds afterwards.
    auto back = KeyedUnarchiver::unarchiveObjectWithData<TestFeed>(*KeyedArchiver::archivedDataWithRootObject(sampleFeed()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries[0]->thumbnail, back->entries[2]->thumbnail);
    EXPECT_EQ(back->entries[1], back->byGuid[1].second);
}

TEST_F(KeyedArchiverTest, ACycleDecodesWithTheBackReferenceAbsent) {
    auto feed = sampleFeed();
    // A feed that is its own parent forms a cycle. Encoding still succeeds, and the decoded feed
    // has no parent while its other fields survive.
    feed->parent = feed;
    auto data = KeyedArchiver::archivedDataWithRootObject(feed);
    feed->parent.reset();  // break the cycle we made
    ASSERT_TRUE(data);
    auto back = KeyedUnarchiver::unarchiveObjectWithData<TestFeed>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->parent, nullptr);
    EXPECT_EQ(back->title, "Top stories");
}

TEST_F(KeyedArchiverTest, DatesKeepTheirFullRangeAndPrecision) {
    // kYear is a mean Gregorian year in seconds, so the third start lies 150 years before the
    // first. The starts mix sub-millisecond fractions with far negative and far positive times,
    // and EXPECT_EQ on doubles demands they come back exactly.
    const double kYear = 365.2425 * 86400;
    const double starts[] = {1700000000.0004567, 1700000000.0015, 1700000000.0 - 150 * kYear, -4.0e9,
                             978307200.0 + 3.0e9};
    auto feed = sampleFeed();
    for (std::size_t i = 0; i < std::size(starts); ++i) {
        auto entry = std::make_shared<TestEntry>();
        entry->published = Date{starts[i]};
        feed->entries.push_back(entry);
    }
    // The same date also goes into the free-form Value, so dates are checked inside plain values,
    // not only as object fields.
    feed->extra = Value::dictionary({{"age", Date{starts[2]}}});
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(feed, path()));
    auto back = KeyedUnarchiver::unarchiveObjectWithFile<TestFeed>(path());
    ASSERT_TRUE(back);
    for (std::size_t i = 0; i < std::size(starts); ++i)
        EXPECT_EQ(back->entries[3 + i]->published.seconds, starts[i]) << i;
    EXPECT_EQ(back->extra["age"].asDate().seconds, starts[2]);
}

// Each key is read with decoders of the wrong type. A mismatch gives 0, false, an empty optional,
// a null Value or nullptr; the one conversion is an integer read as a double.
TEST_F(KeyedArchiverTest, WrongTypesDecodeAsAbsent) {
    KeyedArchiver a;
    a.encodeObjectForKey("text", "string");
    a.encodeInt64ForKey(std::int64_t(1) << 40, "big");
    a.encodeDoubleForKey(2.5, "real");
    a.encodeBoolForKey(true, "flag");
    a.encodeObjectForKey(Value::array({1}), "array");
    auto link = std::make_shared<TestLink>();
    a.encodeObjectForKey(link, "link");
    a.encodeArrayOfObjectsForKey(std::vector<std::shared_ptr<TestLink>>{link}, "links");
    auto u = KeyedUnarchiver::unarchiverForReadingWithData(*a.encodedData());
    ASSERT_TRUE(u);

    EXPECT_EQ(u->decodeInt32ForKey("string"), 0);
    // 1 << 40 is 1,099,511,627,776, beyond the int32 maximum of 2,147,483,647.
    EXPECT_EQ(u->decodeInt32ForKey("big"), 0) << "out of int32 range";
    EXPECT_EQ(u->decodeInt64ForKey("big"), std::int64_t(1) << 40);
    EXPECT_EQ(u->decodeInt64ForKey("real"), 0);
    EXPECT_EQ(u->decodeDoubleForKey("big"), double(std::int64_t(1) << 40));
    EXPECT_FALSE(u->decodeBoolForKey("string"));
    EXPECT_TRUE(u->decodeBoolForKey("flag"));
    EXPECT_FALSE(u->decodeStringForKey("big"));
    EXPECT_FALSE(u->decodeDataForKey("string"));
    EXPECT_FALSE(u->decodeDateForKey("string"));
    EXPECT_TRUE(u->decodeArrayForKey("string").isNull());
    EXPECT_TRUE(u->decodeDictionaryForKey("array").isNull());
    // Objects and plain values are kept apart: an object key read as a Value is null, a plain
    // array read as objects is absent, and an object of another class is nullptr.
    EXPECT_EQ(u->decodeObjectOfClassForKey<TestFeed>("link"), nullptr) << "another class";
    EXPECT_EQ(u->decodeObjectOfClassForKey<TestLink>("string"), nullptr);
    EXPECT_FALSE(u->decodeArrayOfObjectsOfClassForKey<TestFeed>("links"));
    EXPECT_FALSE(u->decodeArrayOfObjectsOfClassForKey<TestLink>("array")) << "plain values are not objects";
    EXPECT_TRUE(u->decodeObjectForKey("link").isNull()) << "objects are not plain values";
    EXPECT_TRUE(u->decodeObjectForKey("links").isNull());
    EXPECT_FALSE(u->containsValueForKey("missing"));
    EXPECT_TRUE(u->containsValueForKey("link"));
    EXPECT_NE(u->decodeObjectOfClassForKey<TestLink>("link"), nullptr);
}

// Every prefix strictly shorter than the whole archive, from zero bytes up, must fail as a whole.
TEST_F(KeyedArchiverTest, EveryTruncationOfAnArchiveDecodesAsAbsent) {
    Data full = *KeyedArchiver::archivedDataWithRootObject(sampleFeed());
    for (std::size_t n = 0; n < full.size(); ++n) {
        Data cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData<TestFeed>(cut), nullptr) << n;
    }
}

TEST_F(KeyedArchiverTest, CorruptedBytesNeverCrash) {
    Data full = *KeyedArchiver::archivedDataWithRootObject(sampleFeed());
    // Starting at 8 leaves the "bplist00" header intact, so each damaged archive still begins as a
    // binary property list. The four masks flip the low bit, a middle bit, the top bit and every
    // bit of each byte. A harmless flip may still decode, but then with no more than the three
    // entries.
    for (std::size_t i = 8; i < full.size(); ++i) {
        for (std::uint8_t flip : {0x01, 0x10, 0x80, 0xff}) {
            Data bad = full;
            bad[i] ^= flip;
            auto feed = KeyedUnarchiver::unarchiveObjectWithData<TestFeed>(bad);  // any outcome but a crash
            if (feed) {
                EXPECT_LE(feed->entries.size(), 3u);
            }
        }
    }
}

// Archives written before the project had its own writer came out of libplist's; both
// forms read, texts beyond ASCII (UTF-16 in the list, keys too) included.
TEST_F(KeyedArchiverTest, ArchivesOfEitherWriterReadWithTextsBeyondAscii) {
    // The title mixes two-, three- and four-byte UTF-8 characters; the last lies outside the Basic
    // Multilingual Plane and needs a surrogate pair in UTF-16. A dictionary key and a byGuid key
    // go beyond ASCII too.
    auto feed = sampleFeed();
    feed->title = "Caf\u00e9 \u2615 \U0001D11E";
    feed->extra = Value::dictionary({{"\u00e9tag", "\u00fcber"}, {"counts", Value::array({1, -7, 2.5, true})}});
    feed->byGuid[1].first = "guid-\u00e9";
    Data ours = *KeyedArchiver::archivedDataWithRootObject(feed);
    plist_t tree = nullptr;
    // libplist parses our bytes into a tree and writes it back with its own writer, giving a
    // second encoding of the same content for the loop below.
    plist_from_bin(reinterpret_cast<const char*>(ours.data()), std::uint32_t(ours.size()), &tree);
    ASSERT_TRUE(tree);
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(tree, &out, &length);
    Data libplists(reinterpret_cast<const std::uint8_t*>(out), reinterpret_cast<const std::uint8_t*>(out) + length);
    plist_to_bin_free(out);
    plist_free(tree);
    for (const Data& bytes : {ours, libplists}) {
        auto back = KeyedUnarchiver::unarchiveObjectWithData<TestFeed>(bytes);
        ASSERT_TRUE(back);
        expectSameFeed(*feed, *back);
    }
}

// A damaged object anywhere the archive reaches makes the whole archive unreadable, not
// a feed with holes.
TEST_F(KeyedArchiverTest, AnArchiveWithOneUnreadableObjectDecodesAsAbsent) {
    Data bytes = *KeyedArchiver::archivedDataWithRootObject(sampleFeed());
    const std::string href = "http://127.0.0.1/2.mp3";
    // The search skips the 8-byte header; this 22-byte href, of the third entry's link, is long
    // enough to be written in the long ASCII form.
    auto text = std::search(bytes.begin() + 8, bytes.end(), href.begin(), href.end());
    ASSERT_NE(text, bytes.end());
    auto marker = text - 3;  // an ASCII string of 22: 0x5F, then its length as a one-byte integer
    ASSERT_EQ(*marker, 0x5F);
    *marker = 0xE0;  // no kind of object
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData<TestFeed>(bytes), nullptr);
}

// A keyed archive written by hand whose root is a plain array `levels` deep, each level
// holding the next one `fanout` times; the last level is empty, or holds the first again
// when `cycle`. Offsets and references are two bytes.
Data handWrittenArchive(int levels, int fanout, bool cycle = false) {
    std::vector<std::vector<std::uint16_t>> containers;  // marker, then references
    std::vector<std::vector<std::uint8_t>> objects;
    // A string under 15 bytes keeps its length in the marker's low four bits, so "$top" gives
    // 0x54. Longer ones use 0x5F, then a one-byte integer marker 0x10, then the length, which caps
    // them at 255 bytes.
    auto ascii = [](std::string_view text) {
        std::vector<std::uint8_t> o;
        if (text.size() < 15) {
            o.push_back(std::uint8_t(0x50 | text.size()));
        } else {
            o = {0x5F, 0x10, std::uint8_t(text.size())};
        }
        o.insert(o.end(), text.begin(), text.end());
        return o;
    };
    // A container is its marker byte followed by two-byte big-endian object references.
    auto container = [](std::uint8_t marker, std::vector<std::uint16_t> refs) {
        std::vector<std::uint8_t> o{marker};
        for (std::uint16_t r : refs) o.insert(o.end(), {std::uint8_t(r >> 8), std::uint8_t(r)});
        return o;
    };
    // The four key references come first, then the four values: "$format" maps to object 2,
    // "$version" to the integer 1 at object 4, "$top" to the dictionary at 7, and "$objects" to
    // the empty array at 8.
    objects.push_back(container(0xD4, {1, 3, 5, 6, 2, 4, 7, 8}));  // {"$format", "$version", "$top", "$objects"}
    objects.push_back(ascii("$format"));
    objects.push_back(ascii("varnex keyed archive"));
    objects.push_back(ascii("$version"));
    objects.push_back({0x10, 0x01});
    objects.push_back(ascii("$top"));
    objects.push_back(ascii("$objects"));
    // The key is object 9, "root", and the value is object 10, where level 0 is placed.
    objects.push_back(container(0xD1, {9, 10}));  // {"root": level 0}
    objects.push_back({0xA0});
    objects.push_back(ascii("root"));
    // Level k sits at index 10+k and refers fanout times to index 11+k, so every level's children
    // are one shared object. With levels 2 and fanout 2: 10 holds [11, 11], 11 holds [12, 12], and
    // 12 is empty.
    for (int level = 0; level < levels; ++level)
        objects.push_back(container(std::uint8_t(0xA0 | fanout),
                                    std::vector<std::uint16_t>(std::size_t(fanout), std::uint16_t(objects.size() + 1))));
    // With cycle set, the last object refers back to object 10, level 0, instead of ending the
    // chain.
    objects.push_back(cycle ? container(0xA1, {10}) : std::vector<std::uint8_t>{0xA0});
    Data bytes = dataFromString("bplist00");
    std::vector<std::uint8_t> offsets;
    for (const auto& o : objects) {
        // Each offset is the object's byte position, taken before it is appended and counting the
        // 8-byte header.
        offsets.insert(offsets.end(), {std::uint8_t(bytes.size() >> 8), std::uint8_t(bytes.size())});
        bytes.insert(bytes.end(), o.begin(), o.end());
    }
    std::size_t table = bytes.size();
    bytes.insert(bytes.end(), offsets.begin(), offsets.end());
    // In the 32-byte trailer, bytes 6 and 7 give the offset and reference sizes. The object count
    // and the offset table position go into the low two bytes of their eight-byte big-endian
    // fields. The top object index, bytes 16 to 23, stays 0, naming the top dictionary.
    std::uint8_t trailer[32] = {};
    trailer[6] = 2;  // offset size
    trailer[7] = 2;  // reference size
    trailer[14] = std::uint8_t(objects.size() >> 8);
    trailer[15] = std::uint8_t(objects.size());
    trailer[30] = std::uint8_t(table >> 8);
    trailer[31] = std::uint8_t(table);
    bytes.insert(bytes.end(), trailer, trailer + 32);
    EXPECT_LE(table, 0xFFFFu) << "every object at a two-byte offset";
    return bytes;
}

TEST_F(KeyedArchiverTest, APlainValueOfSharedPartsThatWouldUnfoldBeyondTheArchiveIsAbsent) {
    // value(2) unfolds to two copies of [[], []]. With 48 levels, sharing lets a small archive
    // stand for 2^48 leaves once unfolded into copies, so that read must give null.
    auto value = [](int levels) { return KeyedUnarchiver::unarchiveValueWithData(handWrittenArchive(levels, 2)); };
    EXPECT_EQ(value(2), Value::array({Value::array({Value::array({}), Value::array({})}),
                                      Value::array({Value::array({}), Value::array({})})}))
        << "shared parts read as copies";
    EXPECT_TRUE(value(48).isNull());
}

TEST_F(KeyedArchiverTest, ArchivesNestedBeyond512LevelsOrInACycleAreRefused) {
    // 500 levels stay within 512 and 600 exceed it. The cycle is refused even though it is only 3
    // levels deep.
    EXPECT_TRUE(KeyedUnarchiver::unarchiverForReadingWithData(handWrittenArchive(500, 1)));
    EXPECT_FALSE(KeyedUnarchiver::unarchiverForReadingWithData(handWrittenArchive(600, 1)));
    EXPECT_FALSE(KeyedUnarchiver::unarchiverForReadingWithData(handWrittenArchive(3, 1, true)));
}

TEST_F(KeyedArchiverTest, AKeyWithANulCharacterDecodesAsAbsent) {
    KeyedArchiver a;
    a.encodeObjectForKey(Value::dictionary({{"aXb", 1}}), "root");
    Data bytes = *a.encodedData();
    // The search skips the header. Replacing X with 0 turns the key into "a", a NUL and "b", which
    // must make the whole read null.
    auto x = std::find(bytes.begin() + 8, bytes.end(), 'X');
    ASSERT_NE(x, bytes.end());
    *x = 0;
    EXPECT_TRUE(KeyedUnarchiver::unarchiveValueWithData(bytes).isNull());
}

TEST_F(KeyedArchiverTest, OtherPropertyListsAreNotArchives) {
    // An old-style text property list, empty data, a missing file and a file of garbage must all
    // yield nothing.
    EXPECT_EQ(KeyedUnarchiver::unarchiverForReadingWithData(dataFromString("{ a = b; }")), nullptr);
    EXPECT_EQ(KeyedUnarchiver::unarchiverForReadingWithData(Data{}), nullptr);
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile<TestFeed>(path()), nullptr) << "no file";
    ASSERT_TRUE(writeFileAtomically(path(), "garbage"));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile<TestFeed>(path()), nullptr);
}

TEST_F(KeyedArchiverTest, PlainRootValuesRoundTrip) {
    // The root here is a plain Value, not an Archivable object; Data{1} puts raw bytes inside the
    // array.
    Value v = Value::dictionary({{"a", Value::array({1, "b", Data{1}})}});
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(v, path()));
    EXPECT_EQ(KeyedUnarchiver::unarchiveValueWithFile(path()), v);
}

TEST_F(KeyedArchiverTest, AFailingArchiveLeavesTheOldFile) {
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(sampleFeed(), path()));
    Error error;
    // An array holding a null Value cannot be archived. The call must fail and set error, and the
    // archive already at path() must still read.
    EXPECT_FALSE(KeyedArchiver::archiveRootObjectToFile(Value::array({Value()}), path(), &error));
    EXPECT_TRUE(error.isSet());
    EXPECT_NE(KeyedUnarchiver::unarchiveObjectWithFile<TestFeed>(path()), nullptr);
}

TEST_F(KeyedArchiverTest, UnregisteredClassesAndThrowingDecoders) {
    // Archiving an unregistered class throws AssertionFailure rather than returning empty data.
    EXPECT_THROW(KeyedArchiver::archivedDataWithRootObject(std::make_shared<Unregistered>()), AssertionFailure);

    auto data = KeyedArchiver::archivedDataWithRootObject(std::make_shared<Throwing>());
    ASSERT_TRUE(data);
    // LogCapture collects log lines for the contains check below.
    testing::LogCapture logs;
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData<Throwing>(*data), nullptr);
    EXPECT_TRUE(logs.contains("dropped an object of class Throwing"));
}

TEST_F(KeyedArchiverTest, AHostileChainOfObjectsIsCutOffNotAStackOverflow) {
    // Each feed's parent is the next one: 2000 levels deep.
    std::vector<std::shared_ptr<TestFeed>> chain(2000);
    for (auto& f : chain) f = std::make_shared<TestFeed>();
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->parent = chain[i + 1];
    // Encoding the whole 2000-deep chain succeeds. Decoding returns the head but must stop before
    // 2000 levels; depth counts back itself as 1.
    auto data = KeyedArchiver::archivedDataWithRootObject(chain[0]);
    ASSERT_TRUE(data);
    auto back = KeyedUnarchiver::unarchiveObjectWithData<TestFeed>(*data);
    ASSERT_TRUE(back);
    int depth = 1;
    for (auto f = back; f->parent; f = f->parent) ++depth;
    EXPECT_LT(depth, 2000);
    // Unwind the chains iteratively so their destructors do not recurse 2000 deep either.
    for (auto& f : chain) f->parent.reset();
    while (back) back = std::exchange(back->parent, nullptr);
}

}  // namespace
}  // namespace platform
