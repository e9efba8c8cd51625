/*
 * Builds a Feed from a parsed RSS or RDF document. parse() first stores the root's base attribute
 * as the feed's host. It then reads each channel's links and title through readChannel, and then
 * the entries. For RSS, each item's children go through the geo parser and readItemChild. The
 * document counts as RDF only when it has no item elements at all; then the item children of each
 * rdf:RDF element go through entryFromRDFItem instead. readChannel must run before the item loop,
 * because the item loop writes userName_ over each RSS entry's author.
 */
#include "src/app/feeds/rss_parser.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "src/app/feeds/feed_xml_helpers.h"
#include "src/app/feeds/geo_parser.h"

namespace {

// Bound to the rdf prefix for the XPath query that finds the RDF elements.
constexpr const char* kRDFNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Drops line breaks and tabs but keeps spaces, so "\n  Jane\tDoe\n" becomes "  JaneDoe", and
// "JaneDoe" once the caller trims it.
std::string withoutLineEndsAndTabs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r' && c != '\t') out += c;
    return out;
}

}  // namespace

std::shared_ptr<Feed> RSSParser::parse() {
    feed_ = std::make_shared<Feed>();
    GeoParser geo;
    auto root = doc_ ? doc_->rootElement() : nullptr;
    // A missing document or root element gives an empty Feed, never null.
    if (!root) return feed_;

    std::optional<std::string> base = FeedElement(root->node()).attribute("base");
    VNX_LOG("attribute for name is %@", base.value_or("(null)"));
    feed_->setHost(base);

    // examined counts every child element of the root, not just channels, so only channels among
    // the first maxEntries_ children are read.
    int examined = 0;
    for (xmlNodePtr child : FeedChildElements(root->node())) {
        if (examined++ >= maxEntries_) break;
        if (FeedElement(child).is("channel")) readChannel(child);
    }

    std::vector<xmlNodePtr> nodes = feedElementsNamed(doc_->node(), "item");
    // With no item elements anywhere, the document is read as RDF, and nodes then holds rdf:RDF
    // elements rather than items.
    bool rdf = nodes.empty();
    if (rdf) {
        CXMLNodes found =
            doc_->nodesForXPathNamespaceMappings(".//rdf:RDF", platform::Dictionary{{"rdf", kRDFNamespace}});
        for (std::size_t i = 0; i < found.size(); ++i) nodes.push_back(found.libXMLNode(i));
    }

    // Room for the entries at once: a list grown step by step takes large blocks twice.
    if (!rdf) feed_->entries().reserve(std::min(nodes.size(), std::size_t(std::max(maxEntries_, 0))));
    // For RSS each node is one item, and at most maxEntries_ are read; for RDF the entries come
    // from each node's item children, added while hasRoomForEntry allows.
    for (std::size_t i = 0; i < nodes.size() && int(i) < maxEntries_; ++i) {
        auto entry = std::make_shared<Entry>();
        for (xmlNodePtr raw : FeedChildElements(nodes[i])) {
            FeedElement child(raw);
            if (rdf) {
                if (child.is("item")) {
                    if (hasRoomForEntry()) addObjectWithEntry(entryFromRDFItem(raw));
                    continue;
                }
            } else {
                // The geo parser sees every child of an RSS item, including the ones readItemChild
                // also handles.
                geo.parseGeoWithEntryXmlElement(*entry, child);
            }
            readItemChild(*entry, child);
        }
        // This replaces any author read from the item: on a feed whose host contains twitterHost_,
        // every entry gets the user name taken from the channel title.
        if (userName_ && feedHostContains("//" + twitterHost_)) entry->setAuthor(userName_);
        if (!rdf) addObjectWithEntry(entry);
    }
    return feed_;
}

void RSSParser::readChannel(xmlNodePtr channel) {
    // The links first: the feed's host, which the title's test looks at, comes from them.
    for (xmlNodePtr raw : FeedChildElements(channel))
        if (FeedElement link(raw); link.is("link")) storeLinksItem(link, feed_->links());
    for (xmlNodePtr raw : FeedChildElements(channel)) {
        FeedElement title(raw);
        if (!title.is("title") || !feedHostContains("//" + twitterHost_)) continue;
        // A user timeline is titled "<service> / <user name>".
        std::vector<std::string> parts = platform::split(title.text().value_or(""), " / ");
        // For "Service / jane" the second piece is "jane", so userName_ becomes "jane". A title
        // without " / " leaves userName_ unchanged, and a later matching title replaces an earlier
        // one.
        if (parts.size() > 1) userName_ = parts[1];
    }
}

void RSSParser::readItemChild(Entry& entry, const FeedElement& child) {
    if (child.is("title")) {
        // Only the first title of an item counts.
        if (!entry.title()) entry.setTitle(child.text());
    } else if (child.is("description")) {
        std::optional<std::string_view> prefix = child.prefix();
        // An unprefixed description becomes the summary and one with the media prefix the media
        // summary; descriptions with any other prefix are ignored.
        if (!prefix)
            entry.setSummary(child.textOrXMLString());
        else if (*prefix == "media")
            entry.setMediaSummary(child.text());
    } else if (child.is("encoded")) {
        entry.setContent(child.textOrXMLString());
    } else if (child.is("thumbnail")) {
        std::optional<std::string> url = child.attribute("url");
        // The url attribute wins; without it, the element's text becomes the thumbnail.
        entry.setThumbnail(url ? std::move(url) : child.text());
    } else if (child.is("content") || child.is("url") || child.is("link") || child.is("enclosure")) {
        auto link = storeLinksItem(child, entry.links());
        // The link just stored also gives a content element its media content URL.
        if (child.is("content")) entry.setMediaContentURL(link->href());
    } else if (child.is("guid")) {
        entry.setGuid(child.text());
    } else if (child.is("author")) {
        // author and creator share one slot, filled by whichever element comes first, so a second
        // author element is skipped.
        if (entry.author()) return;
        std::string author = platform::trimWhitespace(withoutLineEndsAndTabs(child.text().value_or("")));
        if (!author.empty()) {
            entry.setAuthor(std::move(author));
        } else {
            // Some services wrap the name: <author><nickName>name</nickName></author>.
            for (xmlNodePtr raw : FeedChildElements(child.node())) {
                if (FeedElement nickName(raw); nickName.is("nickName")) {
                    entry.setAuthor(nickName.text());
                    break;
                }
            }
        }
    } else if (child.is("creator")) {
        if (!entry.author()) entry.setAuthor(child.text());
    } else if (child.is("pubDate") || child.is("date")) {
        // The first date element wins, whether it is pubDate or date.
        if (!entry.updated()) entry.setUpdated(child.text());
    }
}

// Unlike in RSS items, a later title or creator here replaces an earlier one; only the date keeps
// its first value, and no geo data is read.
std::shared_ptr<Entry> RSSParser::entryFromRDFItem(xmlNodePtr item) {
    auto entry = std::make_shared<Entry>();
    for (xmlNodePtr raw : FeedChildElements(item)) {
        FeedElement child(raw);
        if (child.is("description")) {
            entry->setSummary(child.textOrXMLString());
        } else if (child.is("encoded")) {
            entry->setContent(child.textOrXMLString());
        } else if (child.is("link")) {
            storeLinksItem(child, entry->links());
        } else if (child.is("title")) {
            entry->setTitle(child.text());
        } else if (child.is("date")) {
            if (!entry->updated()) entry->setUpdated(child.text());
        } else if (child.is("creator")) {
            entry->setAuthor(child.text());
        }
    }
    return entry;
}
