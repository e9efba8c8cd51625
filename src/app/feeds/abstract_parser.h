// AbstractParser: what the RSS and Atom parsers share: storing links (completing relative
// addresses with the feed's host), reading dates, and the post-processing every entry goes
// through before it joins the feed (thumbnail from the body, cleaned title, guid, list
// text, display date), after which the owning download operation hears of the progress.
//
// A parser reads one parsed document once and hands back a new Feed:
//
//   RSSParser parser(document, feedParser.get());   // owner may be null
//   std::shared_ptr<Feed> feed = parser.parse();
//
// Relative addresses: an address with a scheme ("https:", "mailto:") is absolute and left
// alone; any other address is resolved against the feed's host when there is one and
// stays as it is when there is none. The feed's host is taken from the first address that
// has a host name.
//
// Entries from feeds of the microblogging service are recognised by the feed's host; its
// two host names are settings (the feeds of both are plain RSS).
//
// Used on one thread (the download operation's, or the main thread when a stalled
// download is parsed there), with its document.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/settings.h"
#include "src/app/model/entry.h"
#include "src/app/model/feed.h"
#include "src/app/model/link.h"
#include "src/formats/xml_document.h"

class FeedElement;

class FeedParser;

// Host name of the microblogging service whose user-timeline feeds get the author and kind
// treatment, and of its search service (tested first, as it contains the other).
inline constexpr platform::Setting kTwitterHostSetting{"feed_twitter_host", "twitter.com"};
inline constexpr platform::Setting kTwitterSearchHostSetting{"feed_twitter_search_host", "search.twitter.com"};

class AbstractParser {
public:
    // `owner` (not owned; may be null) hears feedParserIncrementProcessingProgress after
    // each entry is added.
    AbstractParser(std::shared_ptr<CXMLDocument> document, FeedParser* owner);
    virtual ~AbstractParser() = default;
    AbstractParser(const AbstractParser&) = delete;
    AbstractParser& operator=(const AbstractParser&) = delete;

    // The feed read from the document; the base reads nothing.
    virtual std::shared_ptr<Feed> parse() { return nullptr; }

    // Makes a Link of a "link", "enclosure", "content" ... element (address: the href
    // attribute, else url, else the text), puts it first in `array` when its rel is
    // "alternate" and last otherwise, and gives the feed its host when it has none.
    std::shared_ptr<Link> storeLinksItem(const FeedElement& element, std::vector<std::shared_ptr<Link>>& array);
    // The display text of a date read with `format`, or nothing.
    std::optional<std::string> formatDateWithFormat(std::string_view text, std::string_view format) const;
    // Post-processes the entry and appends it to the feed.
    void addObjectWithEntry(const std::shared_ptr<Entry>& entry);

    const std::shared_ptr<Feed>& feed() const { return feed_; }
    const std::shared_ptr<CXMLDocument>& doc() const { return doc_; }
    const std::vector<std::string>& dateFormatArray() const { return dateFormatArray_; }
    int maxEntries() const { return maxEntries_; }

protected:
    bool feedHostContains(std::string_view fragment) const;
    bool hasRoomForEntry() const { return feed_ && int(feed_->entries().size()) < maxEntries_; }

    std::shared_ptr<Feed> feed_;
    std::shared_ptr<CXMLDocument> doc_;
    FeedParser* owner_;
    std::vector<std::string> dateFormatArray_;
    int maxEntries_ = 100;
    std::string twitterHost_;
    std::string twitterSearchHost_;

private:
    // The thumbnail address of an <img> in the entry's body, made absolute; sets useHost
    // when the feed's host completed it. When the address is not `wanted`, only that is
    // worked out (and nothing handed back).
    std::optional<std::string> thumbnailFromBody(const std::string& body, Entry& entry, bool wanted);
    // "http://" and the host (and port) of the feed's first link, else of its host, that
    // addresses of images from the site's root are completed with; nothing when neither has
    // a host name. Read again only when the link or the host changes.
    const std::optional<std::string>& imageSiteRoot();

    struct SiteRoot {
        bool filled = false;
        std::string link;
        std::string host;
        std::optional<std::string> root;
    };
    SiteRoot imageSiteRoot_;
};
