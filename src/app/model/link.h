// Link: one link of a feed or an entry: its address, relation ("alternate", "enclosure"),
// MIME type and title, each possibly absent. Archived under "link_href", "link_rel",
// "link_type" and "link_title".
//
// Owned by its feed or entry (shared when a feed is copied for archiving, so treat a
// link held by an archived copy as read-only). Main thread, or the thread of the parser
// that builds it.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/keyed_archiver.h"

class Link : public platform::Archivable {
public:
    using Text = std::optional<std::string>;

    Link() = default;
    // initWithHref:rel:type:title:
    Link(Text href, Text rel, Text type, Text title);
    explicit Link(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    const Text& href() const { return href_; }
    void setHref(Text v) { href_ = std::move(v); }
    const Text& rel() const { return rel_; }
    void setRel(Text v) { rel_ = std::move(v); }
    const Text& type() const { return type_; }
    void setType(Text v) { type_ = std::move(v); }
    const Text& title() const { return title_; }
    void setTitle(Text v) { title_ = std::move(v); }

    // The type is present and contains "audio".
    bool isAudio() const;
    // The type is present and the lower-cased address contains "m3u8". Logs its verdict.
    bool isHttpLiveStreaming() const;

    std::string description() const;

private:
    Text href_, rel_, type_, title_;
};
