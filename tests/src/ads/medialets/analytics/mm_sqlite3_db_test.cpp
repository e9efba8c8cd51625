/*
 * Exercises MMSQLite3DB inside a temporary home: where its file goes and with what permissions,
 * what a failed open leaves behind, reading and adding table columns, bound values, transactions,
 * and two objects sharing one file. The fixture turns the log level to verbose, and the LogCapture
 * member lets tests check for exact log lines. rowsOf runs a query and collects the first column
 * of each row as text, with "NULL" standing for a NULL value. Each test builds its own database
 * object from a name and a subfolder under the sandbox's library directory.
 */
#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/temp_home.h"

using medialets::SQLiteStatement;

class MMSQLite3DBTest : public platform::testing::TempHomeTest {
protected:
    // The level is set in the constructor, so it is already in place before any test body creates
    // a database object.
    MMSQLite3DBTest() { platform::UserDefaults::standardUserDefaults()->setObjectForKey("VERBOSE", "MMLogLevel"); }

    // All database paths in these tests sit under this directory; the subfolder passed to
    // MMSQLite3DB is appended to it.
    static std::string library() { return platform::Sandbox::libraryDirectory(); }

    static std::vector<std::string> rowsOf(MMSQLite3DB& db, const std::string& sql) {
        std::vector<std::string> rows;
        SQLiteStatement select = db.prepare(sql);
        // EXPECT rather than ASSERT: a failed prepare is recorded along with the connection's
        // error message, and the helper still returns whatever rows it collected.
        EXPECT_TRUE(select.isValid()) << db.errorMessage();
        while (select.step() == SQLiteStatement::Step::Row) rows.push_back(select.textColumn(0).value_or("NULL"));
        return rows;
    }

    // Holds the log lines written during the test, so log.contains can match the messages the
    // database writes on success and on error.
    platform::testing::LogCapture log;
};

// sqlite3_sleep returns the milliseconds it actually slept. Getting 5 back when 5 were asked shows
// that this build sleeps with millisecond resolution.
TEST_F(MMSQLite3DBTest, SQLiteSleepsInMillisecondsSoALockWaitLastsWhatItSays) {
    // Another connection's lock is waited for in polls a few milliseconds apart; a library that
    // sleeps only in whole seconds would make each poll a second of the main thread.
    EXPECT_EQ(sqlite3_sleep(5), 5);
}

TEST_F(MMSQLite3DBTest, OpensAPrivateFileInItsLibrarySubfolder) {
    MMSQLite3DB db("Cache", "Vendor/Cache");
    ASSERT_TRUE(db.dbOK());
    // Name "Cache" in subfolder "Vendor/Cache" gives library() + "/Vendor/Cache/Cache.sql": the
    // name with ".sql" appended, inside the subfolder.
    std::string path = library() + "/Vendor/Cache/Cache.sql";
    EXPECT_EQ(MMSQLite3DB::databasePath("Cache", "Vendor/Cache"), path);
    EXPECT_TRUE(MMSQLite3DB::databaseExistsInDocumentsSubdir("Cache", "Vendor/Cache"));
    // The check is per file name, so another name in the same subfolder is reported as absent.
    EXPECT_FALSE(MMSQLite3DB::databaseExistsInDocumentsSubdir("Other", "Vendor/Cache"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits. 0600 means the owner can read and write,
    // and nobody else has any access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // "delete" is SQLite's rollback-journal mode, in which the journal file is removed after each
    // transaction.
    EXPECT_EQ(rowsOf(db, "PRAGMA journal_mode;"), std::vector<std::string>{"delete"});
}

TEST_F(MMSQLite3DBTest, AnEmptySubfolderOpensNothing) {
    // Counts the library directory's entries before the attempt, so the test can show that the
    // failed open created nothing there.
    auto before = std::distance(std::filesystem::directory_iterator(library()), {});
    MMSQLite3DB db("Cache", "");
    EXPECT_FALSE(db.dbOK());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(library()), {}), before);
    // Once the open has failed, calls return a failure value (false, or nullopt for columns) and
    // do not touch a database.
    EXPECT_FALSE(db.execute("SELECT 1;"));
    // nullopt rather than an empty list, so a caller can tell a failed lookup from a table that
    // has no columns.
    EXPECT_EQ(db.columnsFromTable("t"), std::nullopt);
}

TEST_F(MMSQLite3DBTest, AFolderThatCannotBeMadeLeavesNoConnection) {
    // A regular file named "Blocked" takes the place where a folder is needed, so the subfolder
    // "Blocked/Cache" cannot be created.
    ASSERT_TRUE(platform::writeFileAtomically(library() + "/Blocked", std::string_view("a file in the way")));
    MMSQLite3DB db("Cache", "Blocked/Cache");
    EXPECT_FALSE(db.dbOK());
    EXPECT_TRUE(log.contains("*MMT* Failed to create DB path."));
}

TEST_F(MMSQLite3DBTest, ColumnsOfATableAndAddingOne) {
    MMSQLite3DB db("Cache", "Vendor");
    // executeScript runs several semicolon-separated statements in one call, here a table and an
    // index on it.
    ASSERT_TRUE(db.executeScript("CREATE TABLE events (dbID INTEGER PRIMARY KEY, eventType TEXT); CREATE INDEX i ON events(dbID);"));
    // Column names come back in the order the table declares them.
    EXPECT_EQ(db.columnsFromTable("events"), (std::vector<std::string>{"dbID", "eventType"}));
    EXPECT_FALSE(db.columnNamedExistsInTable("eventID", "events"));

    // The first argument is a complete column definition (name and type), and the log line quotes
    // it as given.
    EXPECT_TRUE(db.addColumnToTable("eventID INTEGER", "events"));
    EXPECT_TRUE(log.contains("added a column (eventID INTEGER) to the events table."));
    EXPECT_TRUE(db.columnNamedExistsInTable("eventID", "events"));

    // Adding the same column a second time fails, and SQLite's own error text is logged with it.
    EXPECT_FALSE(db.addColumnToTable("eventID INTEGER", "events"));
    EXPECT_TRUE(log.contains("error adding column (eventID INTEGER): 'duplicate column name: eventID'"));

    // A missing table gives nullopt, and columnNamedExistsInTable then answers false; the failed
    // select is logged with SQLite's message.
    EXPECT_EQ(db.columnsFromTable("missing"), std::nullopt);
    EXPECT_FALSE(db.columnNamedExistsInTable("dbID", "missing"));
    EXPECT_TRUE(log.contains("columnsFromTable select failed: 'no such table: missing'"));
}

TEST_F(MMSQLite3DBTest, ValuesAreBoundNeverSpliced) {
    MMSQLite3DB db("Cache", "Vendor");
    ASSERT_TRUE(db.executeScript("CREATE TABLE ads (adID TEXT, size REAL, body BLOB, note TEXT);"));
    // The value contains quote, semicolon and comment characters. Because it is bound, it is
    // stored as plain text and the table survives.
    const std::string hostile = "x'); DROP TABLE ads; --";
    ASSERT_TRUE(db.execute("INSERT INTO ads VALUES (?, ?, ?, ?);",
                           {hostile, 2.5, platform::dataFromString(std::string("\0\1", 2)), std::optional<std::string>()}));
    SQLiteStatement select = db.prepare("SELECT adID, size, body, note FROM ads WHERE adID = ?;", {hostile});
    ASSERT_EQ(select.step(), SQLiteStatement::Step::Row);
    EXPECT_EQ(select.textColumn(0), hostile);
    EXPECT_EQ(select.doubleColumn(1), 2.5);
    EXPECT_EQ(select.dataColumn(2), platform::dataFromString(std::string("\0\1", 2)));
    // A NULL column reads back as nullopt, not as an empty string.
    EXPECT_EQ(select.textColumn(3), std::nullopt);
    EXPECT_EQ(select.step(), SQLiteStatement::Step::Done);

    // A table name is an identifier, quoted whatever it holds.
    const std::string oddTable = "my \"ads\"";
    // The quoted identifier lets a name containing a space and double quotes be used as a table
    // name; the table is then found under its raw name.
    ASSERT_TRUE(db.execute("CREATE TABLE " + MMSQLite3DB::quotedIdentifier(oddTable) + " (a TEXT);"));
    EXPECT_EQ(db.columnsFromTable(oddTable), std::vector<std::string>{"a"});

    // Too few or too many values is a failure, not a statement with NULLs.
    EXPECT_FALSE(db.execute("INSERT INTO ads VALUES (?, ?, ?, ?);", {"only one"}));
    // The row count stays at 1, so the statement with a mismatched number of values inserted
    // nothing.
    EXPECT_EQ(rowsOf(db, "SELECT count(*) FROM ads;"), std::vector<std::string>{"1"});
}

TEST_F(MMSQLite3DBTest, ATransactionRollsBackUnlessCommitted) {
    MMSQLite3DB db("Cache", "Vendor");
    ASSERT_TRUE(db.executeScript("CREATE TABLE t (v TEXT NOT NULL);"));
    // Each insert runs inside a transaction object. Returning before commit() leaves the
    // transaction uncommitted when the object goes out of scope at the lambda's end.
    auto writeTwo = [&](const medialets::SQLiteValue& second) {
        auto transaction = db.beginTransaction();
        if (!transaction.began()) return false;
        if (!db.execute("INSERT INTO t VALUES (?);", {"first"})) return false;
        if (!db.execute("INSERT INTO t VALUES (?);", {second})) return false;
        return transaction.commit();
    };
    EXPECT_FALSE(writeTwo(nullptr));  // NOT NULL fails the second insert
    // The first insert succeeded inside the transaction, yet the table is empty, so the
    // uncommitted transaction was rolled back.
    EXPECT_TRUE(rowsOf(db, "SELECT v FROM t;").empty());
    EXPECT_TRUE(writeTwo("second"));
    EXPECT_EQ(rowsOf(db, "SELECT v FROM t;"), (std::vector<std::string>{"first", "second"}));
    // A nonzero value from sqlite3_get_autocommit means no transaction is still open on this
    // connection after either path.
    EXPECT_TRUE(sqlite3_get_autocommit(db.database()));
}

TEST_F(MMSQLite3DBTest, TwoObjectsHaveTwoConnectionsToOneFile) {
    MMSQLite3DB writer("Cache", "Vendor");
    MMSQLite3DB reader("Cache", "Vendor");
    ASSERT_TRUE(writer.dbOK() && reader.dbOK());
    // Two objects for the same name and subfolder hold separate sqlite3 handles, not a shared one.
    EXPECT_NE(writer.database(), reader.database());
    ASSERT_TRUE(writer.executeScript("CREATE TABLE t (v TEXT);"));
    ASSERT_TRUE(writer.execute("INSERT INTO t VALUES (?);", {"shared"}));
    // The writer's insert runs outside any transaction, so it is committed at once and the
    // reader's separate connection sees it.
    EXPECT_EQ(rowsOf(reader, "SELECT v FROM t;"), std::vector<std::string>{"shared"});
}

TEST_F(MMSQLite3DBTest, StringsFromColumns) {
    // A null C string gives nullopt, and a UTF-8 string with a non-ASCII letter comes back
    // unchanged.
    EXPECT_EQ(MMSQLite3DB::stringWithUTF8String(nullptr), std::nullopt);
    EXPECT_EQ(MMSQLite3DB::stringWithUTF8String("héllo"), "héllo");
}
