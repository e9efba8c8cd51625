/*
 * Checks MedialetsZip::unzip, which expands one expected folder of an archive into a target
 * folder, and MedialetsZip::zip, which builds archives from a command-line style string. Each test
 * writes an archive with testsupport::writeZip into the fixture's home, calls unzip for folder
 * "ad-1" (or "ad-9"), and compares the returned status, the resulting tree and the log. The
 * fixture seeds cache/ad-1/old.html before every test, so a success shows by that file vanishing
 * and a refusal by the seeded tree staying exactly as it was. Caps on bytes, entries, depth, name
 * length and folder count are exercised at and just past their limits.
 */
#include "src/ads/medialets/ads/medialets_zip.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/foundation/file_system.h"
#include "platform/foundation/settings.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/zip_builder.h"

using testsupport::ZipEntry;

namespace {

// Every path under `root`, relative and sorted (links not followed).
std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> paths;
    // recursive_directory_iterator throws if root does not exist, so callers must pass an existing
    // folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(std::filesystem::relative(entry.path(), root).string());
    // The iterator's order is unspecified; sorting lets tests compare against a literal list.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The archive's entry names in order.
std::vector<std::string> entryNames(const std::string& path) {
    std::vector<std::string> names;
    unzFile zip = unzOpen64(path.c_str());
    // An archive that cannot be opened yields an empty list rather than a failure, so a comparison
    // against expected names simply mismatches.
    if (!zip) return names;
    // Walks the entries in stored order; the loop ends on the first status other than UNZ_OK,
    // including the end-of-list status.
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[4096];
        // Only the name is requested; an entry whose info cannot be read is left out of the list.
        if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) names.push_back(name);
    }
    unzClose(zip);
    return names;
}

}  // namespace

// Every test starts with target/ad-1/old.html in place, so an expansion that replaces ad-1 removes
// it and a refused archive must leave it.
class MedialetsZipTest : public MedialetsTest {
protected:
    MedialetsZipTest() {
        platform::createDirectory(target);
        platform::createDirectory(target + "/ad-1");
        platform::writeFileAtomically(target + "/ad-1/old.html", std::string_view("old"));
    }

    // Overwrites zipPath on each call, so loops of cases reuse one file; a failed write is
    // recorded but the path is still returned.
    std::string archive(const std::vector<ZipEntry>& entries) {
        EXPECT_TRUE(testsupport::writeZip(zipPath, entries));
        return zipPath;
    }

    // target and zipPath are built from root, so root must stay declared first.
    const std::string root = home.root();
    const std::string target = root + "/cache";
    const std::string zipPath = root + "/bundle.zip";
};

TEST_F(MedialetsZipTest, TheExpectedFolderReplacesItsOldCopyAndNothingElseLands) {
    // Only entries under ad-1 land: "./ad-1/./b.txt" lands as ad-1/b.txt, the explicit "ad-1/img/"
    // entry merges with the folder a.png needs, and the two entries outside ad-1 are skipped;
    // old.html disappears because the whole folder is replaced.
    archive({{"ad-1/index.html", "<html/>"},
             {"ad-1/img/", ""},
             {"ad-1/img/a.png", std::string(1000, 'x')},
             {"./ad-1/./b.txt", "b"},
             {"__MACOSX/ad-1/._index.html", "resource fork"},
             {"other/x.txt", "x"}});
    EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::Expanded);
    EXPECT_EQ(tree(target), (std::vector<std::string>{"ad-1", "ad-1/b.txt", "ad-1/img", "ad-1/img/a.png",
                                                      "ad-1/index.html"}));
    // Checking the size shows the content arrived whole, not just the name.
    EXPECT_EQ(platform::readFileString(target + "/ad-1/img/a.png")->size(), 1000u);
}

TEST_F(MedialetsZipTest, StatusesForMissingArchivesAndFolders) {
    archive({{"ad-1/index.html", "new"}});
    // The name without ".zip" finds the archive with it.
    EXPECT_EQ(MedialetsZip::unzip(root + "/bundle", target, "ad-1"), MedialetsZip::Expanded);
    EXPECT_EQ(*platform::readFileString(target + "/ad-1/index.html"), "new");
    // A missing archive and a file that merely starts like a ZIP archive both count as unusable,
    // while a missing target folder has its own status.
    EXPECT_EQ(MedialetsZip::unzip(root + "/missing.zip", target, "ad-1"), MedialetsZip::ArchiveUnusable);
    EXPECT_EQ(MedialetsZip::unzip(zipPath, root + "/no-such-folder", "ad-1"), MedialetsZip::FolderUnreachable);
    platform::writeFileAtomically(zipPath, std::string_view("PK\x03\x04 but not really"));
    EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::ArchiveUnusable);
}

TEST_F(MedialetsZipTest, AnArchiveThatBringsNoExpectedFolderIsRefusedAndSaysWhy) {
    std::string whole;
    {
        archive({{"ad-1/index.html", std::string(4000, 'n')}});
        // whole holds real archive bytes, so the "cut in half" case is a truncated but otherwise
        // genuine file.
        whole = *platform::readFileString(zipPath);
    }
    const struct {
        const char* name;
        std::optional<std::vector<ZipEntry>> entries;  // else `bytes` as they stand
        std::string bytes;
        const char* why;
    } cases[] = {
        {"another folder only", std::vector<ZipEntry>{{"ad-1-v2/index.html", "v2"}}, "", "no expected folder in it"},
        {"a file named like the folder", std::vector<ZipEntry>{{"ad-1", "not a folder"}}, "", "no expected folder in it"},
        {"no entries", std::vector<ZipEntry>{}, "", "not a ZIP archive"},
        {"cut in half", std::nullopt, whole.substr(0, whole.size() / 2), "not a ZIP archive"},
        {"empty file", std::nullopt, "", "not a ZIP archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same zipPath; clearing the log below makes the count of exactly
        // one refusal line per case hold.
        if (c.entries) archive(*c.entries);
        else ASSERT_TRUE(platform::writeFileAtomically(zipPath, std::string_view(c.bytes)));
        log.clear();
        EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::ArchiveUnusable);
        // Refusal leaves the seeded tree untouched, old.html included.
        EXPECT_EQ(tree(target), (std::vector<std::string>{"ad-1", "ad-1/old.html"}));
        EXPECT_EQ(linesContaining("refused archive " + zipPath + ": " + c.why), 1u);
    }
}

TEST_F(MedialetsZipTest, EntriesNamedLikeTheStagingPlacesDoNotBlockTheUpdate) {
    // The top-level .old, previous and entries lie outside ad-1 and are skipped; per the test's
    // name they share names with unzip's staging places, and their presence must not stop ad-1
    // from replacing its old copy.
    archive({{"ad-1/index.html", "new"}, {".old/x", "x"}, {"previous/x", "x"}, {"entries", "x"}});
    EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::Expanded);
    EXPECT_EQ(tree(target), (std::vector<std::string>{"ad-1", "ad-1/index.html"}));
}

TEST_F(MedialetsZipTest, EachFolderIsMadeOnceAndDeepNamesAreRefused) {
    // 300 files at the greatest depth: the tree holds each folder once.
    std::string deep = "ad-1";
    // deep is ad-1 followed by 30 "/a" levels, so expansion makes 31 folders: ad-1 and its 30
    // nested ones.
    for (int i = 0; i < 30; ++i) deep += "/a";
    std::vector<ZipEntry> entries;
    // 300 files share one chain of folders, giving 331 items in all.
    for (int i = 0; i < 300; ++i) entries.push_back({deep + "/f" + std::to_string(i), "x"});
    archive(entries);
    EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::Expanded);
    std::size_t folders = 0, files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(target))
        ++(entry.is_directory() ? folders : files);
    EXPECT_EQ(folders, 31u);
    EXPECT_EQ(files, 300u);

    // One level more, or a name past the cap, makes no folder at all.
    const std::vector<ZipEntry> refused[] = {{{deep + "/a/f", "x"}}, {{"ad-1/" + std::string(1100, 'n'), "x"}}};
    for (const auto& hostile : refused) {
        archive(hostile);
        EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::ArchiveUnusable);
        // 331 is the previous expansion's 31 folders and 300 files, still in place after each
        // refusal.
        EXPECT_EQ(std::size_t(std::distance(std::filesystem::recursive_directory_iterator(target), {})), 331u);
    }
    // The log is not cleared in this test, so each reason appears exactly once across both
    // refusals.
    EXPECT_EQ(linesContaining("a path deeper than the cap"), 1u);
    EXPECT_EQ(linesContaining("a name longer than the cap"), 1u);
}

TEST_F(MedialetsZipTest, FoldersMadeCountAgainstTheirCap) {
    // 4,096 folders in all are made; one more refuses the archive before its folder is.
    std::vector<ZipEntry> atCap;
    // d1 to d4095 are 4095 folder entries; with ad-1 itself that makes 4096 folders, exactly the
    // cap.
    for (int i = 1; i < 4096; ++i) atCap.push_back({"ad-1/d" + std::to_string(i) + "/", ""});
    archive(atCap);
    EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::Expanded);
    EXPECT_EQ(std::size_t(std::distance(std::filesystem::recursive_directory_iterator(target), {})), 4096u);

    // A small archive of deep, distinct branches: 4,000 entries, each under 30 folders of its
    // own, would make 120,000.
    std::vector<ZipEntry> bomb;
    for (int i = 0; i < 4000; ++i) {
        std::string name = "ad-1/b" + std::to_string(i);
        // b{i} plus 29 more "/f" gives each entry 30 folders of its own: 4000 × 30 = 120,000, far
        // past 4096.
        for (int depth = 1; depth < 30; ++depth) name += "/f";
        bomb.push_back({name + "/x", "x"});
    }
    std::vector<ZipEntry> oneMore = atCap;
    // 4096 + 1 = 4097 folders, one past the cap.
    oneMore.push_back({"ad-1/one-more/", ""});
    for (const auto& hostile : {oneMore, bomb}) {
        archive(hostile);
        log.clear();
        EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::ArchiveUnusable);
        EXPECT_EQ(linesContaining("refused archive " + zipPath + ": more folders than the cap"), 1u);
        // The 4096 items are the atCap expansion, so neither refusal made or removed a folder.
        EXPECT_EQ(std::size_t(std::distance(std::filesystem::recursive_directory_iterator(target), {})), 4096u)
            << "the folder of the archive before stays, and nothing else";
    }
}

TEST_F(MedialetsZipTest, AZippedFolderUnzipsByteForByte) {
    const std::string source = root + "/source";
    const std::string binary = [] {
        std::string bytes;
        // 70,000 bytes of a fixed arithmetic pattern, more than 65,536, so a byte-for-byte match
        // covers non-text data of some size.
        for (int i = 0; i < 70000; ++i) bytes += char(i * 7919 % 251);
        return bytes;
    }();
    platform::createDirectory(source + "/ad-9/img", nullptr, 0755);
    ASSERT_TRUE(platform::writeFileAtomically(source + "/ad-9/index.html", std::string_view("<html>nine</html>")));
    ASSERT_TRUE(platform::writeFileAtomically(source + "/ad-9/img/a.png", std::string_view(binary)));
    ASSERT_TRUE(platform::writeFileAtomically(source + "/ad-9/empty.txt", std::string_view("")));

    // Files are stored under their names as given: relative to the working folder here.
    const std::string archivePath = root + "/made.zip";
    // Switches the process's working folder for its lifetime and restores the previous one when
    // the scope ends.
    struct WorkingFolder {
        explicit WorkingFolder(const std::string& folder) : previous(std::filesystem::current_path()) {
            std::filesystem::current_path(folder);
        }
        ~WorkingFolder() { std::filesystem::current_path(previous); }
        std::filesystem::path previous;
    };
    {
        WorkingFolder inSource(source);
        // zip takes one string: the archive path first, then options and file names; 0 means
        // success.
        EXPECT_EQ(MedialetsZip::zip(archivePath + " -9 ad-9/index.html ad-9/img/a.png ad-9/empty.txt"), 0);
    }
    // Counted after made.zip exists, so unzip must add nothing to root.
    const std::size_t rootItems = std::distance(std::filesystem::directory_iterator(root), {});
    EXPECT_EQ(MedialetsZip::unzip(archivePath, target, "ad-9"), MedialetsZip::Expanded);
    EXPECT_EQ(*platform::readFileString(target + "/ad-9/index.html"), "<html>nine</html>");
    EXPECT_EQ(*platform::readFileString(target + "/ad-9/img/a.png"), binary);
    EXPECT_EQ(*platform::readFileString(target + "/ad-9/empty.txt"), "");
    EXPECT_EQ(std::size_t(std::distance(std::filesystem::directory_iterator(root), {})), rootItems) << "only the archive";

    // "-j" keeps the names alone, "-a" adds to the archive, leading slashes go; a file that
    // cannot be read fails.
    EXPECT_EQ(MedialetsZip::zip(archivePath + " -j " + source + "/ad-9/img/a.png"), 0);
    EXPECT_EQ(MedialetsZip::zip(archivePath + " -a -0 /" + source + "/ad-9/index.html"), 0);
    // a.png lost its folders under -j; the leading slashes of "/" + source were stripped, leaving
    // source without its first character.
    EXPECT_EQ(entryNames(archivePath), (std::vector<std::string>{"a.png", source.substr(1) + "/ad-9/index.html"}));
    EXPECT_NE(MedialetsZip::zip(archivePath + " " + source + "/missing"), 0);
    // An empty command names no archive and fails.
    EXPECT_NE(MedialetsZip::zip(""), 0);
}

TEST_F(MedialetsZipTest, AHostileArchiveFailsWholeAndLeavesNothing) {
    // Caps of 4096 bytes and 5 entries are set through host settings so small archives exceed
    // them: 5000 bytes is oversize and six entries is too many.
    platform::Settings::setHostValue(kMedialetsZipMaxBytesSetting.name, "4096");
    platform::Settings::setHostValue(kMedialetsZipMaxEntriesSetting.name, "5");
    std::vector<ZipEntry> many;
    for (int i = 0; i < 6; ++i) many.push_back({"ad-1/" + std::to_string(i), "x"});
    // Each case holds something that must sink the whole archive: climbing out with .., an
    // absolute or drive-prefixed name, backslash separators, an entry marked as a link to root
    // with a file beneath it, an entry named MMAdCache.sql or its journal, or a cap; ad-1/ok.html
    // in the first case must not land either.
    const struct {
        const char* name;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"parent folder", {{"ad-1/ok.html", "ok"}, {"ad-1/../../escaped.txt", "evil"}}},
        {"absolute", {{"/tmp/escaped.txt", "evil"}}},
        {"backslash", {{"ad-1\\..\\escaped.txt", "evil"}}},
        {"drive", {{"C:escaped.txt", "evil"}}},
        {"link", {{"ad-1/link", root, true}, {"ad-1/link/escaped.txt", "evil"}}},
        {"database", {{"ad-1/MMAdCache.sql", "not a database"}}},
        {"journal", {{"MMAdCache.sql-journal", "evil"}}},
        {"oversize", {{"ad-1/big.bin", std::string(5000, '0')}}},
        {"too many entries", many},
    };
    // A valid archive is written first so rootItems already counts bundle.zip; each case then
    // overwrites it.
    archive({{"ad-1/index.html", "x"}});
    const std::size_t rootItems = std::distance(std::filesystem::directory_iterator(root), {});
    for (const auto& c : cases) {
        archive(c.entries);
        EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::ArchiveUnusable) << c.name;
        EXPECT_EQ(tree(target), (std::vector<std::string>{"ad-1", "ad-1/old.html"})) << c.name;
        // root must gain nothing, such as a file escaping through .. or a leftover from a refused
        // expansion.
        EXPECT_EQ(std::size_t(std::distance(std::filesystem::directory_iterator(root), {})), rootItems) << c.name;
        // /tmp/escaped.txt is where the absolute case would write if its name were used as given.
        EXPECT_FALSE(platform::fileExists("/tmp/escaped.txt")) << c.name;
    }
    // Only one refusal line is required overall; per-case reasons are not checked here.
    EXPECT_TRUE(log.contains("refused archive"));
}
