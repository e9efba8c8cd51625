// Entry: one item of a feed: its texts, links, dates, thumbnail, media and location, as a
// parser read them and as the device added to them (the downloaded thumbnail, whether
// the media was fetched, the entry's kind).
//
// Archived by keyed coding under the keys below; a thumbnail picture is archived as PNG
// bytes. Texts may be absent (std::nullopt), which is not the same as empty: the merge
// matches guids and thumbnail addresses only when present.
//
// Owned by its feed. Built on a parser's thread, then used on the main thread only;
// copyForArchiving() makes the copy that an archive write reads on its own thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/keyed_archiver.h"
#include "platform/ui/image.h"
#include "src/app/model/entry_thumbnail.h"
#include "src/app/model/geo_point.h"
#include "src/app/model/link.h"

class Entry : public platform::Archivable {
public:
    using Text = std::optional<std::string>;

    Entry() = default;
    explicit Entry(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    // A copy whose links and geo point are copies too; the thumbnail is shared (immutable).
    std::shared_ptr<Entry> copyForArchiving() const;

    const Text& title() const { return title_; }                          // "entry_title"
    void setTitle(Text v) { title_ = std::move(v); }
    const Text& content() const { return content_; }                      // "entry_content"
    void setContent(Text v) { content_ = std::move(v); }
    std::vector<std::shared_ptr<Link>>& links() { return links_; }        // "entry_links"
    const std::vector<std::shared_ptr<Link>>& links() const { return links_; }
    void setLinks(std::vector<std::shared_ptr<Link>> v) { links_ = std::move(v); }
    const Text& guid() const { return guid_; }                            // "entry_guid"
    void setGuid(Text v) { guid_ = std::move(v); }
    const Text& author() const { return author_; }                        // "entry_author"
    void setAuthor(Text v) { author_ = std::move(v); }
    const Text& updated() const { return updated_; }                      // "entry_updated"
    void setUpdated(Text v) { updated_ = std::move(v); }
    const Text& thumbnail() const { return thumbnail_; }                  // "entry_thumbnail"
    void setThumbnail(Text v) { thumbnail_ = std::move(v); }
    // "entry_thumbnail_image" (PNG bytes)
    std::shared_ptr<platform::Image> thumbnailImage() const { return thumb_ ? thumb_->image() : nullptr; }
    void setThumbnailImage(std::shared_ptr<platform::Image> image) { thumb_ = EntryThumbnail::withImage(std::move(image)); }
    const std::shared_ptr<EntryThumbnail>& thumbnailPicture() const { return thumb_; }
    void setThumbnailPicture(std::shared_ptr<EntryThumbnail> t) { thumb_ = std::move(t); }
    const Text& mediaContentURL() const { return mediaContentURL_; }      // "media_content_url"
    void setMediaContentURL(Text v) { mediaContentURL_ = std::move(v); }
    bool mediaContentIsDownloaded() const { return mediaContentIsDownloaded_; }  // "media_content_is_downloaded"
    void setMediaContentIsDownloaded(bool v) { mediaContentIsDownloaded_ = v; }
    const Text& mediaSummary() const { return mediaSummary_; }            // "media_summary"
    void setMediaSummary(Text v) { mediaSummary_ = std::move(v); }
    const Text& summary() const { return summary_; }                      // "entry_summary"
    void setSummary(Text v) { summary_ = std::move(v); }
    const Text& formattedDescription() const { return formattedDescription_; }  // "entry_formatted_description"
    void setFormattedDescription(Text v) { formattedDescription_ = std::move(v); }
    // "twitterSearch", "twitterUserTimeline", or absent for an ordinary entry.
    const Text& type() const { return type_; }                            // "entry_type"
    void setType(Text v) { type_ = std::move(v); }
    const std::shared_ptr<GeoPoint>& geoPoint() const { return geoPoint_; }  // "geo_point"
    void setGeoPoint(std::shared_ptr<GeoPoint> p) { geoPoint_ = std::move(p); }
    bool isSaved() const { return isSaved_; }                             // "entry_is_saved"
    void setIsSaved(bool v) { isSaved_ = v; }
    bool useHost() const { return useHost_; }                             // "use_host"
    void setUseHost(bool v) { useHost_ = v; }

    // The first link whose type contains "video" or "audio"; null when none.
    std::shared_ptr<Link> getMediaLink() const;

private:
    Text title_, content_, guid_, author_, updated_, thumbnail_, mediaContentURL_, mediaSummary_, summary_,
        formattedDescription_, type_;
    std::vector<std::shared_ptr<Link>> links_;
    std::shared_ptr<EntryThumbnail> thumb_;
    std::shared_ptr<GeoPoint> geoPoint_;
    bool mediaContentIsDownloaded_ = false;
    bool isSaved_ = false;
    bool useHost_ = false;
};
