// EntryDownloadRequest: what a picture download for one entry remembers, so that the
// picture lands on the entry it was asked for. A refresh merges a new feed into the one
// on screen while downloads wait: entries move, new ones come in, and the entry at an
// index is often another one by the time the bytes arrive. So the entry is found again
// by its guid (by the entry object itself when it has none), and the caller applies the
// picture only while that entry still names the address that was downloaded.
//
//   auto request = EntryDownloadRequest::forEntry(entry, *entry->thumbnail());
//   ... later, with the bytes:
//   auto found = request.findIn(*feed);
//   if (!found || found.entry->thumbnail() != request.address) return;   // not ours any more
//
// A plain value; main thread (it reads the feed on screen).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "src/app/model/entry.h"
#include "src/app/model/feed.h"

struct EntryDownloadRequest {
    std::optional<std::string> guid;
    std::weak_ptr<Entry> entry;  // matched by identity when there is no guid
    std::string address;

    static EntryDownloadRequest forEntry(const std::shared_ptr<Entry>& entry, std::string address);

    struct Found {
        std::shared_ptr<Entry> entry;
        std::size_t index = 0;
        explicit operator bool() const { return bool(entry); }
    };
    // The requested entry in `feed` now, with its index; empty when it is gone.
    Found findIn(const Feed& feed) const;
};
