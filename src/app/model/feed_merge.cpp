// Feed::mergeFeed: a fresh download folded into the feed a screen holds.
#include <string_view>
#include <unordered_map>

#include "src/app/configuration/configuration_readings.h"
#include "src/app/model/feed.h"
#include "src/app/configuration/global_variables.h"

namespace {

// Two feeds come from different sources when both name a first link with an address and
// the addresses differ.
bool differentSources(const Feed& a, const Feed& b) {
    if (a.links().empty() || b.links().empty()) return false;
    const auto& first = a.links().front();
    const auto& other = b.links().front();
    if (!first || !other || !first->href() || !other->href()) return false;
    return *first->href() != *other->href();
}

}  // namespace

Feed& Feed::mergeFeed(Feed& newFeed) { return mergeFeedKeeping(newFeed, maxStories(GlobalVariables::getPlist())); }

Feed& Feed::mergeFeedKeeping(Feed& newFeed, int maxEntries) {
    if (&newFeed == this) return *this;
    if (differentSources(*this, newFeed)) {
        entries_.clear();
        links_.clear();
    }
    links_ = newFeed.links_;

    // The first entry of the new list with each guid, old entries appended during the
    // pass included, so a later old entry with the same guid finds the appended one: the
    // same answers as searching the list from the top each time, without the quadratic cost.
    auto& merged = newFeed.entries_;
    std::unordered_map<std::string_view, Entry*> firstWithGuid;
    firstWithGuid.reserve(merged.size() + entries_.size());
    // Keys point into guids of entries that stay alive (and unchanged) in `merged` and
    // `entries_` for the whole pass.
    for (const auto& entry : merged)
        if (entry && entry->guid()) firstWithGuid.emplace(*entry->guid(), entry.get());

    for (const auto& old : entries_) {
        if (!old) continue;
        Entry* match = nullptr;
        if (old->guid())
            if (auto it = firstWithGuid.find(*old->guid()); it != firstWithGuid.end()) match = it->second;
        if (match) {
            bool sameAddress = old->thumbnail() && match->thumbnail() && *old->thumbnail() == *match->thumbnail();
            match->setThumbnailPicture(sameAddress ? old->thumbnailPicture() : nullptr);
            match->setMediaContentIsDownloaded(old->mediaContentIsDownloaded());
            match->setType(old->type());
        } else {
            merged.push_back(old);
            if (old->guid()) firstWithGuid.emplace(*old->guid(), old.get());
        }
    }

    entries_ = merged;
    host_ = newFeed.host_;

    std::size_t limit = maxEntries > 0 ? std::size_t(maxEntries) : 100;
    if (entries_.size() > limit) entries_.resize(limit);
    return *this;
}
