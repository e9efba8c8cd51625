#include "src/ads/medialets/analytics/held_events_file.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/foundation/file_system.h"
#include "src/ads/medialets/analytics/medialets_logging.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"

namespace medialets {

// A connection to one file, closed when it goes.
class HeldEventsFile::HeldConnection {
public:
    HeldConnection(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
            failure_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~HeldConnection() { sqlite3_close(db_); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    sqlite3* db() const { return db_; }
    const std::string& failure() const { return failure_; }
    bool exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    std::string error() const { return db_ ? sqlite3_errmsg(db_) : failure_; }
    // Whether the path no longer names the file this connection has open.
    bool fileWasMoved() const {
        int moved = 0;
        return !db_ || sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0;
    }

private:
    sqlite3* db_ = nullptr;
    std::string failure_;
};

namespace {

bool isRegularOrAbsent(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

void removeFileAndJournal(const std::string& path) {
    for (const char* suffix : {"", "-journal"})
        if (platform::fileExists(path + suffix)) platform::removeItem(path + suffix);
}

}  // namespace

HeldEventsFile::HeldEventsFile(std::string path, std::string columns)
    : path_(std::move(path)), columns_(std::move(columns)) {}

HeldEventsFile::~HeldEventsFile() = default;

std::string HeldEventsFile::tableScript(const std::string& schema) const {
    return "CREATE TABLE IF NOT EXISTS " + schema + "heldEvents (" + columns_ + ");";
}

bool HeldEventsFile::append(const std::vector<std::vector<SQLiteValue>>& rows, Wait wait, std::string* failure) {
    dropped_ = 0;
    if (rows.empty()) return true;
    if (!isRegularOrAbsent(path_)) {
        *failure = "'" + path_ + "' is not a regular file";
        return false;
    }
    for (int attempt = 0;; ++attempt) {
        int result = SQLITE_OK;
        {
            FileLock writers(lockPath(), FileLock::Mode::Shared, wait == Wait::Yes ? FileLock::Wait::Yes : FileLock::Wait::No);
            if (!writers.held()) {
                *failure = writers.heldElsewhere() ? "the queue's owner is taking its events"
                                                   : "its lock cannot be made: " + writers.failure();
                return false;
            }
            // Kept open from one append to the next; the taker may have removed or replaced the
            // file meanwhile (never while a writer holds the lock), so the path is opened again then.
            if (writer_ && writer_->fileWasMoved()) writer_.reset();
            if (!writer_) writer_ = std::make_unique<HeldConnection>(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            HeldConnection& held = *writer_;
            if (!held.db()) {
                *failure = held.failure();
                writer_.reset();
                return false;
            }
            // At the end of a run this is the last chance: another writer's transaction is waited for.
            sqlite3_busy_timeout(held.db(), wait == Wait::Yes ? 5000 : 0);
            std::string marks;
            for (std::size_t i = 0; i < rows.front().size(); ++i) marks += i ? ", ?" : "?";
            bool ok = held.exec("BEGIN IMMEDIATE;") && held.exec(tableScript(""));
            {
                SQLiteStatement insert(held.db(), "INSERT INTO heldEvents (" + columns_ + ") VALUES (" + marks + ");");
                ok = ok && insert.isValid();
                for (const auto& row : rows) {
                    if (!ok) break;
                    ok = insert.reset() && insert.bindAll(row) && insert.step() == SQLiteStatement::Step::Done;
                }
            }
            if (ok) {
                SQLiteStatement trim(held.db(), "DELETE FROM heldEvents WHERE rowid <= (SELECT max(rowid) FROM "
                                                "heldEvents) - ?;");
                ok = trim.bind(1, (long long)kMostEvents) && trim.step() == SQLiteStatement::Step::Done;
                if (ok) dropped_ = std::size_t(sqlite3_changes(held.db()));
            }
            ok = ok && held.exec("COMMIT;");
            if (ok) return true;
            result = sqlite3_extended_errcode(held.db());
            *failure = held.error();
            dropped_ = 0;
            held.exec("ROLLBACK;");
            writer_.reset();
        }
        // A damaged file would refuse every later event too: it is made whole, in the taker's
        // turn, and the rows written once more.
        if (attempt > 0 || !isDamageResult(result)) return false;
        FileLock turn = takersTurn();
        if (!turn.held() || !makeWhole()) return false;
    }
}

FileLock HeldEventsFile::takersTurn() const { return FileLock(lockPath(), FileLock::Mode::Exclusive); }

bool HeldEventsFile::makeWhole() {
    if (!platform::fileExists(path_)) return true;
    if (!isRegularOrAbsent(path_)) return false;
    std::string reason;
    {
        HeldConnection held(path_, SQLITE_OPEN_READWRITE);
        if (!held.db()) return false;
        std::string verdict;
        const int result = sqlite3_exec(
            held.db(), "PRAGMA quick_check;",
            [](void* out, int, char** values, char**) {
                auto& text = *static_cast<std::string*>(out);
                if (text.empty()) text = values[0] ? values[0] : "";
                return 0;
            },
            &verdict, nullptr);
        if (result == SQLITE_OK && verdict == "ok") return true;
        if (result != SQLITE_OK && !isDamageResult(result)) return false;  // locked, say: taken later
        reason = result == SQLITE_OK ? verdict : held.error();
    }
    const std::string fresh = path_ + ".new", aside = path_ + ".damaged";
    removeFileAndJournal(fresh);
    SalvageOutcome outcome;
    {
        HeldConnection made(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!made.db() || !made.exec(tableScript(""))) return false;
        outcome = copyRows(made.db(), path_);
    }
    if (!outcome.complete()) {
        MedialetsLogging::log("'%@' is damaged ('%@') and its events could not be copied out yet ('%@'); it is tried "
                              "again at the queue's next opening.",
                              path_, reason, outcome.failure);
        removeFileAndJournal(fresh);
        return false;
    }
    removeFileAndJournal(aside);
    // Kept for inspection; the path then goes straight from the damaged file to the new one.
    if (::link(path_.c_str(), aside.c_str()) != 0 && errno != EEXIST)
        MedialetsLogging::logInternal("'%@' could not be kept as '%@': %@", path_, aside, std::string(std::strerror(errno)));
    if (::rename(fresh.c_str(), path_.c_str()) != 0) {
        removeFileAndJournal(fresh);
        return false;
    }
    MedialetsLogging::log("'%@' is damaged ('%@'); it was moved to '%@' and the %d held events that still read are "
                          "taken.",
                          path_, reason, aside, outcome.kept);
    return true;
}

void HeldEventsFile::removeIfEmpty(const FileLock& turn) const {
    if (!turn.held() || !isRegularOrAbsent(path_) || !platform::fileExists(path_)) return;
    bool empty = false;
    {
        HeldConnection held(path_, SQLITE_OPEN_READONLY);
        SQLiteStatement count(held.db(), "SELECT count(*) FROM heldEvents;");
        empty = count.step() == SQLiteStatement::Step::Row && count.int64Column(0) == 0;
    }
    if (empty) removeFileAndJournal(path_);
}

}  // namespace medialets
