// EntryThumbnail: an entry's downloaded thumbnail picture, kept both as an image (for the
// screens) and as PNG bytes (for the archive), each made from the other on first use.
//
// A restored archive holds PNG bytes for every entry; decoding them all at once would
// stall the first screen, so the image is decoded when a row first asks for it. A feed
// is archived after every merge; encoding every thumbnail again each time would make
// each write cost a PNG encoder run per entry, so the bytes are kept once made.
//
// Immutable from the outside: an entry that gets a new picture gets a new EntryThumbnail.
// Shared between a feed and the copy taken for archiving; any thread may read it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/ui/image.h"

class EntryThumbnail {
public:
    static std::shared_ptr<EntryThumbnail> withImage(std::shared_ptr<platform::Image> image);
    static std::shared_ptr<EntryThumbnail> withPNGData(platform::Data png);

    // Null when the bytes are not a picture.
    std::shared_ptr<platform::Image> image() const;
    // Null when there is no picture (bytes that turned out not to decode count as none).
    // The bytes stay valid as long as this thumbnail.
    const platform::Data* pngData() const;

private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<platform::Image> image_;
    mutable std::optional<platform::Data> png_;
    mutable bool imageTried_ = false;
    mutable bool pngTried_ = false;
};
