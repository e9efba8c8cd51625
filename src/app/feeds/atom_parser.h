// ATOMParser: reads Atom documents (root "feed" in the Atom namespace) into a Feed: the
// feed's links, then up to 100 entries with their titles, content, summaries, thumbnails,
// links, ids, authors, dates and GeoRSS locations. See AbstractParser for what happens to
// each entry before it is added.
//
//   ATOMParser parser(document, owner);
//   std::shared_ptr<Feed> feed = parser.parse();
//
// One document, one parse, on one thread.
#pragma once

#include "src/app/feeds/abstract_parser.h"
#include "src/app/feeds/feed_xml_helpers.h"

class ATOMParser : public AbstractParser {
public:
    using AbstractParser::AbstractParser;

    std::shared_ptr<Feed> parse() override;

private:
    void readEntryChild(Entry& entry, const FeedElement& child);
};
