#include "src/ads/medialets/analytics/held_events_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/foundation/random.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"

namespace medialets {

HeldEventsWriter::HeldEventsWriter(std::string folder, std::string columns)
    : folder_(std::move(folder)), columns_(std::move(columns)) {}

HeldEventsWriter::~HeldEventsWriter() = default;

bool HeldEventsWriter::append(const std::vector<std::vector<SQLiteValue>>& rows, std::string* failure) {
    dropped_ = 0;
    if (rows.empty()) return true;
    // A second try goes to a fresh file: the first was damaged, or removed by the owner.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FileLock own;
        if (!lockOwnFile(own, failure)) return false;
        // The owner may have taken and removed the file since the last append: made again then.
        if (connection_ && connection_->fileWasMoved()) connection_.reset();
        if (!connection_) {
            if (!isRegularOrAbsent(path_)) {
                *failure = "'" + path_ + "' is not a regular file";
                return false;
            }
            connection_ = std::make_unique<HeldEventsFile::Connection>(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        }
        int result = SQLITE_OK;
        if (connection_->db() && write(rows, failure, &result)) return true;
        if (!connection_->db()) *failure = connection_->error();
        connection_.reset();
        // A damaged file is the owner's to make whole when it takes it; this writer goes on in
        // a fresh one. Anything else (no room, say) a fresh file would meet too.
        if (!isDamageResult(result)) return false;
        path_.clear();
    }
    return false;
}

bool HeldEventsWriter::folderIsThere(std::string* failure) const {
    struct stat info {};
    if (::lstat(folder_.c_str(), &info) != 0 && ::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
        *failure = "'" + folder_ + "' cannot be made: " + std::strerror(errno);
        return false;
    }
    if (::lstat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *failure = "'" + folder_ + "' is not a folder";
        return false;
    }
    return true;
}

bool HeldEventsWriter::lockOwnFile(FileLock& own, std::string* failure) {
    if (!folderIsThere(failure)) return false;
    // Few turns: the owner takes a file at most once while this writer waits for nothing.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (path_.empty() && !makeFreshName(failure)) return false;
        const std::string lock = path_ + ".lock";
        // Made again when the owner removed it with the file it took.
        own = FileLock(lock, FileLock::Mode::Exclusive);
        // The owner waits for this file: it is left to the owner, and the events go to a fresh one.
        if (own.held() && own.isAt(lock) && HeldEventsFile(path_, columns_).takerWaits()) {
            own.release();
            path_.clear();
            connection_.reset();
            continue;
        }
        if (own.held() && own.isAt(lock)) return true;
        if (!own.held() && !own.heldElsewhere()) {
            *failure = "its lock cannot be made: " + own.failure();
            return false;
        }
        // The owner is taking this file: it takes it whole, and the events go to a fresh one.
        if (!own.held()) {
            path_.clear();
            connection_.reset();
        }
    }
    *failure = "the queue's owner took each file made for them";
    return false;
}

bool HeldEventsWriter::makeFreshName(std::string* failure) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string path = folder_ + "/" + platform::uuidString() + ".held";
        const int fd = ::open((path + ".lock").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            path_ = path;
            return true;
        }
        if (errno != EEXIST) {
            *failure = "no file can be made in '" + folder_ + "': " + std::strerror(errno);
            return false;
        }
    }
    *failure = "no name of its own could be found in '" + folder_ + "'";
    return false;
}

bool HeldEventsWriter::write(const std::vector<std::vector<SQLiteValue>>& rows, std::string* failure, int* result) {
    HeldEventsFile::Connection& held = *connection_;
    // No one else writes here: what it meets is the file itself (no room, damage), never a lock to wait for.
    sqlite3_busy_timeout(held.db(), 0);
    // Each step's own message: a later statement's would say something else.
    auto noted = [&](bool ok) {
        if (!ok && *result == SQLITE_OK) {
            *failure = held.error();
            *result = sqlite3_extended_errcode(held.db());
        }
        return ok;
    };
    bool ok = noted(held.exec("BEGIN IMMEDIATE;")) && noted(held.exec(HeldEventsFile(path_, columns_).tableScript("")));
    if (ok) {
        SQLiteStatement insert(held.db(), "INSERT INTO heldEvents (" + columns_ + ") VALUES (" +
                                              sqlPlaceholders(rows.front().size()) + ");");
        ok = noted(insert.isValid());
        for (const auto& row : rows) {
            if (!ok) break;
            ok = noted(insert.reset() && insert.bindAll(row) && insert.step() == SQLiteStatement::Step::Done);
        }
    }
    if (ok) {
        SQLiteStatement trim(held.db(), "DELETE FROM heldEvents WHERE rowid <= (SELECT max(rowid) FROM heldEvents) - ?;");
        ok = noted(trim.bind(1, (long long)HeldEventsFile::kMostEvents) && trim.step() == SQLiteStatement::Step::Done);
        if (ok) dropped_ = std::size_t(sqlite3_changes(held.db()));
    }
    // The writer's point inside its append, for tests that stop a process there.
    if (ok) salvagePoint("held events appending");
    ok = ok && noted(held.exec("COMMIT;"));
    if (ok) return true;
    dropped_ = 0;
    held.exec("ROLLBACK;");
    return false;
}

}  // namespace medialets
