#include "src/app/feeds/rss_parser.h"

#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "src/app/feeds/feed_xml_helpers.h"
#include "src/app/feeds/geo_parser.h"

namespace {

constexpr const char* kRDFNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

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
    if (!root) return feed_;

    std::optional<std::string> base = feedAttributeValue(*root, "base");
    VNX_LOG("attribute for name is %@", base.value_or("(null)"));
    feed_->setHost(base);

    int examined = 0;
    for (const auto& child : feedChildElements(*root)) {
        if (examined++ >= maxEntries_) break;
        if (child->name() == "channel") readChannel(*child);
    }

    CXMLNodes nodes = doc_->nodesForXPath(".//item");
    bool rdf = nodes.empty();
    if (rdf) nodes = doc_->nodesForXPathNamespaceMappings(".//rdf:RDF", platform::Dictionary{{"rdf", kRDFNamespace}});

    int read = 0;
    for (const auto& node : nodes) {
        if (read++ >= maxEntries_) break;
        auto entry = std::make_shared<Entry>();
        for (const auto& child : feedChildElements(*node)) {
            if (rdf) {
                if (child->name() == "item") {
                    if (hasRoomForEntry()) addObjectWithEntry(entryFromRDFItem(*child));
                    continue;
                }
            } else {
                geo.parseGeoWithEntryXmlElement(*entry, *child);
            }
            readItemChild(*entry, *child);
        }
        if (userName_ && feedHostContains("//" + twitterHost_)) entry->setAuthor(userName_);
        if (!rdf) addObjectWithEntry(entry);
    }
    return feed_;
}

void RSSParser::readChannel(const CXMLElement& channel) {
    for (const auto& link : channel.elementsForName("link")) storeLinksItem(*link, feed_->links());
    for (const auto& title : channel.elementsForName("title")) {
        if (!feedHostContains("//" + twitterHost_)) continue;
        // A user timeline is titled "<service> / <user name>".
        std::vector<std::string> parts = platform::split(title->stringValue().value_or(""), " / ");
        if (parts.size() > 1) userName_ = parts[1];
    }
}

void RSSParser::readItemChild(Entry& entry, const CXMLElement& child) {
    std::optional<std::string> name = child.name();
    if (!name) return;
    const std::string_view n = *name;
    if (n == "title") {
        if (!entry.title()) entry.setTitle(child.stringValue());
    } else if (n == "description") {
        std::optional<std::string> prefix = child.prefix();
        if (!prefix)
            entry.setSummary(feedTextOrXMLString(child));
        else if (*prefix == "media")
            entry.setMediaSummary(child.stringValue());
    } else if (n == "encoded") {
        entry.setContent(feedTextOrXMLString(child));
    } else if (n == "thumbnail") {
        std::optional<std::string> url = feedAttributeValue(child, "url");
        entry.setThumbnail(url ? url : child.stringValue());
    } else if (n == "content" || n == "url" || n == "link" || n == "enclosure") {
        auto link = storeLinksItem(child, entry.links());
        if (n == "content") entry.setMediaContentURL(link->href());
    } else if (n == "guid") {
        entry.setGuid(child.stringValue());
    } else if (n == "author") {
        if (entry.author()) return;
        std::string author = platform::trimWhitespace(withoutLineEndsAndTabs(child.stringValue().value_or("")));
        if (!author.empty()) {
            entry.setAuthor(std::move(author));
        } else {
            // Some services wrap the name: <author><nickName>name</nickName></author>.
            auto nickNames = child.elementsForName("nickName");
            if (!nickNames.empty()) entry.setAuthor(nickNames.front()->stringValue());
        }
    } else if (n == "creator") {
        if (!entry.author()) entry.setAuthor(child.stringValue());
    } else if (n == "pubDate" || n == "date") {
        if (!entry.updated()) entry.setUpdated(child.stringValue());
    }
}

std::shared_ptr<Entry> RSSParser::entryFromRDFItem(const CXMLElement& item) {
    auto entry = std::make_shared<Entry>();
    for (const auto& child : feedChildElements(item)) {
        std::optional<std::string> name = child->name();
        if (!name) continue;
        const std::string_view n = *name;
        if (n == "description") {
            entry->setSummary(feedTextOrXMLString(*child));
        } else if (n == "encoded") {
            entry->setContent(feedTextOrXMLString(*child));
        } else if (n == "link") {
            storeLinksItem(*child, entry->links());
        } else if (n == "title") {
            entry->setTitle(child->stringValue());
        } else if (n == "date") {
            if (!entry->updated()) entry->setUpdated(child->stringValue());
        } else if (n == "creator") {
            entry->setAuthor(child->stringValue());
        }
    }
    return entry;
}
