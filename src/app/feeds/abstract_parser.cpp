/*
 * Holds the entry processing that the RSS and Atom parsers share. storeLinksItem builds links as a
 * subclass walks its document, and the first address with a host name sets the feed's host.
 * addObjectWithEntry then finishes each entry in a fixed order: thumbnail, service-specific title
 * and author, trimmed links, guid, list text, display date and media summary. It then appends the
 * entry to feed_ and reports progress to the owner. imageSiteRoot caches the root that relative
 * image addresses are completed with.
 */
#include "src/app/feeds/abstract_parser.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "src/app/feeds/feed_addresses.h"
#include "src/app/feeds/feed_date_reading.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/feeds/feed_text_cleaning.h"
#include "src/app/feeds/feed_text_scanning.h"
#include "src/app/feeds/feed_xml_helpers.h"

namespace {

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

bool isMissingText(const std::optional<std::string>& text) {
    return !text || text->empty() || *text == "(null)";
}

}  // namespace

// addObjectWithEntry tries the three date patterns in this order; the service host names are read
// from settings once per parser.
AbstractParser::AbstractParser(std::shared_ptr<CXMLDocument> document, FeedParser* owner)
    : doc_(std::move(document)),
      owner_(owner),
      dateFormatArray_{"EEE, d MMM yyyy HH:mm:ss", "yyyy-MM-dd'T'HH:mm:ssz", "yyyy-MM-dd'T'HH:mm:SS"},
      twitterHost_(platform::Settings::value(kTwitterHostSetting)),
      twitterSearchHost_(platform::Settings::value(kTwitterSearchHostSetting)) {}

std::shared_ptr<Link> AbstractParser::storeLinksItem(const FeedElement& element,
                                                     std::vector<std::shared_ptr<Link>>& array) {
    std::optional<std::string> type = element.attribute("type");
    std::optional<std::string> title = element.attribute("title");
    std::optional<std::string> rel = element.attribute("rel");
    std::optional<std::string> address = element.attribute("href");
    // The address falls back from href to url to the element's text, so an element with neither
    // attribute uses its text.
    if (!address) address = element.attribute("url");
    if (!address) address = element.text();

    if (address) {
        // Pretty-printed feeds put the address of a <link> between line ends; the test for
        // a scheme must see the address itself.
        address = trimmedFeedText(std::move(*address));
        if (feed_ && feed_->host() && !feedAddressHasScheme(*address))
            address = completeFeedAddress(*address, *feed_->host());
    }
    const bool alternate = rel && *rel == "alternate";
    auto link = std::make_shared<Link>(std::move(address), std::move(rel), std::move(type), std::move(title));
    // Putting alternates at the front makes that link the one that guids and the image site root
    // are taken from.
    if (alternate)
        array.insert(array.begin(), link);
    else
        array.push_back(link);

    if (feed_ && !feed_->host() && link->href()) {
        if (auto hostName = feedAddressHostAndPort(*link->href())) feed_->setHost("http://" + *hostName);
    }
    return link;
}

std::optional<std::string> AbstractParser::formatDateWithFormat(std::string_view text, std::string_view format) const {
    return feedDisplayDate(text, format);
}

bool AbstractParser::feedHostContains(std::string_view fragment) const {
    // An empty fragment never matches, so an empty host setting turns that service's treatment
    // off.
    return feed_ && feed_->host() && !fragment.empty() && feed_->host()->find(fragment) != std::string::npos;
}

const std::optional<std::string>& AbstractParser::imageSiteRoot() {
    std::string_view link;
    if (!feed_->links().empty() && feed_->links().front()->href()) link = *feed_->links().front()->href();
    std::string_view host = feed_->host() ? std::string_view(*feed_->host()) : std::string_view();
    // The cache is keyed by the link and host text, which are compared on each call, so a change
    // to either one refills the root.
    if (!imageSiteRoot_.filled || link != imageSiteRoot_.link || host != imageSiteRoot_.host) {
        imageSiteRoot_.filled = true;
        imageSiteRoot_.link.assign(link);
        imageSiteRoot_.host.assign(host);
        std::optional<std::string> hostName;
        if (!link.empty()) hostName = feedAddressHostAndPort(link);
        if (!hostName && !host.empty()) hostName = feedAddressHostAndPort(host);
        imageSiteRoot_.root = hostName ? std::optional<std::string>("http://" + *hostName) : std::nullopt;
    }
    return imageSiteRoot_.root;
}

std::optional<std::string> AbstractParser::thumbnailFromBody(const std::string& body, Entry& entry, bool wanted) {
    // Images in bodies that carry a tracking pixel are the pixel, not a picture.
    constexpr std::string_view kTracking = "tracking";
    // memmem finds the word anywhere in the bytes, case-sensitively, including in ordinary prose.
    if (memmem(body.data(), body.size(), kTracking.data(), kTracking.size())) return std::nullopt;
    // The address is looked for as if the body were one line.
    std::string flat;
    std::string_view searched = body;
    // The copy is made only when a line break is present; otherwise the body is searched in place.
    if (body.find('\n') != std::string::npos || body.find('\r') != std::string::npos) {
        flat = body;
        std::erase_if(flat, isLineBreak);
        searched = flat;
    }
    auto captured = firstImageSource(searched);
    if (!captured) return std::nullopt;
    std::string_view source = *captured;
    std::string trimmed;
    if (!feedTextIsTrimmed(source)) {
        trimmed = platform::trimWhitespaceAndNewlines(source);
        source = trimmed;
    }

    const std::string* root = nullptr;
    // Addresses that start with "http" or have a scheme are kept as they are. Others use the site
    // root, and useHost is set even when the address is not wanted.
    if (!platform::hasPrefix(source, "http") && !feedAddressHasScheme(source)) {
        if (const std::optional<std::string>& siteRoot = imageSiteRoot()) {
            root = &*siteRoot;
            entry.setUseHost(true);
        }
    }
    if (!wanted) return std::nullopt;
    std::string address = root ? completeFeedAddress(source, *root) : std::string(source);
    // Unescaping runs only when a percent sign is present; e.g. "a%20b.jpg" becomes "a b.jpg".
    if (address.find('%') == std::string::npos) return address;  // nothing to unescape
    return platform::stringByReplacingPercentEscapesUsingEncoding(address, platform::StringEncoding::UTF8);
}

void AbstractParser::addObjectWithEntry(const std::shared_ptr<Entry>& entry) {
    if (!feed_ || !entry) return;

    // An empty or missing content falls back to the summary.
    const std::optional<std::string>& body =
        entry->content() && !entry->content()->empty() ? entry->content() : entry->summary();
    if (body) {
        // An entry with a thumbnail of its own keeps it, but its body's image still tells
        // whether the feed's host completes its addresses.
        auto thumbnail = thumbnailFromBody(*body, *entry, !entry->thumbnail());
        if (thumbnail) entry->setThumbnail(std::move(thumbnail));
    }
    if (!entry->thumbnail()) {
        // With several image links the last one wins, since each match overwrites the thumbnail.
        for (const auto& link : entry->links())
            if (link->type() && link->type()->find("image") != std::string::npos) entry->setThumbnail(link->href());
    }

    if (feedHostContains(twitterSearchHost_)) {
        // Search results name the author as "name (Full Name)" and carry the tweet as the author line.
        if (entry->author()) {
            const std::string& author = *entry->author();
            // e.g. the author "abc (Some Name)" gives the title "abc" and the author "Some Name".
            // Without " (", the whole author becomes the title and the author is left unchanged.
            std::size_t split = author.find(" (");
            entry->setTitle(author.substr(0, split));
            if (split != std::string::npos) {
                std::string rest = author.substr(split + 2);
                entry->setAuthor(rest.substr(0, rest.find(')')));
            }
        }
        entry->setType(std::string("twitterSearch"));
    } else if (feedHostContains(twitterHost_)) {
        if (entry->title()) entry->setTitle(cleanFeedText(*entry->title()));
        entry->setType(std::string("twitterUserTimeline"));
    } else if (entry->title()) {
        entry->setTitle(cleanFeedText(*entry->title()));
    }

    for (const auto& link : entry->links())
        if (link->href() && !feedTextIsTrimmed(*link->href())) link->setHref(trimmedFeedText(*link->href()));

    if (!entry->guid()) {
        if (!entry->links().empty())
            entry->setGuid(entry->links().front()->href().value_or("") + entry->title().value_or(""));
        else
            entry->setGuid(entry->title());
    }

    std::optional<std::string> description;
    // The summary is preferred over the content. When cleaning yields nothing, empty text or the
    // literal "(null)", the title and then the author stand in.
    if (entry->summary())
        description = cleanFeedText(*entry->summary());
    else if (entry->content())
        description = cleanFeedText(*entry->content());
    if (isMissingText(description)) description = entry->title();
    if (isMissingText(description)) description = entry->author();
    entry->setFormattedDescription(std::move(description));

    if (entry->updated()) {
        // The first format that reads the date replaces it with display text; when none does, the
        // raw date stays.
        for (const std::string& format : dateFormatArray_) {
            if (auto shown = formatDateWithFormat(*entry->updated(), format)) {
                entry->setUpdated(std::move(shown));
                break;
            }
        }
    }

    // A missing media summary copies the raw summary, uncleaned.
    if (entry->mediaSummary())
        entry->setMediaSummary(trimmedFeedText(*entry->mediaSummary()));
    else
        entry->setMediaSummary(entry->summary());

    feed_->entries().push_back(entry);
    if (owner_) owner_->feedParserIncrementProcessingProgress();
}
