/*
 * Reads and writes a feed under its three keys and makes the copy an archive write reads off the
 * main thread.
 */
#include "src/app/model/feed.h"

#include "src/app/storage/archive_text.h"

VNX_REGISTER_ARCHIVABLE(Feed, "Feed");

// Missing entry or link arrays decode as empty lists.
Feed::Feed(platform::KeyedUnarchiver& coder)
    : entries_(coder.decodeArrayOfObjectsOfClassForKey<Entry>("feed_entries")
                   .value_or(std::vector<std::shared_ptr<Entry>>{})),
      links_(coder.decodeArrayOfObjectsOfClassForKey<Link>("feed_links").value_or(std::vector<std::shared_ptr<Link>>{})),
      host_(coder.decodeStringForKey("feed_host")) {}

void Feed::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeArrayOfObjectsForKey(entries_, "feed_entries");
    coder.encodeArrayOfObjectsForKey(links_, "feed_links");
    encodeText(coder, host_, "feed_host");
}

std::shared_ptr<Feed> Feed::copyForArchiving() const {
    auto copy = std::make_shared<Feed>();
    copy->entries_.reserve(entries_.size());
    // Null entries and links are dropped, so an index in the copy can differ from the same entry's
    // index here.
    for (const auto& entry : entries_)
        if (entry) copy->entries_.push_back(entry->copyForArchiving());
    copy->links_.reserve(links_.size());
    for (const auto& link : links_)
        if (link) copy->links_.push_back(std::make_shared<Link>(*link));
    copy->host_ = host_;
    return copy;
}
