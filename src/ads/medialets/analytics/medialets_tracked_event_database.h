// MedialetsTrackedEventDatabase: the queue of tracked events waiting for upload, in
// Library/Medialets/MMTracking/MMTracking.sql. Rows go in as events are tracked
// (wasBroadcast 0), are marked when the tracking server confirms them (wasBroadcast 1), and
// confirmed rows are deleted the next time the queue is opened.
//
// Beside the rows it keeps, per event type, the time of the latest occurrence and the
// counts of its hour, day and month (eventMaxTimestamps), from which every new event gets
// its first-ever / first-this-hour/day/month flags and counts (in the device's time zone).
//
// Every value goes in bound; an insertion runs in one transaction with its statistics and
// rolls back whole when either fails. Dictionary and breadcrumb columns hold old-style
// property-list text ("{}" for none); a missing string is "(null)"; timestamps are REAL
// seconds since 1970.
//
// One connection at a time, of any process, holds the queue (MMSQLite3DB's OneOwner): the
// manager's, as a rule. Another object or process that tracks events while it does stores
// nothing in the queue: it writes each event at once to a held-events file of its own in the
// folder "HeldEvents" beside the queue (medialets::HeldEventsWriter), waiting for no one, and
// the owner takes every file there (medialets::HeldEventsFile) at its opening and before each
// reading of the queue, a pass bounded in events, files and time (the rest on later passes of
// the run loop).
// Such an object becomes the owner at its first use after the owner has gone.
//
// Each row's event identifier is taken when it is stored, with the write lock held: past the
// largest one handed out from the file (kept in its own table, so it survives the deletion
// of confirmed rows and is shared by every process writing to the file) and past the
// event's clock-based one. An event that another connection's lock keeps out is held in memory
// (up to 1,000) and stored before the next one. One that cannot be stored for want of room or of
// a file (its path taken by a folder, say; the opening is tried again at each insertion) goes to
// this connection's held-events file at once, so a kill loses nothing (in memory only while that
// file cannot be written either). Events still held when the object goes (or the application
// terminates) are written to its held-events file too, and the owner's next reading moves them
// into the queue, with new identifiers, in one transaction across both files: each lands exactly
// once, even when the process is killed meanwhile. While a damaged file's copy still waits for rows to be copied, confirmed rows
// are kept (marked) rather than deleted, so that the copy's next reading finds them there.
//
// The manager holds one for the run. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/ads/medialets/analytics/held_events_file.h"
#include "src/ads/medialets/analytics/held_events_writer.h"
#include "src/ads/medialets/analytics/medialets_tracked_event.h"
#include "src/ads/medialets/analytics/mm_sqlite3_db.h"

namespace platform {
class RunLoop;
}

class MedialetsTrackedEventDatabase : public MMSQLite3DB {
public:
    static constexpr const char* DBName = "MMTracking";
    static constexpr const char* V2DBDocSubdir = "Medialets/MMTracking";
    static constexpr const char* V1DBDocSubdir = "Wexmoor/MMTracking";
    // The held events the owner takes in one pass at most, over all the held files.
    static constexpr std::size_t kHeldEventsPerPass = 500;
    // The held files the owner looks at in one pass at most, empty and failed ones counted.
    static constexpr std::size_t kHeldFilesPerPass = 100;

    // Opens (creating) the queue: tables, missing columns, migration of version-1 rows when
    // the file was just moved, statistics, and the deletion of confirmed rows.
    MedialetsTrackedEventDatabase();
    // Keeps the events still held for the next launch.
    ~MedialetsTrackedEventDatabase() override;

    static bool databaseExists();
    // Moves a version-1 queue from Documents/Wexmoor/MMTracking to the Library once per
    // process; the manager runs it before its first-run test.
    static void upgradeVersion1Database();

    // Stores the event with its identifier (set on success); false when it was not stored
    // now (held for the next insertion when another connection's lock kept it out or the
    // file could not be opened).
    bool insertTrackedEventToQueue(MedialetsTrackedEvent& event);
    // Writes the events still held to this connection's held-events file, where the owner
    // takes them; when that file cannot be written either, says how many are lost and why.
    void keepHeldEventsForNextLaunch();
    bool updateTrackedEventInQueue(const MedialetsTrackedEvent& event);
    std::optional<std::vector<MedialetsTrackedEvent>> retrieveQueuedEvents() { return retrieveQueuedEventsExcludeCurrentRun(false); }
    // Rows not yet confirmed, in table order; with the flag, not those of the current run.
    std::optional<std::vector<MedialetsTrackedEvent>> retrieveQueuedEventsExcludeCurrentRun(bool excludeCurrentRun);
    // How many events are kept and not yet confirmed: the queue's rows and those held for it;
    // nullopt when the queue cannot be read.
    std::optional<std::size_t> countUnsentEvents();
    // The rows of these event identifiers are confirmed (one transaction); an empty list succeeds.
    bool updateEventsAsBroadcast(const std::vector<std::uint64_t>& eventIDs);
    bool updateEventsWithLocation(const std::vector<long long>& rowIDs, const platform::Location& location);
    bool deleteBroadcastEvents();
    bool deleteAllEvents();
    bool deleteAllMaxTimestamps();

    bool createTables() override;
    // The events table alone (no indexes, no statistics table).
    bool createEventsTable();
    bool migrateDataIfNecessary();
    void fixEventIDs();
    bool getMostRecentEvents();
    void checkFirstsInEvent(MedialetsTrackedEvent& event) const;
    bool updateStatsForEventTypeWithMaxTimestamp(const std::string& eventType, double maxTimestamp);

    // Legacy rows were written as descriptions with bare values; this quotes every value so
    // a strings-file reading takes them. Text without " = " comes back unchanged.
    static std::string fixPropertyListFromStringsString(const std::string& text);

protected:
    void databaseWasRecreated() override;
    // Takes the file's last event identifier past every one the copy's rows hold.
    bool reserveKeysOfCopy(const medialets::SalvageScan& scan) override;
    // A confirmation names one event: rows of a damaged file sharing an event identifier are
    // given fresh ones.
    medialets::NamingColumns namingColumns() const override { return {{"v2TrackedEvents", "eventID"}}; }

private:
    // The opening's work on the tables: made, upgraded, statistics read, confirmed rows deleted.
    void openTables();
    // One insertion with its identifier and statistics, in one transaction.
    bool storeEvent(MedialetsTrackedEvent& event);
    // storeEvent's writes, inside the caller's transaction; false when one failed.
    bool writeEvent(MedialetsTrackedEvent& event);
    // Notes why a store failed, for the holding decision.
    void noteStoreFailure(std::string failure, int failureCode, bool lockedOut);
    // One pass of the owner over the held files (written by an earlier run, or by a connection
    // that does not hold the queue): up to kHeldEventsPerPass of their events and
    // kHeldFilesPerPass files, within a bound of the main thread's CPU and of the wall; the next
    // pass posted on the run loop while more wait.
    void takeHeldEvents();
    struct HeldTake {
        std::size_t taken = 0;
        bool more = false;          // the file holds more than were taken
        bool waitedInVain = false;  // its writer kept it past the whole wait
    };
    // Moves up to `most` events of the file into the queue, under its turn, until `spent` says
    // the pass's time is over; an empty file goes, one not ours (a link, a second name, a
    // foreign table) is refused once.
    HeldTake takeFrom(const medialets::HeldEventsFile& held, std::size_t most, const std::function<bool()>& spent);
    // Writes the events held in memory to this connection's held-events file; true when they all went.
    bool writeHeldEvents(std::string* failure);
    // The event of a connection that does not hold the queue: kept in its held-events file.
    bool holdForOwner(const MedialetsTrackedEvent& event);
    // Keeps the event in memory, the oldest dropped past the bound.
    void holdInMemory(const MedialetsTrackedEvent& event);
    // The folder of the held-events files, beside the queue.
    static std::string heldEventsFolder();
    // Where every held file's damaged copy is kept for inspection (the last one).
    static std::string damagedHeldEventsPath();
    // The held files, the one all connections shared in earlier versions first.
    static std::vector<std::string> heldEventsFiles();
    bool markBroadcast(const std::vector<std::uint64_t>& eventIDs);
    std::optional<std::vector<MedialetsTrackedEvent>> readQueuedEvents(bool excludeCurrentRun);

    std::deque<MedialetsTrackedEvent> awaitingStorage_;
    // Whether the last storeEvent() failed on another connection's lock.
    bool lockedOut_ = false;
    // SQLite's message for the last storeEvent() that failed, and whether it failed for want of
    // room or access (which passes) rather than on something the file refuses.
    std::string storeFailure_;
    bool failedForWant_ = false;
    // Whether events held for a reason other than a lock (no room, say) were said, since the
    // last one stored.
    bool holdingReported_ = false;
    // Whether keeping events for the queue's owner was said.
    bool ownerHoldingReported_ = false;
    // Whether events that found no room went to this connection's held file since its last pass.
    bool keptForWant_ = false;
    medialets::HeldEventsWriter heldEvents_;
    // The run loop the owner's next pass over the held files is posted on, if any.
    platform::RunLoop* takeLoop_ = nullptr;
    // The held files of the sweep under way, listed once and taken over as many passes as they need.
    std::deque<std::string> heldSweep_;
    // A pass under way, and whether the queue was made anew inside it (its files then wait for
    // the next pass, posted at once).
    bool takingHeld_ = false, heldPassAgain_ = false;
};
