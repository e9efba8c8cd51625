// FlurrySession's class side: the current session, the stored sessions and the four device
// files.
#include <atomic>

#include "platform/device/device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "src/analytics/flurry_key_hash.h"
#include "src/analytics/flurry_session.h"
#include "src/analytics/flurry_session_testing.h"

namespace {

// Device files hold what the user did: private to the application.
constexpr unsigned kFileMode = 0600;

// Off except in tests (flurry::testing::setSessionSavesPaused).
std::atomic<bool> savesPaused{false};

// The class's process-wide state; a relaunch starts it afresh.
struct SessionStore {
    std::shared_ptr<FlurrySession> current;
    // Set only by createActiveFlurrySession. libraryFile hashes it into every device file name, so
    // each key has its own four files.
    std::string apiKey;  // the key of the file names
};

// Returned as a holder, not a reference: a relaunch in tests drops the registry's instance
// while an upload thread may still be reading it.
std::shared_ptr<SessionStore> store() {
    return platform::Singletons::instance<SessionStore>([] { return std::make_shared<SessionStore>(); });
}

// Fills the pattern's %@ with the library directory and its %d with the key hash, so
// "%@/.flurrySent%d.archive" becomes the library directory, then .flurrySent, the hash and
// .archive. The key is read at each call, so a path taken before createActiveFlurrySession changes
// the key names the earlier key's file.
std::string libraryFile(const char* pattern) {
    return platform::format(pattern, platform::Sandbox::libraryDirectory(), flurryKeyHash(store()->apiKey));
}

// The older, undotted name whenever a file by that name exists.
std::string preferringOld(const std::string& old, const std::string& current) {
    // Checked on every call. Once no undotted file exists, the dotted name is used. Nothing here
    // renames or moves the old file.
    return platform::fileExists(old) ? old : current;
}

// Reads whichever current-session path preferringOld picks. Any throw from decoding yields
// nullptr, so a damaged file cannot stop a new session from being created.
std::shared_ptr<FlurrySession> decodeCurrentSessionFile() {
    try {
        return platform::KeyedUnarchiver::unarchiveObjectWithFile<FlurrySession>(FlurrySession::currentSessionFilePath());
    } catch (...) {
        return nullptr;  // an undecodable file counts as no session
    }
}

}  // namespace

// Recursive because the methods below nest. addToSavedSessions locks and then calls savedSessions
// and setSavedSessions, which lock again, and saveSession adds one more level. Uploads also hold
// this lock while they take their snapshot.
std::recursive_mutex& FlurrySession::sessionStoreLock() {
    static auto* lock = new std::recursive_mutex;  // outlives every thread that may take it
    return *lock;
}

std::shared_ptr<FlurrySession> FlurrySession::currentSession() {
    std::lock_guard lock(sessionStoreLock());
    return store()->current;
}

// The key is stored first because decodeCurrentSessionFile and addToSavedSessions build their
// paths from it. A current-session file still on disk was never closed by saveSession, so it is
// marked crashed and appended to the stored list before the new session takes the current slot.
std::shared_ptr<FlurrySession> FlurrySession::createActiveFlurrySession(const std::string& apiKey) {
    std::lock_guard lock(sessionStoreLock());
    store()->apiKey = apiKey;
    if (auto leftOver = decodeCurrentSessionFile()) {
        leftOver->setCrashed(true);
        addToSavedSessions(leftOver);
    }
    // The bundle version reaches the new session only when it is a string; any other value gives
    // nullopt.
    auto version = platform::Bundle::mainBundle()->objectForInfoDictionaryKey(platform::kCFBundleVersionKey);
    auto session = initWithAPIKeyAppVersion(
        apiKey, version.isString() ? std::optional<std::string>(version.asString()) : std::nullopt);
    store()->current = session;
    return session;
}

// A missing file, an unreadable archive, or a root that does not decode as an array of sessions
// all yield an empty list. Callers cannot tell a missing file from a damaged one.
std::vector<std::shared_ptr<FlurrySession>> FlurrySession::savedSessions() {
    std::lock_guard lock(sessionStoreLock());
    auto data = platform::readFile(sessionsFilePath());
    if (!data) return {};
    auto coder = platform::KeyedUnarchiver::unarchiverForReadingWithData(*data);
    if (!coder) return {};
    return coder->decodeArrayOfObjectsOfClassForKey<FlurrySession>(platform::KeyedArchiver::kRootKey)
        .value_or(std::vector<std::shared_ptr<FlurrySession>>{});
}

// Replaces the whole stored list; an empty vector still writes an archive. When encoding gives no
// data, nothing is written and the previous file stays.
void FlurrySession::setSavedSessions(const std::vector<std::shared_ptr<FlurrySession>>& sessions) {
    std::lock_guard lock(sessionStoreLock());
    platform::KeyedArchiver archiver;
    archiver.encodeArrayOfObjectsForKey(sessions, platform::KeyedArchiver::kRootKey);
    if (auto data = archiver.encodedData()) platform::writeFileAtomically(sessionsFilePath(), *data, nullptr, kFileMode);
}

// Reads, modifies and rewrites the whole file under the lock, with no duplicate check: adding one
// session twice stores it twice. Each call decodes and re-encodes the entire list.
void FlurrySession::addToSavedSessions(const std::shared_ptr<FlurrySession>& session) {
    std::lock_guard lock(sessionStoreLock());
    auto sessions = savedSessions();
    sessions.push_back(session);
    setSavedSessions(sessions);
}

// The flag is the file's existence alone; its contents are never read.
bool FlurrySession::sentSession() {
    std::lock_guard lock(sessionStoreLock());
    return platform::fileExists(sessionSentFilePath());
}

// Writes an empty file only when none exists. Nothing in this file removes it again.
void FlurrySession::setSentSession() {
    std::lock_guard lock(sessionStoreLock());
    std::string path = sessionSentFilePath();
    if (!platform::fileExists(path)) platform::writeFileAtomically(path, std::string_view(), nullptr, kFileMode);
}

// The first call for a key fixes the timestamp: the current session's start time if there is one,
// else now. Later calls return the stored date. A file that exists but does not hold a date is
// overwritten with a fresh one.
platform::Date FlurrySession::initialTimestamp() {
    std::lock_guard lock(sessionStoreLock());
    std::string path = initialTimestampFilePath();
    if (platform::fileExists(path)) {
        platform::Value stored = platform::KeyedUnarchiver::unarchiveValueWithFile(path);
        if (stored.isDate()) return stored.asDate();
    }
    auto current = store()->current;
    platform::Date first = current && current->startTime() ? *current->startTime() : platform::Date::now();
    platform::KeyedArchiver::archiveRootObjectToFile(platform::Value(first), path, nullptr, kFileMode);
    return first;
}

// The undotted names, which the four path methods below prefer whenever such a file exists.
std::string FlurrySession::oldInitialTimestampFilePath() { return libraryFile("%@/initialTimestamp%d.archive"); }
std::string FlurrySession::oldSessionSentFilePath() { return libraryFile("%@/flurrySent%d.archive"); }
std::string FlurrySession::oldCurrentSessionFilePath() { return libraryFile("%@/flurryCurrent%d.archive"); }
std::string FlurrySession::oldSessionsFilePath() { return libraryFile("%@/flurryStored%d.archive"); }

std::string FlurrySession::initialTimestampFilePath() {
    return preferringOld(oldInitialTimestampFilePath(), libraryFile("%@/.initialTimestamp%d.archive"));
}
std::string FlurrySession::sessionSentFilePath() {
    return preferringOld(oldSessionSentFilePath(), libraryFile("%@/.flurrySent%d.archive"));
}
std::string FlurrySession::currentSessionFilePath() {
    return preferringOld(oldCurrentSessionFilePath(), libraryFile("%@/.flurryCurrent%d.archive"));
}
std::string FlurrySession::sessionsFilePath() {
    return preferringOld(oldSessionsFilePath(), libraryFile("%@/.flurryStored%d.archive"));
}

// The pause flag is read before the lock is taken, so a paused save costs nothing.
// shared_from_this throws if this session is not owned by a shared_ptr.
void FlurrySession::saveToDisk() const {
    if (savesPaused.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(sessionStoreLock());
    auto self = shared_from_this();
    platform::KeyedArchiver::archiveRootObjectToFile(platform::pointerCast<const platform::Archivable>(self),
                                                     currentSessionFilePath(), nullptr, kFileMode);
}

// Keeps the session on disk at every step: it is in the stored list before its current-session
// file is removed and the slot cleared.
void FlurrySession::saveSession() {
    std::lock_guard lock(sessionStoreLock());
    addToSavedSessions(shared_from_this());
    platform::removeItem(currentSessionFilePath());
    store()->current.reset();
}

long long FlurrySession::deviceCPUFrequency() {
    return static_cast<long long>(platform::Device::currentDevice()->cpuFrequency());
}

// Bytes to mebibytes by integer division by 2^20: 536870912 bytes gives 512, and any remainder is
// dropped.
long long FlurrySession::deviceMemory() {
    return static_cast<long long>(platform::Device::currentDevice()->physicalMemory() / 1048576);
}

std::string FlurrySession::devicePlatform() { return platform::Device::currentDevice()->machine(); }

// Relaxed, because only the flag itself is shared; no other data is published through it.
void flurry::testing::setSessionSavesPaused(bool paused) { savesPaused.store(paused, std::memory_order_relaxed); }
