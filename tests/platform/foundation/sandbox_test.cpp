/*
 * Tests the process-wide Sandbox paths. configure creates the home and its Library folders, and
 * makes the temporary and device folders 0700, including a temporary folder that already exists.
 * It moves a sibling home + ".device" folder into home + "/Device" on the first configure only.
 * The fixture tests take home, bundle and device from TempHomeTest. The SandboxUnconfigured tests
 * reset the global state and restore what they saved.
 */
#include "platform/foundation/sandbox.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/singletons.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

using ::testing::StartsWith;

// Keeps only permission bits, so stat's file-type bits don't spoil the 0700 and 0600 comparisons.
// A failed stat is reported with the path and yields 0 from the zeroed struct.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class SandboxTest : public testing::TempHomeTest {};

TEST_F(SandboxTest, ConfigureMakesTheHomeFoldersPrivate) {
    EXPECT_EQ(Sandbox::homeDirectory(), home.home());
    EXPECT_EQ(Sandbox::bundlePath(), home.bundle());
    EXPECT_EQ(Sandbox::deviceDirectory(), home.device());
    for (const std::string& folder : {Sandbox::documentsDirectory(), Sandbox::libraryDirectory(),
                                      Sandbox::cachesDirectory(), Sandbox::preferencesDirectory()}) {
        EXPECT_THAT(folder, StartsWith(home.home() + "/"));
        EXPECT_TRUE(fileExists(folder)) << folder;
    }
    EXPECT_EQ(Sandbox::cachesDirectory(), home.home() + "/Library/Caches");
    EXPECT_EQ(Sandbox::preferencesDirectory(), home.home() + "/Library/Preferences");
    EXPECT_EQ(modeOf(Sandbox::temporaryDirectory()), 0700u);
    EXPECT_EQ(modeOf(Sandbox::deviceDirectory()), 0700u);
}

// The device of a home lives in it, so removing the home makes a fresh device; a home of an
// earlier version brings its sibling device (its sign-ins) in once.
TEST_F(SandboxTest, TheDeviceFolderDefaultsToAPrivateFolderInsideTheHome) {
    // An empty device path lets configure choose the home's own Device folder, without creating a
    // sibling.
    std::string fresh = home.root() + "/fresh-home";
    ASSERT_TRUE(Sandbox::configure({home.bundle(), fresh, ""}));
    EXPECT_EQ(Sandbox::deviceDirectory(), fresh + "/Device");
    EXPECT_EQ(modeOf(fresh + "/Device"), 0700u);
    EXPECT_FALSE(fileExists(fresh + ".device"));

    std::string earlier = home.root() + "/earlier-home";
    // The earlier layout: a sibling folder beside the home holding a file, which configure must
    // move in and then remove.
    ASSERT_TRUE(createDirectory(earlier + ".device", nullptr, 0755));
    ASSERT_TRUE(writeFileAtomically(earlier + ".device/keychain.db", "signed in"));
    ASSERT_TRUE(Sandbox::configure({home.bundle(), earlier, ""}));
    EXPECT_EQ(Sandbox::deviceDirectory(), earlier + "/Device");
    EXPECT_EQ(readFileString(earlier + "/Device/keychain.db").value_or(""), "signed in");
    EXPECT_EQ(modeOf(earlier + "/Device"), 0700u);
    EXPECT_FALSE(fileExists(earlier + ".device"));

    // Once in, a sibling made later is not the device's and stays where it is.
    ASSERT_TRUE(createDirectory(earlier + ".device", nullptr, 0755));
    ASSERT_TRUE(Sandbox::configure({home.bundle(), earlier, ""}));
    EXPECT_EQ(readFileString(earlier + "/Device/keychain.db").value_or(""), "signed in");
    EXPECT_TRUE(fileExists(earlier + ".device"));
}

TEST_F(SandboxTest, ConfigureTightensAnExistingTemporaryFolder) {
    // Loosened to 0777 first, so a later 0700 shows configure reset the mode of a folder that
    // already existed.
    ASSERT_EQ(::chmod(Sandbox::temporaryDirectory().c_str(), 0777), 0);
    ASSERT_TRUE(Sandbox::configure(Sandbox::paths()));
    EXPECT_EQ(modeOf(Sandbox::temporaryDirectory()), 0700u);
}

TEST_F(SandboxTest, TemporaryFilesAreNewPrivateAndDistinct) {
    // Two calls with the same prefix and suffix must still give distinct, empty, 0600 files.
    auto a = Sandbox::createTemporaryFile("upload-", ".jpg");
    auto b = Sandbox::createTemporaryFile("upload-", ".jpg");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_THAT(*a, StartsWith(Sandbox::temporaryDirectory() + "/upload-"));
    EXPECT_EQ(a->substr(a->size() - 4), ".jpg");
    EXPECT_EQ(modeOf(*a), 0600u);
    EXPECT_EQ(fileSize(*a).value(), 0u);

    auto dir = Sandbox::createTemporaryDirectory("unzip-");
    ASSERT_TRUE(dir);
    EXPECT_EQ(modeOf(*dir), 0700u);
}

TEST_F(SandboxTest, ARelaunchKeepsTheSandboxAndItsFiles) {
    std::string file = joinPath(Sandbox::documentsDirectory(), "kept");
    ASSERT_TRUE(writeFileAtomically(file, "x"));
    // The test expects the same home and the file written before it to be there after
    // home.relaunch().
    home.relaunch();
    EXPECT_EQ(Sandbox::homeDirectory(), home.home());
    EXPECT_TRUE(fileExists(file));
}

TEST(SandboxUnconfigured, UsingItIsAProgrammingError) {
    // The saved paths are put back at the end so later tests keep a configured sandbox; that step
    // is skipped when there was no home to restore.
    Sandbox::Paths saved = Sandbox::paths();
    Sandbox::reset();
    EXPECT_FALSE(Sandbox::isConfigured());
    EXPECT_THROW(Sandbox::documentsDirectory(), AssertionFailure);
    if (!saved.home.empty()) Sandbox::configure(saved);
}

TEST(SandboxUnconfigured, ConfigureFailsWhenTheHomeCannotBeMade) {
    Error error;
    // The home cannot be created, so configure fails and sets error. The second call, with an
    // empty home, must fail too.
    EXPECT_FALSE(Sandbox::configure({"/nonexistent", "/proc/varnex-cannot-exist/home", ""}, &error));
    EXPECT_TRUE(error.isSet());
    EXPECT_FALSE(Sandbox::configure({"/b", "", ""}, &error));
}

}  // namespace
}  // namespace platform
