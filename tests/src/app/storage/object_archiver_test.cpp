// Object archives: MD5 file names and round trips of values and objects.
#include <gtest/gtest.h>

#include <cctype>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "src/app/storage/md5.h"
#include "src/app/storage/object_archiver.h"
#include "tests/src/app/app_test.h"

namespace {

// The digests of the empty string and of "abc" are fixed in upper-case hex, so a lower-case or
// differently encoded digest would change every archive file name built from MD5::hash.
TEST(MD5Hash, KnownDigestsInUpperCase) {
    EXPECT_EQ(MD5::hash(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(MD5::hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(MD5Hash, AlwaysThirtyTwoUpperCaseHexDigits) {
    // The inputs are one byte, a 5000-byte buffer, multi-byte UTF-8 and an embedded NUL; the
    // three-argument string constructor keeps the NUL that a C-string literal would cut off.
    for (std::string name : {std::string("x"), std::string(5000, 'y'), std::string("Grüße aus Köln 🌧"), std::string("a\0b", 3)}) {
        std::string digest = MD5::hash(name);
        ASSERT_EQ(digest.size(), 32u);
        for (char c : digest) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << digest;
    }
}

class ObjectArchiverTest : public app_test::AppTest {};

TEST_F(ObjectArchiverTest, StoredUnderTheMD5OfItsNameAndReadBack) {
    const std::string name = "http://127.0.0.1/photos/1.jpg";
    platform::testing::LogCapture log;
    // The archiver is used as a temporary: constructing it writes the value, and the log line
    // names the path under archived_objects in the documents folder.
    ObjectArchiver(platform::Value(platform::dataFromString("jpeg bytes")), name);
    std::string path = platform::joinPath(platform::Sandbox::documentsDirectory(), "archived_objects/" + MD5::hash(name));
    EXPECT_EQ(ObjectArchiver::archivePathForName(name), path);
    EXPECT_TRUE(log.contains(name + " archiving object to path: " + path));

    // The relaunch shows the value comes back from the file and not from memory; a name that was
    // never archived reads back as a null Value.
    home.relaunch();
    EXPECT_EQ(ObjectUnarchiver::getObjectWithName(name), platform::Value(platform::dataFromString("jpeg bytes")));
    EXPECT_TRUE(platform::fileExists(path));
    EXPECT_TRUE(ObjectUnarchiver::getObjectWithName("never stored").isNull());
}

TEST_F(ObjectArchiverTest, ArchivableObjectsRoundTripByClass) {
    auto link = std::make_shared<Link>("http://127.0.0.1/a.mp3", "enclosure", "audio/mpeg", std::nullopt);
    // The Link is cast to the Archivable base to pick the object form; reading it back as a Feed
    // gives an empty pointer because the stored class differs.
    ObjectArchiver(std::shared_ptr<const platform::Archivable>(link), "link");
    auto back = ObjectUnarchiver::getObjectOfClassWithName<Link>("link");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->href(), "http://127.0.0.1/a.mp3");
    EXPECT_FALSE(ObjectUnarchiver::getObjectOfClassWithName<Feed>("link"));  // another class
}

TEST_F(ObjectArchiverTest, RemoveAllArchivedDataEmptiesTheFolder) {
    ObjectArchiver(platform::Value("x"), "one");
    // Removing all archived data deletes the folder itself, not only its files, and later lookups
    // find nothing.
    ObjectArchiver::removeAllArchivedData();
    EXPECT_FALSE(platform::fileExists(ObjectArchiver::archiveFolder()));
    EXPECT_TRUE(ObjectUnarchiver::getObjectWithName("one").isNull());
}

}  // namespace
