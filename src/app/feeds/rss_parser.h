// RSSParser: reads RSS 2.0 (and 0.9x) documents, and RDF (RSS 1.0) documents whose items
// stand beside the channel, into a Feed: the channel's links, then up to 100 items with
// their titles, descriptions, content, links and enclosures, Media RSS thumbnails and
// content, authors, dates and GeoRSS locations. See AbstractParser for what happens to
// each entry before it is added.
//
//   RSSParser parser(document, owner);
//   std::shared_ptr<Feed> feed = parser.parse();
//
// One document, one parse, on one thread.
#pragma once

#include <optional>
#include <string>

#include "src/app/feeds/abstract_parser.h"
#include "src/app/feeds/feed_xml_helpers.h"

class RSSParser : public AbstractParser {
public:
    using AbstractParser::AbstractParser;

    std::shared_ptr<Feed> parse() override;

private:
    void readChannel(xmlNodePtr channel);
    void readItemChild(Entry& entry, const FeedElement& child);
    std::shared_ptr<Entry> entryFromRDFItem(xmlNodePtr item);

    std::optional<std::string> userName_;  // of a user-timeline feed, from the channel title
};
