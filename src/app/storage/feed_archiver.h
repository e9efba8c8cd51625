// FeedArchiver: one keyed archive of a Feed per tab, in Documents/feed_archives/, named by
// the tab title with blanks as "_" (see archive_file_name.h), so a tab shows its last
// content at once and works offline.
//
//   auto feed = FeedArchiver().unarchiveWithTitle("World News");    // null: start empty
//   FeedArchiver().archiveWithFeedTitle(feed, "World News");         // returns at once
//
// archiveWithFeedTitle takes a copy of the feed on the calling thread (the main thread,
// which goes on changing the feed) and writes the copy in the background (see
// archive_writer.h). unarchiveWithTitle waits for writes of that title still in flight, so
// it reads the newest archive; a missing, unreadable or corrupt file reads as null.
//
// Main thread (the class operations: any thread).
#pragma once

#include <memory>
#include <string>

#include "src/app/model/feed.h"

class FeedArchiver {
public:
    std::shared_ptr<Feed> unarchiveWithTitle(const std::string& title);
    void archiveWithFeedTitle(const std::shared_ptr<Feed>& feed, const std::string& title);

    // Deletes Documents/feed_archives/ with everything in it (after writes in flight);
    // errors are ignored. The object archive is not touched.
    static void removeAllArchivedData();

    // Documents/feed_archives/
    static std::string archiveFolder();
    static std::string archivePathForTitle(const std::string& title);

    const std::shared_ptr<Feed>& feed() const { return feed_; }
    void setFeed(std::shared_ptr<Feed> feed) { feed_ = std::move(feed); }
    // The file name in use.
    const std::string& title() const { return title_; }

private:
    std::shared_ptr<Feed> feed_;
    std::string title_;
};
