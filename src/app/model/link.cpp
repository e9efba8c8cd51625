/*
 * Archives a link's four optional texts, classifies it as audio or live stream from its type and
 * address, and describes it for logging.
 */
#include "src/app/model/link.h"

#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "src/app/storage/archive_text.h"

VNX_REGISTER_ARCHIVABLE(Link, "Link");

Link::Link(Text href, Text rel, Text type, Text title)
    : href_(std::move(href)), rel_(std::move(rel)), type_(std::move(type)), title_(std::move(title)) {}

Link::Link(platform::KeyedUnarchiver& coder)
    : href_(coder.decodeStringForKey("link_href")),
      rel_(coder.decodeStringForKey("link_rel")),
      type_(coder.decodeStringForKey("link_type")),
      title_(coder.decodeStringForKey("link_title")) {}

void Link::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeText(coder, href_, "link_href");
    encodeText(coder, rel_, "link_rel");
    encodeText(coder, type_, "link_type");
    encodeText(coder, title_, "link_title");
}

// A substring test, so both audio/mpeg and audio/x-m4a count; a link without a type is never
// audio.
bool Link::isAudio() const { return type_ && type_->find("audio") != std::string::npos; }

bool Link::isHttpLiveStreaming() const {
    VNX_LOG("the link to test: %@", description());
    // The type only has to be present; the verdict comes from the lowercased address, so a link to
    // .../Index.M3U8 with any type counts as live.
    bool live = type_ && href_ && platform::lowercase(*href_).find("m3u8") != std::string::npos;
    VNX_LOG(live ? "returning YES for httplivestreaming" : "returning NO for httplivestreaming");
    return live;
}

std::string Link::description() const {
    auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
    return "<Link href=" + text(href_) + " rel=" + text(rel_) + " type=" + text(type_) + " title=" + text(title_) + ">";
}
