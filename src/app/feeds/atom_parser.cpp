/*
 * Builds a Feed from the parsed document. The root's link children go into the feed's links. Each
 * Atom entry is then filled child by child, with both GeoParser and readEntryChild seeing every
 * child, and is handed to addObjectWithEntry. Both loops stop after maxEntries_ items.
 */
#include "src/app/feeds/atom_parser.h"

#include <algorithm>

#include "platform/foundation/strings.h"
#include "src/app/feeds/feed_xml_helpers.h"
#include "src/app/feeds/geo_parser.h"

namespace {

constexpr const char* kAtomNamespace = "http://www.w3.org/2005/Atom";

}  // namespace

std::shared_ptr<Feed> ATOMParser::parse() {
    feed_ = std::make_shared<Feed>();
    GeoParser geo;
    auto root = doc_ ? doc_->rootElement() : nullptr;
    if (!root) return feed_;

    int examined = 0;
    for (xmlNodePtr raw : FeedChildElements(root->node())) {
        // The count includes every child element, so links after the first maxEntries_ children
        // are never read.
        if (examined++ >= maxEntries_) break;
        if (FeedElement child(raw); child.is("link")) storeLinksItem(child, feed_->links());
    }

    CXMLNodes entries =
        doc_->nodesForXPathNamespaceMappings("./atom:feed/atom:entry", platform::Dictionary{{"atom", kAtomNamespace}});
    // Clamping to zero keeps a negative maxEntries_ from becoming a huge size_t reservation.
    feed_->entries().reserve(std::min(entries.size(), std::size_t(std::max(maxEntries_, 0))));
    for (std::size_t i = 0; i < entries.size() && int(i) < maxEntries_; ++i) {
        auto entry = std::make_shared<Entry>();
        for (xmlNodePtr raw : FeedChildElements(entries.libXMLNode(i))) {
            FeedElement child(raw);
            geo.parseGeoWithEntryXmlElement(*entry, child);
            readEntryChild(*entry, child);
        }
        addObjectWithEntry(entry);
    }
    return feed_;
}

void ATOMParser::readEntryChild(Entry& entry, const FeedElement& child) {
    if (child.is("title")) {
        entry.setTitle(child.text());
    } else if (child.is("content")) {
        std::optional<std::string> text = child.text();
        if (text) text = platform::trimWhitespaceAndNewlines(*text);
        // Absent or whitespace-only text falls back to the element's XML string, as for content
        // made only of child markup.
        entry.setContent(text && !text->empty() ? *text : child.XMLString());
    } else if (child.is("summary")) {
        entry.setSummary(child.textOrXMLString());
    } else if (child.is("thumbnail")) {
        std::optional<std::string> url = child.attribute("url");
        // The url attribute takes precedence over the element's text.
        entry.setThumbnail(url ? std::move(url) : child.text());
    } else if (child.is("link")) {
        storeLinksItem(child, entry.links());
    } else if (child.is("id")) {
        entry.setGuid(child.text());
    } else if (child.is("author")) {
        for (xmlNodePtr raw : FeedChildElements(child.node()))
            if (FeedElement authorName(raw); authorName.is("name")) entry.setAuthor(authorName.text());
    } else if (child.is("updated") || child.is("published")) {
        // Whichever of updated or published comes first is kept, and any later date is ignored.
        if (!entry.updated()) entry.setUpdated(child.text());
    }
}
