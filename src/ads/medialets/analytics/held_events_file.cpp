#include "src/ads/medialets/analytics/held_events_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/foundation/file_system.h"
#include "src/ads/medialets/analytics/medialets_logging.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace medialets {

namespace {

constexpr const char* kHeldSuffix = ".held";
constexpr const char* kLockSuffix = ".lock";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// SQLite's integrity report names the database on a line of its own: one line, for the log.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

bool isRegularOrAbsent(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

void removeFileAndJournal(const std::string& path) {
    for (const char* suffix : {"", "-journal"})
        if (platform::fileExists(path + suffix)) platform::removeItem(path + suffix);
}

HeldEventsFile::Connection::Connection(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        failure_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

bool HeldEventsFile::Connection::fileWasMoved() const {
    int moved = 0;
    return !db_ || sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0;
}

HeldEventsFile::HeldEventsFile(std::string path, std::string columns)
    : path_(std::move(path)), columns_(std::move(columns)) {}

std::string HeldEventsFile::tableScript(const std::string& schema) const {
    return "CREATE TABLE IF NOT EXISTS " + schema + "heldEvents (" + columns_ + ");";
}

std::vector<std::string> HeldEventsFile::waitingIn(const std::string& folder) {
    std::vector<std::string> paths;
    // Only a folder of its own: a link would take files from elsewhere for the queue's.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return paths;
    const std::string lockedFile = std::string(kHeldSuffix) + kLockSuffix;
    for (std::string& entry : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
        if (endsWith(entry, lockedFile)) entry.resize(entry.size() - std::strlen(kLockSuffix));
        if (endsWith(entry, kHeldSuffix)) paths.push_back(folder + "/" + entry);
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

FileLock HeldEventsFile::takersTurn(std::chrono::milliseconds longestWait) const {
    FileLock turn(lockPath(), FileLock::Mode::Exclusive);
    if (!turn.held() && turn.heldElsewhere() && longestWait.count() > 0) {
        // Said before the wait: a writer that appends without pause yields at its next append
        // instead of winning the lock back each time.
        const int wish = ::open(wishPath().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (wish >= 0) ::close(wish);
        turn = FileLock(lockPath(), FileLock::Mode::Exclusive, longestWait);
    }
    if (turn.held() && !turn.isAt(lockPath())) turn.release();
    return turn;
}

bool HeldEventsFile::takerWaits() const {
    struct stat info {};
    return ::lstat(wishPath().c_str(), &info) == 0;
}

HeldEventsFile::Look HeldEventsFile::look() const {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0)
        return {errno == ENOENT ? Contents::Absent : Contents::Unreadable, std::strerror(errno)};
    if (!S_ISREG(info.st_mode)) return {Contents::Refused, "it is not a regular file"};
    // A second name elsewhere: the rows taken would be deleted from a file that is not ours.
    if (info.st_nlink > 1) return {Contents::Refused, "it has another name elsewhere (a hard link)"};
    Connection held(path_, SQLITE_OPEN_READWRITE);
    if (!held.db()) return {Contents::Unreadable, held.error()};
    auto failed = [&](int result) -> Look {
        return {isDamageResult(result) ? Contents::Damaged : Contents::Unreadable, held.error()};
    };
    {
        SQLiteStatement tables(held.db(), "SELECT count(*) FROM sqlite_master;");
        if (tables.step() != SQLiteStatement::Step::Row) return failed(sqlite3_errcode(held.db()));
        // Nothing ever committed: a writer that ended (or was killed) before its first append went in.
        if (tables.int64Column(0) == 0) return {Contents::Empty, {}};
    }
    sqlite3_stmt* first = nullptr;
    int result = sqlite3_prepare_v2(held.db(), ("SELECT " + columns_ + " FROM heldEvents LIMIT 1;").c_str(), -1,
                                    &first, nullptr);
    if (result == SQLITE_OK) result = sqlite3_step(first);
    sqlite3_finalize(first);
    if (result == SQLITE_ROW) return {Contents::Events, {}};
    if (result == SQLITE_DONE) return {Contents::Empty, {}};
    // No table of the events' columns: another program's file, which is neither read nor changed.
    if (result == SQLITE_ERROR) return {Contents::Refused, "it holds no table of held events"};
    return failed(result);
}

bool HeldEventsFile::makeWhole(const std::string& aside) const {
    if (!platform::fileExists(path_)) return true;
    if (!isRegularOrAbsent(path_)) return false;
    std::string reason;
    {
        Connection held(path_, SQLITE_OPEN_READWRITE);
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
        reason = oneLine(result == SQLITE_OK ? verdict : held.error());
    }
    const std::string fresh = path_ + ".new";
    removeFileAndJournal(fresh);
    SalvageOutcome outcome;
    {
        Connection made(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!made.db() || !made.exec(tableScript(""))) return false;
        outcome = copyRows(made.db(), path_);
    }
    if (!outcome.complete()) {
        MedialetsLogging::log("'%@' is damaged ('%@') and its events could not be copied out yet ('%@'); it is tried "
                              "again at the queue's next reading.",
                              path_, reason, oneLine(outcome.failure));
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
    if (!turn.held() || !isRegularOrAbsent(path_)) return;
    if (platform::fileExists(path_)) {
        bool empty = false;
        {
            Connection held(path_, SQLITE_OPEN_READONLY);
            SQLiteStatement count(held.db(), "SELECT count(*) FROM heldEvents;");
            empty = count.step() == SQLiteStatement::Step::Row && count.int64Column(0) == 0;
        }
        if (!empty) return;
    }
    remove(turn);
}

void HeldEventsFile::remove(const FileLock& turn) const {
    if (!turn.held() || !isRegularOrAbsent(path_)) return;
    removeFileAndJournal(path_);
    if (isRegularOrAbsent(wishPath())) ::unlink(wishPath().c_str());
    // Last, so that the file never waits without its lock; a writer that opened the lock
    // before it went finds it gone (FileLock::isAt) and makes it again.
    if (isRegularOrAbsent(lockPath())) ::unlink(lockPath().c_str());
}

}  // namespace medialets
