// Feed: what every feed, album and map screen shows and what the feed archive stores: the
// entries in feed order, the feed-level links (an "alternate" link first) and the site's
// host ("http://" and a host name), used to complete relative addresses.
//
// mergeFeed() folds a freshly downloaded feed into the one a screen holds, so that what
// the device gathered (thumbnails, media flags, entry kinds) survives a refresh and older
// entries stay readable offline:
//
//   screenFeed->mergeFeed(*downloaded);                  // main thread
//   FeedArchiver().archiveWithFeedTitle(screenFeed, title);
//
// Archived by keyed coding under "feed_entries", "feed_links" and "feed_host".
//
// A parser builds a Feed on its own thread and hands it over; after that, the main thread
// only. copyForArchiving() makes the snapshot an archive write reads on its own thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/keyed_archiver.h"
#include "src/app/model/entry.h"
#include "src/app/model/link.h"

class Feed : public platform::Archivable {
public:
    using Text = std::optional<std::string>;

    Feed() = default;
    explicit Feed(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    // A copy of the feed, its entries and their links; pictures are shared (immutable).
    std::shared_ptr<Feed> copyForArchiving() const;

    std::vector<std::shared_ptr<Entry>>& entries() { return entries_; }
    const std::vector<std::shared_ptr<Entry>>& entries() const { return entries_; }
    void setEntries(std::vector<std::shared_ptr<Entry>> v) { entries_ = std::move(v); }
    std::vector<std::shared_ptr<Link>>& links() { return links_; }
    const std::vector<std::shared_ptr<Link>>& links() const { return links_; }
    void setLinks(std::vector<std::shared_ptr<Link>> v) { links_ = std::move(v); }
    const Text& host() const { return host_; }
    void setHost(Text v) { host_ = std::move(v); }

    // Folds `newFeed` into this feed (see the header comment): the new entries, in their
    // order, take over the device's state of old entries with the same guid; old entries
    // missing from the download follow them. Keeps at most maxStories() of the
    // configuration. `newFeed`'s own list ends up holding the merged entries too (before
    // trimming). Answers *this.
    Feed& mergeFeed(Feed& newFeed);
    // The same with an explicit limit (tests and benchmarks).
    Feed& mergeFeedKeeping(Feed& newFeed, int maxEntries);

private:
    std::vector<std::shared_ptr<Entry>> entries_;
    std::vector<std::shared_ptr<Link>> links_;
    Text host_;
};
