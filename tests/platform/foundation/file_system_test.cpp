/*
 * Exercises the file helpers inside a temporary sandbox home: atomic writes with their file modes
 * and their failures, clean-up of the temporary files that killed writes leave, replace, remove,
 * copy and move, size and modification date, FileHandle reads, writes and seeks, and joinPath.
 * Full disks and crashes are simulated in a forked child that is under a file-size limit, so the
 * parent can check afterwards that the old file and the folder listing are as they were. Every
 * path is built under the sandbox documents folder through the fixture's path helper.
 */
#include "platform/foundation/file_system.h"

#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/sandbox.h"
#include "platform/foundation/temporary_file_leftovers.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture over the temporary home; its helpers name files in the documents folder, read permission
// bits and run code under a file-size limit.
class FileSystemTest : public testing::TempHomeTest {
protected:
    // Every test file lives in the sandbox documents folder, so the listings checked below contain
    // only what the test made.
    std::string path(const std::string& name) const { return joinPath(Sandbox::documentsDirectory(), name); }

    unsigned modeOf(const std::string& p) const {
        // Zero-filled so a failed stat, already reported by the expectation, leaves a mode of 0
        // rather than stack garbage.
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        // Keeps the permission bits, together with setuid, setgid and sticky, and drops the file
        // type bits.
        return st.st_mode & 07777;
    }

    // Runs `body` in a child process whose files may not grow past `limit` bytes, as on a
    // full disk; with `crash` the child is killed by the kernel mid-write, as in a crash.
    int runWithFileSizeLimit(rlim_t limit, bool crash, const std::function<bool()>& body) {
        // The limit is set only in the child, so the parent's own later writes in the test are not
        // limited.
        pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, crash ? SIG_DFL : SIG_IGN);
            // Soft and hard limits are both set, so the child cannot raise its limit again.
            struct rlimit rl {limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            ::_exit(body() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The raw wait status, for the caller to read with WIFEXITED or WIFSIGNALED.
        return status;
    }
};

TEST_F(FileSystemTest, AtomicWriteReplacesTheFileWithTheGivenMode) {
    std::string file = path("a.txt");
    ASSERT_TRUE(writeFileAtomically(file, "first"));
    Error error;
    // The second write replaces the first and sets mode 0600 on the new file, whatever the old
    // file's mode was.
    ASSERT_TRUE(writeFileAtomically(file, std::string_view("second"), &error, 0600));
    EXPECT_FALSE(error.isSet());
    EXPECT_EQ(readFileString(file).value(), "second");
    EXPECT_EQ(modeOf(file), 0600u);
    // Only the target is listed, so no temporary file is left after either write.
    EXPECT_THAT(contentsOfDirectory(Sandbox::documentsDirectory()).value(), ElementsAre("a.txt"));
}

TEST_F(FileSystemTest, AtomicWriteFailingForAFullDiskLeavesTheOldFileAndNoLeftovers) {
    std::string file = path("archive");
    ASSERT_TRUE(writeFileAtomically(file, "old contents"));
    // 4096 bytes against a 1 MiB write: the limit is reached well before the write is done.
    int status = runWithFileSizeLimit(4096, false, [&] {
        Error error;
        bool ok = writeFileAtomically(file, std::string(1 << 20, 'x'), &error);
        // The child exits 0 only if the write reported failure with EFBIG in the POSIX domain, so
        // a silent failure or a wrong error also fails the test.
        return !ok && error.domain == kPOSIXErrorDomain && error.code == EFBIG;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report the failure";
    // The old contents survive, so the new data went somewhere other than the target while it was
    // written.
    EXPECT_EQ(readFileString(file).value(), "old contents");
    // After the failure the folder holds only the target, so the partial temporary file was
    // removed.
    EXPECT_THAT(contentsOfDirectory(Sandbox::documentsDirectory()).value(), ElementsAre("archive"));
}

TEST_F(FileSystemTest, AtomicWriteInterruptedByACrashLeavesTheOldFile) {
    std::string file = path("archive");
    ASSERT_TRUE(writeFileAtomically(file, "old contents"));
    int status = runWithFileSizeLimit(4096, true, [&] { return writeFileAtomically(file, std::string(1 << 20, 'x')); });
    ASSERT_TRUE(WIFSIGNALED(status));
    // The child died of the size-limit signal, so no clean-up code ran in it.
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readFileString(file).value(), "old contents");
}

TEST_F(FileSystemTest, AtomicWriteRemovesTheLeftoversOfItsOwnKilledWrites) {
    std::string file = path("archive");
    ASSERT_TRUE(writeFileAtomically(file, "old contents"));
    // Three children are killed in turn in the middle of writing the same path.
    for (int i = 0; i < 3; ++i)
        runWithFileSizeLimit(4096, true, [&] { return writeFileAtomically(file, std::string(1 << 20, 'x')); });
    // What is not a temporary file of this path stays.
    for (const char* other : {".archive.notmp", ".archive.abc", ".archived.Ab12Cd", "archive.Ab12Cd"})
        ASSERT_TRUE(writeFileAtomically(path(other), "keep"));
    // Each killed write took away the one before it: one leftover is there.
    ASSERT_EQ(contentsOfDirectory(Sandbox::documentsDirectory())->size(), 6u);

    // A successful write removes the last leftover and leaves the look-alikes, giving the five
    // sorted names below.
    ASSERT_TRUE(writeFileAtomically(file, "new contents"));
    EXPECT_EQ(readFileString(file).value(), "new contents");
    EXPECT_THAT(contentsOfDirectory(Sandbox::documentsDirectory()).value(),
                ElementsAre(".archive.abc", ".archive.notmp", ".archived.Ab12Cd", "archive", "archive.Ab12Cd"));
}

TEST_F(FileSystemTest, LeftoversOfKilledWritesAreRemovedFromAWholeFolderTree) {
    std::string deep = path("feeds/archives");
    ASSERT_TRUE(createDirectory(deep));
    std::string file = joinPath(deep, "archive");
    // A real leftover, as a killed write leaves it.
    runWithFileSizeLimit(4096, true, [&] { return writeFileAtomically(file, std::string(1 << 20, 'x')); });
    // A file written normally under a leftover-shaped name: the sweep goes by the shape of the
    // name, so it goes too.
    ASSERT_TRUE(writeFileAtomically(path(".notes.Zz9Yy8"), "a leftover in the top folder"));
    // Look-alikes: wrong length, not hidden, no name, a folder, a link to a leftover.
    for (const char* other : {".archive.abc", ".archive.Ab12Cde", "archive.Ab12Cd", "..Ab12Cd", ".archive.Ab-2Cd"})
        ASSERT_TRUE(writeFileAtomically(joinPath(deep, other), "keep"));
    // A folder and a symbolic link with leftover-shaped names, which the sweep must leave in
    // place.
    ASSERT_TRUE(createDirectory(joinPath(deep, ".folder.Ab12Cd")));
    ASSERT_EQ(::symlink(path(".notes.Zz9Yy8").c_str(), joinPath(deep, ".link.Ab12Cd").c_str()), 0);
    // The real leftover, five look-alike files, the folder and the link make eight entries.
    ASSERT_EQ(contentsOfDirectory(deep)->size(), 8u);

    // The sweep starts at the home folder, so it must go down through documents and feeds to reach
    // archives.
    removeLeftoverTemporaryFilesUnder(Sandbox::homeDirectory());
    // Seven entries remain: only the real leftover is gone, and the link's target was not
    // followed.
    EXPECT_THAT(contentsOfDirectory(deep).value(),
                ElementsAre("..Ab12Cd", ".archive.Ab-2Cd", ".archive.Ab12Cde", ".archive.abc", ".folder.Ab12Cd",
                            ".link.Ab12Cd", "archive.Ab12Cd"));
    // The top-level leftover is gone too, so only the feeds folder is left in documents.
    EXPECT_THAT(contentsOfDirectory(Sandbox::documentsDirectory()).value(), ElementsAre("feeds"));
}

TEST_F(FileSystemTest, ReplaceItemPutsAFileInPlaceOfAnother) {
    std::string from = path("new"), to = path("old");
    ASSERT_TRUE(writeFileAtomically(from, "new contents"));
    ASSERT_TRUE(writeFileAtomically(to, "old contents"));
    ASSERT_TRUE(replaceItem(from, to));
    EXPECT_EQ(readFileString(to).value(), "new contents");
    // The source is moved onto the target rather than copied, so it no longer exists.
    EXPECT_FALSE(fileExists(from));
    Error error;
    // A second replace has no source; it fails with ENOENT and leaves the target as it was.
    EXPECT_FALSE(replaceItem(from, to, &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(readFileString(to).value(), "new contents");
}

TEST_F(FileSystemTest, AtomicWriteIntoAMissingFolderFailsWithAnError) {
    Error error;
    EXPECT_FALSE(writeFileAtomically(path("missing/a.txt"), "x", &error));
    EXPECT_EQ(error.code, ENOENT);
    // The error text names the path, so a caller can show it as it is.
    EXPECT_THAT(error.localizedDescription(), HasSubstr("missing/a.txt"));
}

TEST_F(FileSystemTest, CreateDirectoryMakesParentsAndAcceptsAnExistingFolder) {
    std::string deep = path("a/b/c");
    ASSERT_TRUE(createDirectory(deep));
    // Creating a folder that already exists counts as success.
    ASSERT_TRUE(createDirectory(deep));
    bool isDirectory = false;
    EXPECT_TRUE(fileExists(deep, &isDirectory));
    EXPECT_TRUE(isDirectory);

    ASSERT_TRUE(writeFileAtomically(path("file"), "x"));
    Error error;
    // A plain file in the way is not a folder, so creating one there fails with EEXIST.
    EXPECT_FALSE(createDirectory(path("file"), &error));
    EXPECT_EQ(error.code, EEXIST);
}

TEST_F(FileSystemTest, RemoveItemRemovesFoldersRecursivelyWithoutFollowingLinks) {
    ASSERT_TRUE(createDirectory(path("keep")));
    ASSERT_TRUE(writeFileAtomically(path("keep/precious"), "x"));
    ASSERT_TRUE(createDirectory(path("tree/sub")));
    ASSERT_TRUE(writeFileAtomically(path("tree/sub/f"), "x"));
    // A link inside the tree points to a folder outside it.
    ASSERT_EQ(::symlink(path("keep").c_str(), path("tree/link").c_str()), 0);

    ASSERT_TRUE(removeItem(path("tree")));
    EXPECT_FALSE(fileExists(path("tree")));
    // Removal deleted the link itself, not what it points to, so the outside file is intact.
    EXPECT_TRUE(fileExists(path("keep/precious")));

    Error error;
    // Removing something already gone fails with ENOENT.
    EXPECT_FALSE(removeItem(path("tree"), &error));
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileSystemTest, SizeAndModificationDate) {
    std::string file = path("f");
    ASSERT_TRUE(writeFileAtomically(file, "12345"));
    EXPECT_EQ(fileSize(file).value(), 5u);

    Date when{1262304000.25};  // 2010-01-01 00:00:00.25 UTC
    ASSERT_TRUE(setModificationDate(file, when));
    // The quarter second survives the round trip to within a microsecond, so the date is not
    // rounded to whole seconds.
    EXPECT_NEAR(modificationDate(file)->seconds, when.seconds, 1e-6);

    Error error;
    EXPECT_FALSE(fileSize(path("none"), &error).has_value());
    EXPECT_EQ(error.code, ENOENT);
    // A missing file gives no date, and setting one fails.
    EXPECT_FALSE(modificationDate(path("none")).has_value());
    EXPECT_FALSE(setModificationDate(path("none"), when));
}

TEST_F(FileSystemTest, ContentsOfDirectoryIsSortedAndFailsForAMissingFolder) {
    for (const char* name : {"b", "a", "c.plist"}) ASSERT_TRUE(writeFileAtomically(path(name), "x"));
    // Written in the order b, a, but listed sorted by name.
    EXPECT_THAT(contentsOfDirectory(Sandbox::documentsDirectory()).value(), ElementsAre("a", "b", "c.plist"));
    EXPECT_FALSE(contentsOfDirectory(path("none")).has_value());
}

TEST_F(FileSystemTest, MoveAndCopyRefuseToOverwrite) {
    ASSERT_TRUE(createDirectory(path("src/inner")));
    // Mode 0640 is set here so the copy can be checked to carry it over.
    ASSERT_TRUE(writeFileAtomically(path("src/inner/f"), "payload", nullptr, 0640));

    // The copy is recursive: the nested file comes across with its contents and its mode.
    ASSERT_TRUE(copyItem(path("src"), path("copy")));
    EXPECT_EQ(readFileString(path("copy/inner/f")).value(), "payload");
    EXPECT_EQ(modeOf(path("copy/inner/f")), 0640u);

    Error error;
    // A second copy onto the existing copy fails with EEXIST rather than merging or overwriting.
    EXPECT_FALSE(copyItem(path("src"), path("copy"), &error));
    EXPECT_EQ(error.code, EEXIST);
    // Move refuses the same way, and the failed move leaves the source in place.
    EXPECT_FALSE(moveItem(path("src"), path("copy"), &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_TRUE(fileExists(path("src/inner/f")));

    ASSERT_TRUE(moveItem(path("src"), path("moved")));
    EXPECT_FALSE(fileExists(path("src")));
    EXPECT_EQ(readFileString(path("moved/inner/f")).value(), "payload");
}

TEST_F(FileSystemTest, FileHandleAppendsTruncatesAndSeeks) {
    std::string file = path("download.part");
    {
        auto h = FileHandle::fileHandleForAppendingAtPath(file);
        ASSERT_TRUE(h);
        ASSERT_TRUE(h->writeData(std::string_view("hello ")));
    }
    {
        // A resumed download appends where the last one stopped.
        auto h = FileHandle::fileHandleForAppendingAtPath(file);
        ASSERT_TRUE(h);
        // An appending handle opens at the end: six bytes, the length of "hello ".
        EXPECT_EQ(h->offsetInFile(), 6u);
        ASSERT_TRUE(h->writeData(dataFromString("world")));
        // Flushed to disk before the handle goes out of scope and the file is read through another
        // path.
        ASSERT_TRUE(h->synchronizeFile());
    }
    EXPECT_EQ(readFileString(file).value(), "hello world");

    auto h = FileHandle::fileHandleForUpdatingAtPath(file);
    ASSERT_TRUE(h);
    // Reading five bytes moves the offset to 5.
    EXPECT_EQ(stringFromData(h->readDataOfLength(5)), "hello");
    // Truncating to 3 leaves "hel" and moves the offset back to 3, so the next write goes at the
    // new end.
    ASSERT_TRUE(h->truncateFileAtOffset(3));
    EXPECT_EQ(h->offsetInFile(), 3u);
    ASSERT_TRUE(h->writeData(std::string_view("p!")));
    // "hel" plus "p!" makes five bytes, the new end of the file.
    EXPECT_EQ(h->seekToEndOfFile(), 5u);
    ASSERT_TRUE(h->seekToFileOffset(0));
    EXPECT_EQ(stringFromData(h->readDataToEndOfFile()), "help!");
    h->closeFile();
    Error error;
    // Writing after close fails with EBADF rather than doing anything.
    EXPECT_FALSE(h->writeData(std::string_view("x"), &error));
    EXPECT_EQ(error.code, EBADF);

    // Opening a missing file gives a null handle and sets ENOENT.
    EXPECT_EQ(FileHandle::fileHandleForReadingAtPath(path("none"), &error), nullptr);
    EXPECT_EQ(error.code, ENOENT);
}

// Whatever the size of what is left (none, under, at and over a read chunk, from an offset)
// and whatever the file (a regular one, one whose size says nothing), every byte is read once.
TEST_F(FileSystemTest, ReadingToTheEndGivesEveryByteLeftInTheFile) {
    struct Case {
        std::size_t size, from;
    };
    // Sizes 0, 1, 4096, 65536, 65537 and 300000 from the start, 300000 from 4097, and 10 from its
    // own end, which leaves nothing to read.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{4096, 0}, Case{65536, 0}, Case{65537, 0}, Case{300000, 0},
                   Case{300000, 4097}, Case{10, 10}}) {
        std::string bytes(c.size, '\0');
        // A pattern with period 23 makes a chunk that is read twice or in the wrong place show up
        // as a mismatch.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 23);
        std::string file = path("sized");
        ASSERT_TRUE(writeFileAtomically(file, bytes));
        EXPECT_EQ(readFileString(file).value(), bytes) << c.size;
        auto h = FileHandle::fileHandleForReadingAtPath(file);
        ASSERT_TRUE(h && h->seekToFileOffset(c.from));
        EXPECT_EQ(stringFromData(h->readDataToEndOfFile()), bytes.substr(c.from)) << c.size << " from " << c.from;
        // A second read to the end finds nothing left and returns empty.
        EXPECT_EQ(stringFromData(h->readDataToEndOfFile()), "");
    }
    // A kernel file reports no size but has content.
    auto status = readFileString("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_THAT(*status, ::testing::HasSubstr("Name:"));
}

TEST_F(FileSystemTest, JoinPathKeepsExactlyOneSeparator) {
    EXPECT_EQ(joinPath("a", "b"), "a/b");
    EXPECT_EQ(joinPath("a/", "b"), "a/b");
    // A separator at the end of the first part and another at the start of the second collapse
    // into one.
    EXPECT_EQ(joinPath("a/", "/b"), "a/b");
    // An empty part adds no separator, so the other part comes back as it was.
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(joinPath("a", ""), "a");
}

}  // namespace
}  // namespace platform
