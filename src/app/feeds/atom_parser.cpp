#include "src/app/feeds/atom_parser.h"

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
    for (const auto& child : feedChildElements(*root)) {
        if (examined++ >= maxEntries_) break;
        if (child->name() == "link") storeLinksItem(*child, feed_->links());
    }

    CXMLNodes entries =
        doc_->nodesForXPathNamespaceMappings("./atom:feed/atom:entry", platform::Dictionary{{"atom", kAtomNamespace}});
    int read = 0;
    for (const auto& node : entries) {
        if (read++ >= maxEntries_) break;
        auto entry = std::make_shared<Entry>();
        for (const auto& child : feedChildElements(*node)) {
            geo.parseGeoWithEntryXmlElement(*entry, *child);
            readEntryChild(*entry, *child);
        }
        addObjectWithEntry(entry);
    }
    return feed_;
}

void ATOMParser::readEntryChild(Entry& entry, const CXMLElement& child) {
    std::optional<std::string> name = child.name();
    if (!name) return;
    const std::string_view n = *name;
    if (n == "title") {
        entry.setTitle(child.stringValue());
    } else if (n == "content") {
        std::optional<std::string> text = child.stringValue();
        if (text) text = platform::trimWhitespaceAndNewlines(*text);
        entry.setContent(text && !text->empty() ? *text : child.XMLStringWithOptions(3));
    } else if (n == "summary") {
        entry.setSummary(feedTextOrXMLString(child));
    } else if (n == "thumbnail") {
        std::optional<std::string> url = feedAttributeValue(child, "url");
        entry.setThumbnail(url ? url : child.stringValue());
    } else if (n == "link") {
        storeLinksItem(child, entry.links());
    } else if (n == "id") {
        entry.setGuid(child.stringValue());
    } else if (n == "author") {
        for (const auto& authorName : child.elementsForName("name")) entry.setAuthor(authorName->stringValue());
    } else if (n == "updated" || n == "published") {
        if (!entry.updated()) entry.setUpdated(child.stringValue());
    }
}
