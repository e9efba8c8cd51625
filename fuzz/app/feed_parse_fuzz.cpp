// Fuzzes the whole parse of a downloaded feed body: the encoding chain, the document, the
// RSS/RDF or Atom parser the root element selects, GeoRSS, entities, dates and every
// entry's post-processing. The same document then goes through the other parser too, so
// RSS rules meet Atom documents and the other way round. The walk that finds the RSS items
// must find the nodes the descendant query ".//item" finds, in the same order.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target feed_parse_fuzz
//   build/fuzz/fuzz/app/feed_parse_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/log.h"
#include "src/app/feeds/atom_parser.h"
#include "src/app/feeds/feed_document_building.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/feeds/feed_xml_helpers.h"
#include "src/app/feeds/rss_parser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    platform::Data body(bytes, bytes + size);
    auto feed = FeedParser::createWithData(body)->startProcessingData();
    if (feed && feed->entries().size() > 100) __builtin_trap();

    auto document = buildFeedDocument(body);
    if (document) {
        CXMLNodes queried = document->nodesForXPath(".//item");
        std::vector<xmlNodePtr> walked = feedElementsNamed(document->node(), "item");
        if (walked.size() != queried.size()) __builtin_trap();
        for (std::size_t i = 0; i < walked.size(); ++i)
            if (walked[i] != queried.libXMLNode(i)) __builtin_trap();
    }
    if (document && document->rootElement()) {
        bool atom = document->rootElement()->name() == "feed";
        std::shared_ptr<Feed> other = atom ? RSSParser(document, nullptr).parse() : ATOMParser(document, nullptr).parse();
        if (!other || other->entries().size() > 100) __builtin_trap();
    }
    return 0;
}
