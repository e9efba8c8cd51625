#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/analytics/medialets_device_data.h"
#include "src/ads/medialets/analytics/medialets_logging.h"
#include "src/ads/medialets/analytics/sqlite_salvage.h"

namespace {

constexpr unsigned kPrivateFolderMode = 0700;
constexpr unsigned kPrivateFileMode = 0600;
// Another connection's write (a download storing an ad, the tracker's upload bookkeeping) is
// short; waiting this long for it beats failing at once, and is short enough on the main thread.
// An opening waits this long once for all its statements.
constexpr std::chrono::milliseconds kLockWait{200};
// How long the busy handler sleeps between looks at the lock.
constexpr std::chrono::milliseconds kLockPoll{5};
// The files SQLite keeps beside a database file.
constexpr const char* kCompanionSuffixes[] = {"", "-journal", "-wal", "-shm"};
// A damaged file whose rows are all in its replacement, kept for inspection (one copy).
constexpr const char* kSetAsideSuffix = ".damaged";
// A damaged file waits under one of these names, "<name>.sql.unsalvaged-1", "-2" and on, from
// before its first row is copied until all its readable rows are in. However many wait (a disk
// kept full through several damages), a new damage takes the next number, and every copy is
// read at the next opening.
constexpr const char* kUnsalvagedSuffix = ".unsalvaged-";
// The largest number a waiting copy's name takes (its parser reads no more digits).
constexpr long long kMostWaitingNumber = 999999999;
// Beside a waiting copy, "<copy>.fresh": where the fresh keys and naming values of its rows
// start (FreshFloors), fixed the first time it is read, past those of every copy read before
// it, so that no two copies give out the same and every later try gives each row the same.
constexpr const char* kFreshFloorsSuffix = ".fresh";
// The new file is made under this name and renamed into place once ready.
constexpr const char* kNewFileSuffix = ".new";
// The lock a OneOwner store's connection holds while it has the file open.
constexpr const char* kOwnerLockSuffix = ".lock";

bool parseInteger(const std::string& text, std::int64_t& value) {
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size();
}

std::string unsalvagedCopy(const std::string& path, long long number) {
    return path + kUnsalvagedSuffix + std::to_string(number);
}

// The number of a waiting copy's name `fileName` of the file named `file` (then the companion
// suffix it ends with, "" for the copy itself); 0 for another name.
long long unsalvagedNumber(const std::string& fileName, const std::string& file, std::string* suffix = nullptr) {
    const std::string prefix = file + kUnsalvagedSuffix;
    if (!fileName.starts_with(prefix)) return 0;
    std::size_t end = prefix.size();
    long long number = 0;
    while (end < fileName.size() && std::isdigit((unsigned char)fileName[end]) && number < 1000000000)
        number = number * 10 + (fileName[end++] - '0');
    if (end == prefix.size() || fileName[prefix.size()] == '0') return 0;
    if (suffix) *suffix = fileName.substr(end);
    return number;
}

enum class Entry { Absent, Regular, Other };

// What is at `path`, without following a link: SQLite waits forever to open a FIFO, say.
Entry entryAt(const std::string& path, struct stat* info = nullptr) {
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0) return Entry::Absent;
    if (info) *info = found;
    return S_ISREG(found.st_mode) ? Entry::Regular : Entry::Other;
}

// The numbers of the waiting copies of `path` (whatever their kind), in order. A folder that
// cannot be listed (one the process may pass through but not read) is asked for each number
// from 1 until one is absent; `unlisted` then says why it could not be listed.
std::vector<long long> unsalvagedNumbers(const std::string& path, std::string* unlisted = nullptr) {
    const std::string folder = path.substr(0, path.rfind('/')), file = path.substr(path.rfind('/') + 1);
    std::vector<long long> numbers;
    platform::Error error;
    const std::optional<std::vector<std::string>> entries = platform::contentsOfDirectory(folder, &error);
    if (!entries) {
        if (unlisted) *unlisted = error.localizedDescription();
        for (long long number = 1; entryAt(unsalvagedCopy(path, number)) != Entry::Absent; ++number)
            numbers.push_back(number);
        return numbers;
    }
    std::string suffix;
    for (const std::string& entry : *entries)
        if (const long long number = unsalvagedNumber(entry, file, &suffix); number > 0 && suffix.empty())
            numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::optional<medialets::FreshFloors> readFreshFloors(const std::string& copy) {
    const std::optional<std::string> text = platform::readFileString(copy + kFreshFloorsSuffix);
    if (!text) return std::nullopt;
    medialets::FreshFloors floors;
    std::size_t start = 0;
    while (start < text->size()) {
        const std::size_t end = std::min(text->find('\n', start), text->size());
        const std::vector<std::string> fields = platform::split(text->substr(start, end - start), "\t");
        start = end + 1;
        medialets::FreshValues floor;
        if (fields.size() != 4 || !parseInteger(fields[1], floor.keysAfter) || !parseInteger(fields[3], floor.namesAfter))
            continue;
        floor.namingColumn = fields[2];
        floors[fields[0]] = floor;
    }
    return floors;
}

// Kept once: a copy's floors never change.
void keepFreshFloors(const std::string& copy, const medialets::FreshFloors& floors) {
    if (platform::fileExists(copy + kFreshFloorsSuffix)) return;
    std::string text;
    for (const auto& [table, floor] : floors)
        text += platform::format("%@\t%lld\t%@\t%lld\n", table, (long long)floor.keysAfter, floor.namingColumn,
                                 (long long)floor.namesAfter);
    platform::Error error;
    if (!platform::writeFileAtomically(copy + kFreshFloorsSuffix, text, &error, kPrivateFileMode))
        MedialetsLogging::logInternal("'%@%@' could not be written: %@", copy, kFreshFloorsSuffix, error.description());
}

// Moves a database file and its companions; false (and `error` set) when one could not be moved.
bool moveWithCompanions(const std::string& from, const std::string& to, platform::Error* error) {
    for (const char* suffix : kCompanionSuffixes) {
        if (platform::fileExists(to + suffix)) platform::removeItem(to + suffix);
        if (platform::fileExists(from + suffix) && !platform::moveItem(from + suffix, to + suffix, error)) return false;
    }
    return true;
}

void removeWithCompanions(const std::string& path) {
    for (const char* suffix : kCompanionSuffixes)
        if (platform::fileExists(path + suffix)) platform::removeItem(path + suffix);
}

// The rows a copy gave, by table when more than one gave some, most first: "286 rows of
// 'v2TrackedEvents' and 271 of 'eventMaxTimestamps'" (a store's own rows apart from its
// bookkeeping); otherwise "N rows".
std::string rowsKept(const medialets::SalvageOutcome& outcome) {
    if (outcome.keptByTable.size() < 2) return platform::format("%d rows", outcome.kept);
    std::vector<std::pair<std::string, std::size_t>> tables(outcome.keptByTable.begin(), outcome.keptByTable.end());
    std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string counts = platform::format("%d rows of '%@'", tables[0].second, tables[0].first);
    for (std::size_t i = 1; i < tables.size(); ++i)
        counts += platform::format("%@%d of '%@'", i + 1 == tables.size() ? " and " : ", ", tables[i].second,
                                   tables[i].first);
    return counts;
}

// Beyond the count kept, how a copy's rows went: those given fresh keys or identifiers, and
// those that read but were left out, and why (" (...)", or nothing).
std::string howTheRowsWent(const medialets::SalvageOutcome& outcome) {
    std::string parts;
    auto add = [&parts](const std::string& part) { parts += (parts.empty() ? " (" : "; ") + part; };
    if (outcome.newKeys > 0)
        add(platform::format("%d of them under a new key, theirs being another row's", outcome.newKeys));
    if (outcome.newNames > 0)
        add(platform::format("%d of them with a new identifier, theirs being another row's", outcome.newNames));
    if (outcome.inAlready > 0) add(platform::format("%d more that read were in already", outcome.inAlready));
    if (outcome.refused > 0)
        add(platform::format("%d more that read were refused: '%@'", outcome.refused, outcome.refusal));
    if (outcome.ofNoTable > 0)
        add(platform::format("%d more that the file held fit none of its tables and were not kept", outcome.ofNoTable));
    return parts.empty() ? parts : parts + ")";
}

bool sameFile(const std::string& one, const std::string& other) {
    struct stat a {}, b {};
    return entryAt(one, &a) == Entry::Regular && entryAt(other, &b) == Entry::Regular && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

// The lock on a database's folder under which one connection at a time (of any process)
// replaces a damaged file or copies waiting rows. Released when the object goes (or the
// process ends).
class MMSQLite3DB::SalvageLock {
public:
    // Tries until `deadline` (at once when it has passed).
    SalvageLock(const std::string& folder, std::chrono::steady_clock::time_point deadline) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) failure_ = std::strerror(errno);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                if (errno != EWOULDBLOCK) failure_ = std::strerror(errno);
                ::close(fd_);
                fd_ = -1;
                return;
            }
            sqlite3_sleep(int(kLockPoll.count()));
        }
    }
    ~SalvageLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    SalvageLock(const SalvageLock&) = delete;
    SalvageLock& operator=(const SalvageLock&) = delete;
    bool held() const { return fd_ >= 0; }
    // When not held: why, unless another connection has it.
    const std::string& failure() const { return failure_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::string failure_;
};


MMSQLite3DB::MMSQLite3DB(const std::string& name, const std::string& subdir, Sharing sharing) : sharing_(sharing) {
    if (!subdir.empty()) openDBNamedInDocumentsSubdir(name, subdir);
}

MMSQLite3DB::~MMSQLite3DB() {
    // The file is let go before its lock, so the next owner finds no connection on it.
    close();
    owner_.release();
}

bool MMSQLite3DB::takeOwnership() {
    if (sharing_ == Sharing::Shared || owner_.held()) return true;
    owner_ = medialets::FileLock(path_ + kOwnerLockSuffix, medialets::FileLock::Mode::Exclusive);
    if (!owner_.held() && !owner_.heldElsewhere())
        reportOnce(ownerLockFailureReported_,
                   platform::format("database '%@' cannot be opened: its lock '%@%@' cannot be made (%@); it is tried "
                                    "again at its next use.",
                                    path_, path_, kOwnerLockSuffix, owner_.failure()));
    return owner_.held();
}

std::string MMSQLite3DB::databasePath(const std::string& name, const std::string& subdir) {
    std::string folder = platform::format("%@/%@", MedialetsDeviceData::libraryDirectory(), subdir);
    return platform::format("%@/%@.sql", folder, name);
}

bool MMSQLite3DB::openDBNamedInDocumentsSubdir(const std::string& name, const std::string& subdir) {
    close();
    folder_ = platform::format("%@/%@", MedialetsDeviceData::libraryDirectory(), subdir);
    // Kept even when this opening fails, for the next try (recoverConnection()).
    path_ = databasePath(name, subdir);
    opening_ = true;
    openingWaitSpent_ = false;
    waitingCopiesRead_ = false;
    strangeCopyReported_ = false;
    openingDeadline_ = std::chrono::steady_clock::now() + kLockWait;
    if (!checkDBPath(folder_)) return false;
    if (!takeOwnership()) return false;
    int firstResult = SQLITE_OK;
    if (!openFile(path_, &firstResult)) return false;
    // The file is replaced at the first statement of the subclass (whose createTables() the
    // new file needs), or at the end of the opening.
    if (medialets::isDamageResult(firstResult)) damage_ = {true, errorMessage()};
    return true;
}

void MMSQLite3DB::finishOpening() {
    opening_ = false;
    if (damage_.found)
        recoverConnection();
    else if (database_ && !waitingCopiesRead_ && copyWaitingRows())
        databaseWasRecreated();
}

bool MMSQLite3DB::hasWaitingCopies() const { return !waitingCopies().empty(); }

std::vector<std::string> MMSQLite3DB::waitingCopies() const {
    std::vector<std::string> copies;
    for (const long long number : unsalvagedNumbers(path_))
        if (entryAt(unsalvagedCopy(path_, number)) == Entry::Regular) copies.push_back(unsalvagedCopy(path_, number));
    return copies;
}

std::vector<long long> MMSQLite3DB::waitingNumbers() {
    std::string unlisted;
    std::vector<long long> numbers = unsalvagedNumbers(path_, &unlisted);
    if (!unlisted.empty())
        reportOnce(unlistedFolderReported_,
                   platform::format("database '%@': its folder cannot be listed (%@); its damaged copies waiting to be "
                                    "copied are looked for by number.",
                                    path_, unlisted));
    return numbers;
}

void MMSQLite3DB::reportOnce(bool& reported, const std::string& line) {
    if (!reported) MedialetsLogging::log("%@", line);
    reported = true;
}

bool MMSQLite3DB::salvageTurn(std::optional<SalvageLock>& lock, std::chrono::steady_clock::time_point deadline) {
    // The owner of a OneOwner store is the only connection on its files.
    if (sharing_ == Sharing::OneOwner) return true;
    lock.emplace(folder_, deadline);
    if (!lock->held() && !lock->failure().empty())
        reportOnce(salvageLockFailureReported_,
                   platform::format("database '%@' cannot be salvaged: its folder cannot be locked (%@); it is tried "
                                    "again at its next use.",
                                    path_, lock->failure()));
    return lock->held();
}

bool MMSQLite3DB::replaceDamagedFile() {
    const std::string reason = damage_.reason;
    std::optional<SalvageLock> lock;
    // Another connection is replacing the file or copying rows: tried again at the next statement.
    if (!salvageTurn(lock, std::chrono::steady_clock::now() + kLockWait)) return false;
    // Another connection replaced it already.
    if (fileWasMoved()) {
        lock.reset();
        return openAgain();
    }
    close();
    damage_ = {};
    auto stayInPlace = [&](const std::string& why) {
        reportOnce(replacementFailureReported_,
                   platform::format("database '%@' is damaged ('%@') and could not be replaced (%@); it stays in "
                                    "place and is tried again at its next use.",
                                    path_, reason, why));
        int firstResult = SQLITE_OK;
        openFile(path_, &firstResult);
        damage_ = {true, reason};
        return false;
    };
    // A copy left by a replacement killed before its new file took the path is this file.
    std::string waiting;
    const std::vector<long long> numbers = waitingNumbers();
    for (const long long number : numbers)
        if (waiting.empty() && sameFile(path_, unsalvagedCopy(path_, number))) waiting = unsalvagedCopy(path_, number);
    long long number = numbers.empty() ? 1 : numbers.back() + 1;
    if (waiting.empty()) waiting = unsalvagedCopy(path_, number);

    const std::string fresh = path_ + kNewFileSuffix;
    std::vector<std::string> copies = waitingCopies();
    if (std::find(copies.begin(), copies.end(), waiting) == copies.end()) copies.push_back(path_);
    std::string why;
    // Each copy is read once for its keys, here, and once more for its rows.
    std::map<std::string, medialets::SalvageScan> scans;
    std::map<std::string, medialets::FreshFloors> floors;
    if (!buildNewFile(fresh, copies, sameFile(path_, waiting) ? waiting : std::string(), &why, &scans, &floors)) {
        removeWithCompanions(fresh);
        return stayInPlace(why);
    }
    // Named as waiting before the first row leaves it; the path then goes straight from the
    // damaged file to the new one.
    // A folder that takes no second name gets a move instead: the path is then free for a
    // moment, which only a connection opening just then can meet. Neither ever replaces a
    // file: a name found taken (by a copy the listing missed) gives way to the next number.
    // Companions left under a free waiting name belong to no file of ours: read beside the
    // copy they would be taken for its journal.
    while (!sameFile(path_, waiting)) {
        if (entryAt(waiting) == Entry::Absent)
            for (const char* suffix : {"-journal", "-wal", "-shm"}) removeWithCompanions(waiting + suffix);
        if (::link(path_.c_str(), waiting.c_str()) == 0) break;
        const int linkFailure = errno;
        platform::Error error;
        if (linkFailure != EEXIST && platform::moveItem(path_, waiting, &error)) break;
        if ((linkFailure == EEXIST || error.code == EEXIST) && number < kMostWaitingNumber) {
            waiting = unsalvagedCopy(path_, ++number);
            continue;
        }
        why = platform::format("'%@' could not be made: %@", waiting,
                               linkFailure == EEXIST ? std::string(std::strerror(linkFailure))
                                                     : error.localizedDescription());
        removeWithCompanions(fresh);
        return stayInPlace(why);
    }
    // The floors of copies read before this one's first try are fixed now, this one's included.
    for (const auto& [copy, fixed] : floors) keepFreshFloors(copy == path_ ? waiting : copy, fixed);
    medialets::salvagePoint("set aside");
    platform::Error error;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (platform::fileExists(path_ + suffix)) platform::moveItem(path_ + suffix, waiting + suffix, &error);
    if (::rename(fresh.c_str(), path_.c_str()) != 0) {
        why = platform::format("the new file could not take its place: %@", std::string(std::strerror(errno)));
        removeWithCompanions(fresh);
        return stayInPlace(why);
    }
    replacementFailureReported_ = false;
    medialets::salvagePoint("new file in place");
    int firstResult = SQLITE_OK;
    if (!openFile(path_, &firstResult)) return false;
    if (auto scanned = scans.extract(path_)) {
        scanned.key() = waiting;
        scans.insert(std::move(scanned));
    }
    copyWaitingRows(waiting, reason, &scans);
    databaseWasRecreated();
    return true;
}

bool MMSQLite3DB::buildNewFile(const std::string& fresh, const std::vector<std::string>& copies,
                               const std::string& pathWaitsAs, std::string* why,
                               std::map<std::string, medialets::SalvageScan>* scans,
                               std::map<std::string, medialets::FreshFloors>* floors) {
    removeWithCompanions(fresh);
    int firstResult = SQLITE_OK;
    const bool wasReported = openFailureReported_;
    openFailureReported_ = true;  // the replacement's own line says it
    const bool opened = openFile(fresh, &firstResult);
    openFailureReported_ = wasReported;
    if (!opened || firstResult != SQLITE_OK) {
        *why = "the new file could not be made";
        close();
        return false;
    }
    bool built = createTables();
    medialets::FreshFloors past;
    for (const std::string& copy : copies) {
        if (!built) break;
        const std::string named = copy == path_ ? pathWaitsAs : copy;
        const medialets::FreshFloors floor = (named.empty() ? std::nullopt : readFreshFloors(named)).value_or(past);
        const medialets::SalvageScan scan = medialets::scanCopy(database_, copy, namingColumns(), floor);
        // Keys of rows not read now could be taken by newer rows.
        if (!scan.interruption.empty()) {
            *why = platform::format("'%@' could not be read whole now: '%@'", copy, scan.interruption);
            close();
            return false;
        }
        built = reserveKeys(scan);
        if (built && scan.opened) scans->insert_or_assign(copy, scan);
        medialets::raiseFloors(past, scan);
        floors->insert_or_assign(copy, floor);
    }
    if (!built) *why = platform::format("the new file could not be written: '%@'", errorMessage());
    close();
    return built;
}

bool MMSQLite3DB::reserveKeys(const medialets::SalvageScan& scan) {
    if (!scan.opened) return true;
    medialets::SQLiteTransaction transaction(database_);
    return transaction.began() && medialets::reserveAutoincrementKeys(database_, scan) && reserveKeysOfCopy(scan) &&
           transaction.commit();
}

bool MMSQLite3DB::copyWaitingRows(const std::string& justSetAside, const std::string& reason,
                                  const std::map<std::string, medialets::SalvageScan>* scanned) {
    waitingCopiesRead_ = true;
    const std::vector<long long> numbers = waitingNumbers();
    if (numbers.empty()) return false;
    // Held by the replacement that calls this; otherwise another connection is copying them.
    std::optional<SalvageLock> lock;
    if (justSetAside.empty() && !salvageTurn(lock, std::chrono::steady_clock::now())) return false;
    bool copiedAny = false;
    medialets::FreshFloors past;  // over the copies read before
    for (const long long number : numbers) {
        const std::string copy = unsalvagedCopy(path_, number);
        const Entry entry = entryAt(copy);
        if (entry == Entry::Absent) continue;
        if (entry == Entry::Other) {
            reportOnce(strangeCopyReported_,
                       platform::format("database '%@': '%@' is not a regular file; it is not read.", path_, copy));
            continue;
        }
        // Keys a copy made by an earlier version holds are reserved here too (those of a copy
        // the replacement read are reserved already).
        const auto read = scanned ? scanned->find(copy) : std::map<std::string, medialets::SalvageScan>::const_iterator();
        const bool reserved = scanned && read != scanned->end();
        medialets::SalvageScan scan;
        if (reserved) {
            scan = read->second;
        } else {
            const medialets::FreshFloors floor = readFreshFloors(copy).value_or(past);
            keepFreshFloors(copy, floor);
            scan = medialets::scanCopy(database_, copy, namingColumns(), floor);
        }
        medialets::raiseFloors(past, scan);
        medialets::SalvageOutcome outcome;
        if (!scan.opened) {
            outcome.failure = scan.failure;
        } else if (!scan.interruption.empty()) {
            outcome.opened = true;
            outcome.failure = outcome.interruption = scan.interruption;
        } else if (!reserved && !reserveKeys(scan)) {
            outcome.opened = true;
            outcome.notKept = 1;
            outcome.failure = errorMessage();
        } else {
            outcome = medialets::copyRows(database_, copy, &scan);
        }
        copiedAny = copiedAny || outcome.kept > 0;
        const std::string aside = path_ + kSetAsideSuffix;
        platform::Error error;
        const bool done = outcome.complete() && moveWithCompanions(copy, aside, &error);
        if (done) platform::removeItem(copy + kFreshFloorsSuffix);
        if (outcome.complete() && !done)
            MedialetsLogging::logInternal("'%@' could not be moved to '%@': %@", copy, aside, error.description());
        const std::string where = done ? aside : copy;
        if (copy == justSetAside) {
            std::string line = platform::format("database '%@' is damaged ('%@'); it was moved to '%@' and a new one "
                                                "started with the %@ that still read%@",
                                                path_, reason, where, rowsKept(outcome), howTheRowsWent(outcome));
            if (!outcome.opened || !outcome.interruption.empty())
                line += platform::format("; the copy could not be read whole ('%@') and waits to be copied at the next "
                                         "opening",
                                         outcome.failure);
            else if (!done)
                line += platform::format(" and could be written; %d more rows could not be written ('%@') and wait in "
                                         "'%@' to be copied at the next opening",
                                         outcome.notKept, outcome.failure, where);
            MedialetsLogging::log("%@.", line);
        } else if (!outcome.opened || !outcome.interruption.empty()) {
            MedialetsLogging::log("database '%@' took %@ more from '%@'%@ but could not read it whole ('%@'); it "
                                  "waits to be copied at the next opening.",
                                  path_, rowsKept(outcome), copy, howTheRowsWent(outcome), outcome.failure);
        } else if (!done) {
            MedialetsLogging::log("database '%@' took %@ more from '%@'%@; %d more rows still could not be written "
                                  "('%@').",
                                  path_, rowsKept(outcome), copy, howTheRowsWent(outcome), outcome.notKept, outcome.failure);
        } else if (outcome.kept > 0) {
            MedialetsLogging::log("database '%@' took the %@ of '%@' that could not be written before%@; the "
                                  "copy was moved to '%@'.",
                                  path_, rowsKept(outcome), copy, howTheRowsWent(outcome), aside);
        } else {
            MedialetsLogging::log("database '%@' found no rows left to take in '%@' (%@); the copy was moved to '%@'.",
                                  path_, copy,
                                  outcome.failure.empty()
                                      ? platform::format("%d that read were in already", outcome.inAlready) +
                                            (outcome.refused > 0 ? platform::format(", %d were refused: '%@'",
                                                                                    outcome.refused, outcome.refusal)
                                                                 : std::string())
                                      : platform::format("it does not read: '%@'", outcome.failure),
                                  aside);
        }
    }
    return copiedAny;
}

bool MMSQLite3DB::recoverConnection() {
    if (!database_) return !opening_ && !path_.empty() && takeOwnership() && openAgain();
    if (!sqlite3_get_autocommit(database_) || sqlite3_next_stmt(database_, nullptr)) return false;
    if (damage_.found) return replaceDamagedFile();
    if (!fileWasMoved()) return false;
    // Another process set the file aside (or replaced it): this connection would go on
    // reading the old file and fail every write to it.
    MedialetsLogging::logInternal("database '%@' was moved or replaced by another connection; it is opened again.",
                                  path_);
    return openAgain();
}

bool MMSQLite3DB::fileWasMoved() const {
    int moved = 0;
    return database_ &&
           sqlite3_file_control(database_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

bool MMSQLite3DB::openAgain() {
    close();
    damage_ = {};
    bool isDirectory = false;
    if (!(platform::fileExists(folder_, &isDirectory) && isDirectory) &&
        !platform::createDirectory(folder_, nullptr, kPrivateFolderMode))
        return false;
    int firstResult = SQLITE_OK;
    if (!openFile(path_, &firstResult)) return false;
    if (medialets::isDamageResult(firstResult)) {
        damage_ = {true, errorMessage()};
        return replaceDamagedFile();
    }
    // A file made anew (the path was free) needs its tables; an existing one has them.
    createTables();
    copyWaitingRows();
    databaseWasRecreated();
    return true;
}

int MMSQLite3DB::waitForLock(void* context, int attempt) {
    auto* self = static_cast<MMSQLite3DB*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0 && !self->opening_) self->statementDeadline_ = now + kLockWait;
    const auto deadline = self->opening_ ? self->openingDeadline_ : self->statementDeadline_;
    if (now >= deadline) {
        if (self->opening_ && !self->openingWaitSpent_) {
            self->openingWaitSpent_ = true;
            MedialetsLogging::log("database '%@' is locked by another connection; its opening goes on without waiting.",
                                  self->path_);
        }
        return 0;
    }
    auto pause = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                              std::chrono::milliseconds(1),
                          kLockPoll);
    sqlite3_sleep(int(pause.count()));
    return 1;
}

bool MMSQLite3DB::openFile(const std::string& path, int* firstResult) {
    // SQLite would wait forever on a FIFO at the path; a folder it refuses itself.
    bool isDirectory = false;
    const bool strange = entryAt(path) == Entry::Other && !(platform::fileExists(path, &isDirectory) && isDirectory);
    if (strange || sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const std::string reason = strange ? "not a regular file" : database_ ? sqlite3_errmsg(database_) : "out of memory";
        sqlite3_close(database_);
        database_ = nullptr;
        // Said once: the opening is tried again at each later use, and may fail as often.
        if (!openFailureReported_)
            MedialetsLogging::log("database '%@' cannot be opened ('%@'); it is tried again at its next use.", path,
                                  reason);
        openFailureReported_ = true;
        return false;
    }
    openFailureReported_ = false;
    platform::setPosixPermissions(path, kPrivateFileMode);
    sqlite3_busy_handler(database_, &MMSQLite3DB::waitForLock, this);
    // A file another program switched to write-ahead logging comes back to the rollback journal.
    // This is the first read of the file, so it also tells whether the file is a database at all.
    *firstResult = sqlite3_exec(database_, "PRAGMA journal_mode=DELETE; SELECT count(*) FROM sqlite_master;", nullptr,
                                nullptr, nullptr);
    return true;
}

bool MMSQLite3DB::isFileOfDatabase(const std::string& fileName, const std::string& name) {
    const std::string file = name + ".sql";
    if (fileName == file + kOwnerLockSuffix) return true;
    std::string suffix;
    if (unsalvagedNumber(fileName, file, &suffix) > 0)
        return suffix == kFreshFloorsSuffix ||
               std::find(std::begin(kCompanionSuffixes), std::end(kCompanionSuffixes), suffix) != std::end(kCompanionSuffixes);
    const std::string files[] = {file, file + kSetAsideSuffix, file + kNewFileSuffix};
    for (const std::string& one : files)
        for (const char* suffix : kCompanionSuffixes)
            if (fileName == one + suffix) return true;
    return false;
}

bool MMSQLite3DB::checkDBPath(const std::string& folder) {
    bool isDirectory = false;
    if (platform::fileExists(folder, &isDirectory) && isDirectory) return true;
    if (platform::createDirectory(folder, nullptr, kPrivateFolderMode)) return true;
    MedialetsLogging::log("Failed to create DB path.");
    return false;
}

bool MMSQLite3DB::databaseExistsInDocumentsSubdir(const std::string& name, const std::string& subdir) {
    return platform::fileExists(databasePath(name, subdir));
}

std::optional<std::vector<std::string>> MMSQLite3DB::columnsFromTable(const std::string& table) {
    // Prepared, never stepped: the column names come with the statement.
    medialets::SQLiteStatement select = prepare(platform::format("SELECT * FROM %@;", quotedIdentifier(table)));
    if (!select.isValid()) {
        MedialetsLogging::logInternal("columnsFromTable select failed: '%s'", errorMessage());
        return std::nullopt;
    }
    std::vector<std::string> columns;
    for (int i = 0; i < select.columnCount(); ++i) columns.push_back(select.columnName(i));
    return columns;
}

bool MMSQLite3DB::columnNamedExistsInTable(const std::string& column, const std::string& table) {
    auto columns = columnsFromTable(table);
    return columns && std::find(columns->begin(), columns->end(), column) != columns->end();
}

bool MMSQLite3DB::addColumnIfMissing(const std::string& definition, const std::string& table,
                                     std::vector<std::string>& columns) {
    const std::string column = definition.substr(0, definition.find(' '));
    if (std::find(columns.begin(), columns.end(), column) != columns.end()) return false;
    if (!addColumnToTable(definition, table)) return false;
    columns.push_back(column);
    return true;
}

bool MMSQLite3DB::addColumnToTable(const std::string& definition, const std::string& table) {
    std::size_t blank = definition.find(' ');
    std::string column = quotedIdentifier(definition.substr(0, blank));
    std::string type = blank == std::string::npos ? "" : definition.substr(blank);
    if (!execute(platform::format("ALTER TABLE %@ ADD COLUMN %@%@;", quotedIdentifier(table), column, type))) {
        MedialetsLogging::logInternal("error adding column (%@): '%s'", definition, errorMessage());
        return false;
    }
    MedialetsLogging::logInternal("added a column (%@) to the %@ table.", definition, table);
    return true;
}

std::optional<std::string> MMSQLite3DB::stringWithUTF8String(const char* text) {
    if (!text) return std::nullopt;
    return std::string(text);
}

std::string MMSQLite3DB::quotedIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

medialets::SQLiteTransaction MMSQLite3DB::beginTransaction() {
    recoverConnection();
    return medialets::SQLiteTransaction(database_);
}

medialets::SQLiteStatement MMSQLite3DB::prepare(std::string_view sql, const std::vector<medialets::SQLiteValue>& values) {
    recoverConnection();
    medialets::SQLiteStatement statement(database_, sql, &damage_);
    if (statement.isValid() && !statement.bindAll(values)) return {};
    return statement;
}

bool MMSQLite3DB::execute(std::string_view sql, const std::vector<medialets::SQLiteValue>& values) {
    medialets::SQLiteStatement statement = prepare(sql, values);
    if (!statement.isValid()) return false;
    medialets::SQLiteStatement::Step step;
    while ((step = statement.step()) == medialets::SQLiteStatement::Step::Row) {
    }
    return step == medialets::SQLiteStatement::Step::Done;
}

bool MMSQLite3DB::executeScript(std::string_view sql) {
    recoverConnection();
    if (!database_) return false;
    std::string text(sql);
    int result = sqlite3_exec(database_, text.c_str(), nullptr, nullptr, nullptr);
    if (medialets::isDamageResult(result) && !damage_.found) damage_ = {true, sqlite3_errmsg(database_)};
    return result == SQLITE_OK;
}

std::string MMSQLite3DB::errorMessage() const {
    return database_ ? sqlite3_errmsg(database_) : "no database connection";
}

bool MMSQLite3DB::lastFailureWasLock() const {
    return database_ && medialets::isLockResult(sqlite3_errcode(database_));
}

void MMSQLite3DB::close() {
    if (!database_) return;
    if (sqlite3_close(database_) != SQLITE_OK) {
        MedialetsLogging::logInternal("error: failed to close database with message '%s'.", sqlite3_errmsg(database_));
        // Statements still open keep the connection until they are finalised; it closes then.
        sqlite3_close_v2(database_);
    }
    database_ = nullptr;
}
