// Feed archives on disk: names, round trips, wiping, background writes and bad files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "src/app/storage/archive_file_name.h"
#include "src/app/storage/archive_writer.h"
#include "src/app/storage/feed_archiver.h"
#include "src/app/storage/object_archiver.h"
#include "tests/src/app/app_test.h"

namespace {

using app_test::makeEntry;

class FeedArchiverTest : public app_test::AppTest {
protected:
    // Each string becomes one entry's guid through makeEntry.
    static std::shared_ptr<Feed> feedWithTitles(std::initializer_list<const char*> guids) {
        auto feed = std::make_shared<Feed>();
        for (const char* g : guids) feed->entries().push_back(makeEntry(g));
        return feed;
    }
    // A null feed gives an empty list, and an entry without a guid shows as "-".
    static std::vector<std::string> guidsOf(const std::shared_ptr<Feed>& feed) {
        std::vector<std::string> out;
        if (feed)
            for (const auto& e : feed->entries()) out.push_back(e->guid().value_or("-"));
        return out;
    }
};

TEST_F(FeedArchiverTest, TabTitleNamesTheFileWithBlanksAsUnderscores) {
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"a"}), "World News");
    // Writes happen in the background, so the file is checked only after the writer is idle.
    ArchiveWriter::shared().waitUntilIdle();
    std::string path = platform::joinPath(platform::Sandbox::documentsDirectory(), "feed_archives/World_News");
    EXPECT_TRUE(platform::fileExists(path));
    EXPECT_EQ(FeedArchiver::archivePathForTitle("World News"), path);
}

// This returns the permission bits, or 0 when stat fails, so a missing path fails any mode check.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

TEST_F(FeedArchiverTest, FeedAndObjectArchivesArePrivate) {
    std::string documents = platform::Sandbox::documentsDirectory();
    // A folder an older version made open to everyone is narrowed by the next write.
    ASSERT_TRUE(platform::createDirectory(platform::joinPath(documents, "archived_objects"), nullptr, 0755));
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"a"}), "World News");
    // Building an ObjectArchiver writes its object to disk.
    ObjectArchiver(platform::Value(std::string("photo")), "http://127.0.0.1/p.jpg");
    ArchiveWriter::shared().waitUntilIdle();
    for (const char* folder : {"feed_archives", "archived_objects"}) {
        std::string path = platform::joinPath(documents, folder);
        // Each folder must end up as 0700 and its single file as 0600.
        EXPECT_EQ(modeOf(path), 0700u) << folder;
        auto files = platform::contentsOfDirectory(path).value();
        ASSERT_EQ(files.size(), 1u) << folder;
        EXPECT_EQ(modeOf(platform::joinPath(path, files[0])), 0600u) << folder;
    }
}

TEST_F(FeedArchiverTest, RoundTripAndRelaunch) {
    FeedArchiver writer;
    auto feed = feedWithTitles({"a", "b"});
    writer.archiveWithFeedTitle(feed, "Top Stories");
    EXPECT_EQ(writer.feed(), feed);
    // title() gives the file-name form of the title, with the blank turned into "_".
    EXPECT_EQ(writer.title(), "Top_Stories");
    // Relaunching between the write and the read shows that the archive does not depend on
    // anything left in memory.
    home.relaunch();
    FeedArchiver reader;
    auto back = reader.unarchiveWithTitle("Top Stories");  // waits for the write in flight
    EXPECT_EQ(guidsOf(back), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reader.feed(), back);
}

TEST_F(FeedArchiverTest, MissingArchiveIsNull) { EXPECT_FALSE(FeedArchiver().unarchiveWithTitle("Nothing Here")); }

TEST_F(FeedArchiverTest, CorruptOrTruncatedArchiveRestoresAsNothing) {
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"a", "b", "c"}), "News");
    ArchiveWriter::shared().waitUntilIdle();
    std::string path = FeedArchiver::archivePathForTitle("News");
    auto bytes = platform::readFile(path);
    ASSERT_TRUE(bytes && bytes->size() > 40);
    // The file is cut to half, to one byte short, to 8 bytes and to empty. Every cut must restore
    // as null rather than as a partial feed; the size check above keeps the cuts distinct.
    for (std::size_t cut : {bytes->size() / 2, bytes->size() - 1, std::size_t(8), std::size_t(0)}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(platform::writeFileAtomically(path, platform::Data(bytes->begin(), bytes->begin() + long(cut))));
        EXPECT_FALSE(FeedArchiver().unarchiveWithTitle("News"));
    }
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("garbage that is no property list")));
    EXPECT_FALSE(FeedArchiver().unarchiveWithTitle("News"));
}

TEST_F(FeedArchiverTest, ArchiveIsASnapshotOfTheFeedWhenAskedFor) {
    auto feed = feedWithTitles({"a", "b"});
    // The archive holds the entries as they were when the call was made, even though the write
    // happens later.
    FeedArchiver().archiveWithFeedTitle(feed, "News");
    // The screen goes on changing its feed at once.
    feed->entries().clear();
    feed->entries().push_back(makeEntry("z"));
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("News")), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FeedArchiverTest, WritesOfOneTitleLandInTheOrderAsked) {
    // Write i holds i + 1 entries, so the last of the 50 holds 50. Any earlier write landing after
    // it would leave fewer.
    for (int i = 0; i < 50; ++i) {
        auto feed = std::make_shared<Feed>();
        for (int j = 0; j <= i; ++j) feed->entries().push_back(makeEntry(platform::concatenated("e", std::to_string(j))));
        FeedArchiver().archiveWithFeedTitle(feed, "News");
    }
    auto back = FeedArchiver().unarchiveWithTitle("News");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries().size(), 50u);
}

TEST_F(FeedArchiverTest, FailedWriteIsOnlyLogged) {
    // A file where the archive folder belongs makes every write fail.
    ASSERT_TRUE(platform::writeFileAtomically(FeedArchiver::archiveFolder(), std::string_view("in the way")));
    platform::testing::LogCapture log;
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"b"}), "News");
    ArchiveWriter::shared().waitUntilIdle();
    EXPECT_TRUE(log.contains("Write Object Failed."));
    // The file that blocks the folder is left as it was, and nothing can be read back.
    EXPECT_EQ(platform::readFileString(FeedArchiver::archiveFolder()), "in the way");
    EXPECT_FALSE(FeedArchiver().unarchiveWithTitle("News"));
}

TEST_F(FeedArchiverTest, TitleTooLongForAFileNameFailsAlone) {
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"a"}), "News");
    platform::testing::LogCapture log;
    // A 300-character title cannot be a file name. Only that write fails, and the archive written
    // just before it is untouched.
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"b"}), std::string(300, 'x'));
    ArchiveWriter::shared().waitUntilIdle();
    EXPECT_TRUE(log.contains("Write Object Failed."));
    EXPECT_FALSE(FeedArchiver().unarchiveWithTitle(std::string(300, 'x')));
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("News")), (std::vector<std::string>{"a"}));
}

TEST_F(FeedArchiverTest, RemoveAllArchivedDataLeavesObjectArchives) {
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"a"}), "News");
    ObjectArchiver(platform::Value(platform::dataFromString("photo")), "http://127.0.0.1/p.jpg");
    // Only the feed archive folder is removed; object archives stay. A second call on the missing
    // folder raises no error.
    FeedArchiver::removeAllArchivedData();
    EXPECT_FALSE(platform::fileExists(FeedArchiver::archiveFolder()));
    EXPECT_FALSE(FeedArchiver().unarchiveWithTitle("News"));
    EXPECT_EQ(ObjectUnarchiver::getObjectWithName("http://127.0.0.1/p.jpg"), platform::Value(platform::dataFromString("photo")));
    FeedArchiver::removeAllArchivedData();  // nothing there: no error
}

struct NameCase {
    const char* title;
    std::string file;
};

class ArchiveFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ArchiveFileName, EscapesOnlyWhatCouldLeaveTheFolder) {
    EXPECT_EQ(archiveFileNameForTitle(GetParam().title), GetParam().file);
}

// A blank becomes "_", "%" becomes "%25", "/" becomes "%2F", a leading "." becomes "%2E", and an
// empty title becomes "%untitled". So "../../etc/passwd" turns into "%2E.%2F..%2Fetc%2Fpasswd":
// only the first dot leads the name once every slash is escaped.
INSTANTIATE_TEST_SUITE_P(Cases, ArchiveFileName,
                         ::testing::Values(NameCase{"World News", "World_News"}, NameCase{"Tech", "Tech"},
                                           NameCase{"Q&A: 50% off!", "Q&A:_50%25_off!"}, NameCase{"a%2Fb", "a%252Fb"},
                                           NameCase{"", "%untitled"},
                                           NameCase{"a.b. c.", "a.b._c."}, NameCase{"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
                                           NameCase{"..", "%2E."}, NameCase{".hidden", "%2Ehidden"},
                                           NameCase{"AC/DC live", "AC%2FDC_live"}));

TEST_F(FeedArchiverTest, TitlesFromDownloadsStayInTheArchiveFolder) {
    // The third title holds an embedded nul byte, which is why it is built with an explicit length
    // of 8.
    const std::string titles[] = {"../escape", "a/b", std::string("nul\0byte", 8), "."};
    for (const auto& title : titles) {
        FeedArchiver().archiveWithFeedTitle(feedWithTitles({"x"}), title);
        ArchiveWriter::shared().waitUntilIdle();
        std::string path = FeedArchiver::archivePathForTitle(title);
        // The last "/" of the path sits directly after the folder, so each file lies inside the
        // folder itself and not in a subfolder.
        EXPECT_EQ(path.rfind('/'), FeedArchiver::archiveFolder().size()) << path;
        EXPECT_TRUE(platform::fileExists(path)) << path;
        EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle(title)), (std::vector<std::string>{"x"}));
    }
    EXPECT_FALSE(platform::fileExists(platform::joinPath(platform::Sandbox::documentsDirectory(), "escape")));
    auto names = platform::contentsOfDirectory(FeedArchiver::archiveFolder());
    ASSERT_TRUE(names);
    // Each of the four titles gets its own file in the folder.
    EXPECT_EQ(names->size(), 4u);
}

TEST_F(FeedArchiverTest, TitlesThatOnlyLookAlikeKeepTheirOwnArchives) {
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"slash"}), "a/b");
    // "a/b" is kept in "a%2Fb", while "a%2Fb" is kept in "a%252Fb", so the two never share a file.
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"percent"}), "a%2Fb");
    ArchiveWriter::shared().waitUntilIdle();
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("a/b")), (std::vector<std::string>{"slash"}));
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("a%2Fb")), (std::vector<std::string>{"percent"}));
}

TEST_F(FeedArchiverTest, AModuleWithoutANameIsArchivedInAFileOfItsOwn) {
    platform::testing::LogCapture log;
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"x"}), "");
    ArchiveWriter::shared().waitUntilIdle();
    EXPECT_FALSE(log.contains("Write Object Failed."));
    // The empty title gets a real file name, not the folder path with a trailing slash.
    EXPECT_NE(FeedArchiver::archivePathForTitle(""), FeedArchiver::archiveFolder() + "/");
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("")), (std::vector<std::string>{"x"}));
}

TEST_F(FeedArchiverTest, AnArchiveUnderAPercentTitlesOldNameIsReadUntilRewritten) {
    // Written before "%" was escaped: "50% off" was kept in "50%_off".
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"old"}), "50% off");
    ArchiveWriter::shared().waitUntilIdle();
    std::string oldPath = FeedArchiver::archiveFolder() + "/50%_off";
    // The archive is moved to the name without the escaped percent, and reading still finds it
    // there.
    ASSERT_EQ(std::rename(FeedArchiver::archivePathForTitle("50% off").c_str(), oldPath.c_str()), 0);
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("50% off")), (std::vector<std::string>{"old"}));

    // Once the title has been written again, the read returns the new archive under the escaped
    // name.
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"new"}), "50% off");
    ArchiveWriter::shared().waitUntilIdle();
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("50% off")), (std::vector<std::string>{"new"}));
}

TEST_F(FeedArchiverTest, AnOldNameThatIsAnotherTitlesArchiveIsNotRead) {
    // "a%2Fb" was once kept in "a%2Fb", which is where "a/b" is kept today.
    FeedArchiver().archiveWithFeedTitle(feedWithTitles({"slash"}), "a/b");
    ArchiveWriter::shared().waitUntilIdle();
    // The unescaped name for "a%2Fb" is the file that now holds "a/b", so reading "a%2Fb" must
    // return null rather than the other title's feed.
    EXPECT_FALSE(FeedArchiver().unarchiveWithTitle("a%2Fb"));
}

}  // namespace
