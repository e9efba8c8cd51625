/*
 * Exercises the default keychain through its status-code API: adding, querying, updating and
 * deleting items keyed by attribute dictionaries, then checks what it leaves on disk. Each test
 * runs in a TempHomeTest fixture, and home.relaunch() makes the next keychain() call read its
 * state from the device folder again. That is how persistence, the handling of a tampered file and
 * the handling of a file that cannot be read are observed. The helpers build two-attribute
 * queries, scan a file's raw bytes for plaintext, and read permission bits.
 */
#include "platform/device/keychain.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

// Only the service and account keys go in, so any item carrying those two values matches, whatever
// else it holds.
Value attributes(const char* service, const char* account) {
    return Value::dictionary({{kKeychainAttrService, service}, {kKeychainAttrAccount, account}});
}

// Returns false both when the file cannot be read and when the needle is absent.
bool fileContains(const std::string& path, std::string_view needle) {
    auto bytes = readFileString(path);
    return bytes && bytes->find(needle) != std::string::npos;
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so a regular file created with mode 0600 compares equal to 0600u.
unsigned modeOf(const std::string& path) {
    // Zero-initialised so that a failed stat, which is only reported through EXPECT, makes the
    // helper return 0.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class KeychainTest : public testing::TempHomeTest {
protected:
    // Called fresh at each use instead of being stored, so no test holds a handle from before a
    // relaunch.
    std::shared_ptr<Keychain> keychain() { return Keychain::defaultKeychain(); }
};

TEST_F(KeychainTest, AddQueryUpdateDeleteWithTheStatusCodes) {
    auto k = keychain();
    KeychainItem item;
    EXPECT_EQ(k->copyMatching(attributes("twitter", "reader"), &item), kKeychainItemNotFound);
    EXPECT_EQ(k->addItem(attributes("twitter", "reader"), dataFromString("s3cret")), kKeychainSuccess);
    // A duplicate is decided by the attributes, not the data: the same service and account pair is
    // refused even with different bytes.
    EXPECT_EQ(k->addItem(attributes("twitter", "reader"), dataFromString("other")), kKeychainDuplicateItem);
    EXPECT_EQ(k->addItem(attributes("twitter", "writer"), dataFromString("two")), kKeychainSuccess);

    ASSERT_EQ(k->copyMatching(attributes("twitter", "reader"), &item), kKeychainSuccess);
    EXPECT_EQ(stringFromData(item.data), "s3cret");
    EXPECT_EQ(item.attributes[kKeychainAttrAccount], Value("reader"));

    std::vector<KeychainItem> all;
    // A query naming only the service matches both accounts, so two items come back.
    ASSERT_EQ(k->copyAllMatching(Value::dictionary({{kKeychainAttrService, "twitter"}}), &all), kKeychainSuccess);
    EXPECT_EQ(all.size(), 2u);

    Data renewed = dataFromString("renewed");
    // The arguments are the query, the attribute changes and optional new data; afterwards the
    // label alone finds the item, now holding the new data.
    EXPECT_EQ(k->updateItems(attributes("twitter", "reader"), Value::dictionary({{kKeychainAttrLabel, "Twitter"}}),
                             &renewed),
              kKeychainSuccess);
    ASSERT_EQ(k->copyMatching(Value::dictionary({{kKeychainAttrLabel, "Twitter"}}), &item), kKeychainSuccess);
    EXPECT_EQ(stringFromData(item.data), "renewed");
    // Renaming the writer's account to "reader" would collide with the existing reader item, so
    // the whole update is refused.
    EXPECT_EQ(k->updateItems(attributes("twitter", "writer"), Value::dictionary({{kKeychainAttrAccount, "reader"}})),
              kKeychainDuplicateItem);
    // An empty change set still reports not found when nothing matches.
    EXPECT_EQ(k->updateItems(attributes("none", "none"), Value::dictionary()), kKeychainItemNotFound);

    EXPECT_EQ(k->deleteItems(attributes("twitter", "reader")), kKeychainSuccess);
    // A second delete of the same item reports not found instead of success.
    EXPECT_EQ(k->deleteItems(attributes("twitter", "reader")), kKeychainItemNotFound);
    // An empty dictionary matches any item, and only the writer is left.
    EXPECT_EQ(k->copyMatching(Value::dictionary(), &item), kKeychainSuccess);
    EXPECT_EQ(item.attributes[kKeychainAttrAccount], Value("writer"));

    // A non-dictionary attribute value and a null query are both rejected before any lookup.
    EXPECT_EQ(k->addItem(Value("not a dictionary"), {}), kKeychainParamError);
    EXPECT_EQ(k->copyMatching(Value(), &item), kKeychainParamError);
}

TEST_F(KeychainTest, ItemsAreFoundByAnyAttribute) {
    // The keychain item wrapper finds its item by the generic attribute alone.
    auto k = keychain();
    Value a = Value::dictionary({{kKeychainAttrGeneric, "LoginItem"}, {kKeychainAttrAccount, ""},
                                 {kKeychainAttrDescription, ""}, {kKeychainAttrAccessGroup, "group"}});
    ASSERT_EQ(k->addItem(a, dataFromString("pw")), kKeychainSuccess);
    KeychainItem item;
    EXPECT_EQ(k->copyMatching(Value::dictionary({{kKeychainAttrGeneric, "LoginItem"}}), &item), kKeychainSuccess);
    EXPECT_EQ(k->copyMatching(Value::dictionary({{kKeychainAttrGeneric, "Other"}}), &item), kKeychainItemNotFound);
    // Every attribute in the query must match; the item has no label "x", so the query fails.
    EXPECT_EQ(k->copyMatching(Value::dictionary({{kKeychainAttrGeneric, "LoginItem"}, {kKeychainAttrLabel, "x"}}), &item),
              kKeychainItemNotFound);
    // Another access group makes another item.
    a.set(kKeychainAttrAccessGroup, "other group");
    // Only the access group differs, yet the add succeeds, so the access group is part of what
    // makes an item unique.
    EXPECT_EQ(k->addItem(a, dataFromString("pw2")), kKeychainSuccess);
}

TEST_F(KeychainTest, ItemsSurviveARelaunchEncryptedInPrivateFiles) {
    const std::string secret = "correct horse battery staple";
    const std::string account = "reader@example.com";
    {
        // Scoped so that only the log lines written during addItem are searched for the secret.
        testing::LogCapture logs;
        ASSERT_EQ(keychain()->addItem(attributes("smtp", account.c_str()), dataFromString(secret)), kKeychainSuccess);
        for (const std::string& line : logs.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    std::string db = home.device() + "/keychain.db";
    std::string key = home.device() + "/keychain.key";
    EXPECT_EQ(modeOf(db), 0600u);
    EXPECT_EQ(modeOf(key), 0600u);
    // The service, the account and the secret are all absent from the database bytes, so
    // attributes are stored encrypted as well as data.
    EXPECT_FALSE(fileContains(db, secret));
    EXPECT_FALSE(fileContains(db, account));
    EXPECT_FALSE(fileContains(db, "smtp"));

    // After the relaunch the item is read back, so the key file is enough to open the database
    // again.
    home.relaunch();
    KeychainItem item;
    ASSERT_EQ(keychain()->copyMatching(attributes("smtp", account.c_str()), &item), kKeychainSuccess);
    EXPECT_EQ(stringFromData(item.data), secret);
}

TEST_F(KeychainTest, ATamperedFileReadsAsEmptyWithoutLeakingAnything) {
    ASSERT_EQ(keychain()->addItem(attributes("s", "a"), dataFromString("secret")), kKeychainSuccess);
    std::string db = home.device() + "/keychain.db";
    Data bytes = readFile(db).value();
    // Flips bit 0x40 of the middle byte, then writes the file back with its private mode.
    bytes[bytes.size() / 2] ^= 0x40;
    ASSERT_TRUE(writeFileAtomically(db, bytes, nullptr, 0600));

    testing::LogCapture logs;
    home.relaunch();
    KeychainItem item;
    // The damaged database reads as empty, and the failure is logged.
    EXPECT_EQ(keychain()->copyMatching(attributes("s", "a"), &item), kKeychainItemNotFound);
    EXPECT_TRUE(logs.contains("cannot be read"));
    // The keychain keeps working and writes a new file; the one that could not be read is kept.
    EXPECT_EQ(keychain()->addItem(attributes("s", "a"), dataFromString("again")), kKeychainSuccess);
    // The first write after the failure keeps the unreadable bytes unchanged in a ".damaged" file,
    // still mode 0600.
    EXPECT_EQ(readFile(db + ".damaged"), bytes);
    EXPECT_EQ(modeOf(db + ".damaged"), 0600u);
    home.relaunch();
    EXPECT_EQ(keychain()->copyMatching(attributes("s", "a"), &item), kKeychainSuccess);
    EXPECT_EQ(stringFromData(item.data), "again");
}

TEST_F(KeychainTest, AFileOrKeyThatCannotBeReadNowIsKeptAndNeverWrittenOver) {
    // A folder in a file's place fails the reading (EISDIR) whoever the test runs as, as a file
    // without access, a process out of descriptors or an I/O error would.
    for (const char* name : {"keychain.key", "keychain.db"}) {
        SCOPED_TRACE(name);
        // Relaunching at the top of each pass starts the second file's pass from the empty state
        // left by the removals at the end of the first pass.
        home.relaunch();
        ASSERT_EQ(keychain()->addItem(attributes("s", name), dataFromString("one")), kKeychainSuccess);
        ASSERT_EQ(keychain()->addItem(attributes("t", name), dataFromString("two")), kKeychainSuccess);
        const std::string db = home.device() + "/keychain.db", key = home.device() + "/keychain.key";
        const std::string path = home.device() + "/" + name;
        const Data dbBytes = readFile(db).value(), keyBytes = readFile(key).value();
        // The real file is moved aside and a directory takes its place.
        ASSERT_TRUE(moveItem(path, path + ".away"));
        ASSERT_TRUE(createDirectory(path));

        testing::LogCapture logs;
        home.relaunch();
        KeychainItem item;
        EXPECT_EQ(keychain()->copyMatching(attributes("s", name), &item), kKeychainItemNotFound);
        // Unlike the tampered case, writes are refused with an I/O error and no ".damaged" copy is
        // made, so neither the data nor its key is replaced.
        EXPECT_EQ(keychain()->addItem(attributes("u", name), dataFromString("three")), kKeychainIOError);
        EXPECT_TRUE(logs.contains("cannot be read now"));
        EXPECT_FALSE(fileExists(db + ".damaged")) << "no damage: the reading failed";
        // Putting the real file back lets the following checks confirm that its bytes were
        // untouched.
        ASSERT_TRUE(removeItem(path));
        ASSERT_TRUE(moveItem(path + ".away", path));
        EXPECT_EQ(readFile(db), dbBytes) << "nothing written over the keychain";
        EXPECT_EQ(readFile(key), keyBytes) << "no new key over the one it is sealed under";

        // Once the cause passes, the same run reads both items again.
        std::vector<KeychainItem> all;
        ASSERT_EQ(keychain()->copyAllMatching(Value::dictionary(), &all), kKeychainSuccess);
        EXPECT_EQ(all.size(), 2u);
        // Both files are removed so that the next pass creates a new keychain from nothing.
        ASSERT_TRUE(removeItem(db));
        ASSERT_TRUE(removeItem(key));
    }
}

TEST_F(KeychainTest, TheKeychainLivesOutsideTheApplicationsHome) {
    ASSERT_EQ(keychain()->addItem(attributes("s", "a"), dataFromString("x")), kKeychainSuccess);
    // rfind with position 0 is a starts-with test: the database path lies under the device folder.
    EXPECT_EQ(keychain()->databasePath().rfind(home.device(), 0), 0u);
    ASSERT_TRUE(removeItem(home.home()));
    home.relaunch();
    KeychainItem item;
    EXPECT_EQ(keychain()->copyMatching(attributes("s", "a"), &item), kKeychainSuccess);
}

}  // namespace
}  // namespace platform
