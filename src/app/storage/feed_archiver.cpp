/*
 * Stores and loads one Feed archive per tab title in the feed_archives folder under Documents,
 * going through the shared ArchiveWriter so that reads and deletions come after queued writes.
 * Loading waits on the file's path first and then decodes it. Saving copies the feed on the
 * calling thread and queues an encoder over that copy. Removal waits for every write inside the
 * folder before it deletes the folder. Both instance methods keep the feed and the file name for
 * feed() and title().
 */
#include "src/app/storage/feed_archiver.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/sandbox.h"
#include "src/app/storage/archive_file_name.h"
#include "src/app/storage/archive_writer.h"

std::string FeedArchiver::archiveFolder() {
    return platform::joinPath(platform::Sandbox::documentsDirectory(), "feed_archives");
}

std::string FeedArchiver::archivePathForTitle(const std::string& title) {
    return archiveFolder() + "/" + archiveFileNameForTitle(title);
}

std::shared_ptr<Feed> FeedArchiver::unarchiveWithTitle(const std::string& title) {
    // title_ keeps the escaped file name, not the title that was passed in.
    title_ = archiveFileNameForTitle(title);
    std::string path = archivePathForTitle(title);
    // A write asked for moments ago may still be queued; waitForPath can run it right here, so the
    // read below sees the newest file.
    ArchiveWriter::shared().waitForPath(path);
    // A null result falls back to the legacy name only when no file exists at path; a file that
    // exists but is corrupt stays null.
    feed_ = platform::KeyedUnarchiver::unarchiveObjectWithFile<Feed>(path);
    // A title holding "%" was kept under another name before "%" was escaped; its archive
    // is read from there until the first write under today's name.
    if (!feed_ && !platform::fileExists(path))
        if (auto legacy = legacyArchiveFileNameForTitle(title))
            feed_ = platform::KeyedUnarchiver::unarchiveObjectWithFile<Feed>(archiveFolder() + "/" + *legacy);
    return feed_;
}

void FeedArchiver::archiveWithFeedTitle(const std::shared_ptr<Feed>& feed, const std::string& title) {
    feed_ = feed;
    title_ = archiveFileNameForTitle(title);
    // The writer encodes later on another thread while the caller goes on changing the feed, so it
    // gets this copy. A null feed gives an encoder that returns nullopt, which the writer logs as
    // a failed write, and the old file stays.
    std::shared_ptr<const Feed> snapshot = feed ? feed->copyForArchiving() : nullptr;
    ArchiveWriter::shared().write(archivePathForTitle(title), [snapshot]() -> std::optional<platform::Data> {
        if (!snapshot) return std::nullopt;
        return platform::KeyedArchiver::archivedDataWithRootObject(snapshot);
    });
}

void FeedArchiver::removeAllArchivedData() {
    std::string folder = archiveFolder();
    // Without this wait, a queued write could make the folder again right after the removal.
    ArchiveWriter::shared().waitForFolder(folder);
    platform::removeItem(folder);
}
