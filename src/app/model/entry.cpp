/*
 * Reads and writes an entry under its keyed-archive keys, makes the deep copy an archive write
 * reads off the main thread, and picks the entry's media link; decoding reads the same keys
 * encoding writes, so a key renamed in one place must be renamed in the other.
 */
#include "src/app/model/entry.h"

#include "src/app/storage/archive_text.h"

VNX_REGISTER_ARCHIVABLE(Entry, "Entry");

// A missing link array decodes as an empty list; the stored PNG bytes are only wrapped here, and
// turned into an image when a screen first asks for it.
Entry::Entry(platform::KeyedUnarchiver& coder)
    : title_(coder.decodeStringForKey("entry_title")),
      content_(coder.decodeStringForKey("entry_content")),
      guid_(coder.decodeStringForKey("entry_guid")),
      author_(coder.decodeStringForKey("entry_author")),
      // Archives of earlier versions hold a date object here; only text is kept.
      updated_(coder.decodeStringForKey("entry_updated")),
      thumbnail_(coder.decodeStringForKey("entry_thumbnail")),
      mediaContentURL_(coder.decodeStringForKey("media_content_url")),
      mediaSummary_(coder.decodeStringForKey("media_summary")),
      summary_(coder.decodeStringForKey("entry_summary")),
      formattedDescription_(coder.decodeStringForKey("entry_formatted_description")),
      type_(coder.decodeStringForKey("entry_type")),
      links_(coder.decodeArrayOfObjectsOfClassForKey<Link>("entry_links").value_or(std::vector<std::shared_ptr<Link>>{})),
      geoPoint_(coder.decodeObjectOfClassForKey<GeoPoint>("geo_point")),
      mediaContentIsDownloaded_(coder.decodeBoolForKey("media_content_is_downloaded")),
      isSaved_(coder.decodeBoolForKey("entry_is_saved")),
      useHost_(coder.decodeBoolForKey("use_host")) {
    if (auto png = coder.decodeDataForKey("entry_thumbnail_image")) thumb_ = EntryThumbnail::withPNGData(std::move(*png));
}

void Entry::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeText(coder, title_, "entry_title");
    encodeText(coder, content_, "entry_content");
    coder.encodeArrayOfObjectsForKey(links_, "entry_links");
    encodeText(coder, guid_, "entry_guid");
    encodeText(coder, author_, "entry_author");
    encodeText(coder, updated_, "entry_updated");
    encodeText(coder, thumbnail_, "entry_thumbnail");
    // The picture is written only when PNG bytes can be had, so a thumbnail whose bytes failed to
    // decode is left out of the archive.
    if (thumb_)
        if (const platform::Data* png = thumb_->pngData())
            coder.encodeObjectForKey(platform::Value(*png), "entry_thumbnail_image");
    encodeText(coder, mediaContentURL_, "media_content_url");
    coder.encodeBoolForKey(mediaContentIsDownloaded_, "media_content_is_downloaded");
    encodeText(coder, mediaSummary_, "media_summary");
    encodeText(coder, summary_, "entry_summary");
    encodeText(coder, formattedDescription_, "entry_formatted_description");
    encodeText(coder, type_, "entry_type");
    if (geoPoint_) coder.encodeObjectForKey(geoPoint_, "geo_point");
    coder.encodeBoolForKey(isSaved_, "entry_is_saved");
    coder.encodeBoolForKey(useHost_, "use_host");
}

std::shared_ptr<Entry> Entry::copyForArchiving() const {
    // Copying the entry shares its thumbnail object; the links and geo point are copied below, so
    // the archive thread reads objects the main thread no longer changes, and null links stay
    // null.
    auto copy = std::make_shared<Entry>(*this);
    for (auto& link : copy->links_)
        if (link) link = std::make_shared<Link>(*link);
    if (geoPoint_) copy->geoPoint_ = std::make_shared<GeoPoint>(*geoPoint_);
    return copy;
}

std::shared_ptr<Link> Entry::getMediaLink() const {
    for (const auto& link : links_) {
        // Links without a type are skipped; the test is on a substring, so with types text/html
        // then audio/mpeg the second link is answered.
        if (!link || !link->type()) continue;
        const std::string& type = *link->type();
        if (type.find("video") != std::string::npos || type.find("audio") != std::string::npos) return link;
    }
    return nullptr;
}
