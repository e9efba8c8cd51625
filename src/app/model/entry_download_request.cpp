/*
 * Builds a request from an entry and later finds that entry again in a feed, by guid or by
 * identity.
 */
#include "src/app/model/entry_download_request.h"

EntryDownloadRequest EntryDownloadRequest::forEntry(const std::shared_ptr<Entry>& entry, std::string address) {
    return {entry ? entry->guid() : std::nullopt, entry, std::move(address)};
}

EntryDownloadRequest::Found EntryDownloadRequest::findIn(const Feed& feed) const {
    auto wanted = entry.lock();
    const auto& entries = feed.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& candidate = entries[i];
        if (!candidate) continue;
        // A request without a guid whose entry is gone matches nothing.
        if (guid ? candidate->guid() == guid : candidate == wanted) return {candidate, i};
    }
    return {};
}
