#include "src/ads/medialets/ads/medialets_zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/foundation/file_system.h"
#include "platform/foundation/settings.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"
#include "tests/support/zip_builder.h"

using testsupport::ZipEntry;

namespace {

// Every path under `root`, relative and sorted (links not followed).
std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(std::filesystem::relative(entry.path(), root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

class MedialetsZipTest : public MedialetsTest {
protected:
    MedialetsZipTest() {
        platform::createDirectory(target);
        platform::createDirectory(target + "/ad-1");
        platform::writeFileAtomically(target + "/ad-1/old.html", std::string_view("old"));
    }

    std::string archive(const std::vector<ZipEntry>& entries) {
        EXPECT_TRUE(testsupport::writeZip(zipPath, entries));
        return zipPath;
    }

    const std::string root = home.root();
    const std::string target = root + "/cache";
    const std::string zipPath = root + "/bundle.zip";
};

TEST_F(MedialetsZipTest, TheExpectedFolderReplacesItsOldCopyAndNothingElseLands) {
    archive({{"ad-1/index.html", "<html/>"},
             {"ad-1/img/", ""},
             {"ad-1/img/a.png", std::string(1000, 'x')},
             {"./ad-1/./b.txt", "b"},
             {"__MACOSX/ad-1/._index.html", "resource fork"},
             {"other/x.txt", "x"}});
    EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::Expanded);
    EXPECT_EQ(tree(target), (std::vector<std::string>{"ad-1", "ad-1/b.txt", "ad-1/img", "ad-1/img/a.png",
                                                      "ad-1/index.html"}));
    EXPECT_EQ(platform::readFileString(target + "/ad-1/img/a.png")->size(), 1000u);
}

TEST_F(MedialetsZipTest, StatusesForMissingArchivesAndFolders) {
    archive({{"ad-1/index.html", "new"}});
    // The name without ".zip" finds the archive with it.
    EXPECT_EQ(MedialetsZip::unzip(root + "/bundle", target, "ad-1"), MedialetsZip::Expanded);
    EXPECT_EQ(*platform::readFileString(target + "/ad-1/index.html"), "new");
    EXPECT_EQ(MedialetsZip::unzip(root + "/missing.zip", target, "ad-1"), MedialetsZip::ArchiveUnusable);
    EXPECT_EQ(MedialetsZip::unzip(zipPath, root + "/no-such-folder", "ad-1"), MedialetsZip::FolderUnreachable);
    platform::writeFileAtomically(zipPath, std::string_view("PK\x03\x04 but not really"));
    EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::ArchiveUnusable);
    // An archive without the expected folder changes nothing.
    archive({{"ad-2/index.html", "other"}});
    EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::Expanded);
    EXPECT_EQ(tree(target), (std::vector<std::string>{"ad-1", "ad-1/index.html"}));
}

TEST_F(MedialetsZipTest, AHostileArchiveFailsWholeAndLeavesNothing) {
    platform::Settings::setHostValue(kMedialetsZipMaxBytesSetting.name, "4096");
    platform::Settings::setHostValue(kMedialetsZipMaxEntriesSetting.name, "5");
    std::vector<ZipEntry> many;
    for (int i = 0; i < 6; ++i) many.push_back({"ad-1/" + std::to_string(i), "x"});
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
    archive({{"ad-1/index.html", "x"}});
    const std::size_t rootItems = std::distance(std::filesystem::directory_iterator(root), {});
    for (const auto& c : cases) {
        archive(c.entries);
        EXPECT_EQ(MedialetsZip::unzip(zipPath, target, "ad-1"), MedialetsZip::ArchiveUnusable) << c.name;
        EXPECT_EQ(tree(target), (std::vector<std::string>{"ad-1", "ad-1/old.html"})) << c.name;
        EXPECT_EQ(std::size_t(std::distance(std::filesystem::directory_iterator(root), {})), rootItems) << c.name;
        EXPECT_FALSE(platform::fileExists("/tmp/escaped.txt")) << c.name;
    }
    EXPECT_TRUE(log.contains("refused archive"));
}
