#include "src/app/feeds/feed_parser.h"

#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_escape.h"
#include "platform/net/download_limit.h"
#include "platform/net/url_request.h"
#include "platform/ui/application.h"
#include "src/app/feeds/atom_parser.h"
#include "src/app/feeds/feed_document_building.h"
#include "src/app/feeds/unfinished_entry.h"
#include "src/app/feeds/rss_parser.h"
#include "src/formats/xml_element.h"

namespace {

// Long enough never to end a wait that only the download's end should end; the worker
// looks at its predicate every few milliseconds anyway.
constexpr double kWorkerWaitSeconds = 3600;

std::string cleanAddress(std::string_view address) {
    std::string trimmed = platform::trimWhitespaceAndNewlines(address);
    for (auto encoding : {platform::StringEncoding::UTF8, platform::StringEncoding::ISOLatin1,
                          platform::StringEncoding::ASCII}) {
        auto unescaped = platform::stringByReplacingPercentEscapesUsingEncoding(trimmed, encoding);
        if (!unescaped) continue;
        if (auto escaped = platform::stringByAddingPercentEscapesUsingEncoding(*unescaped, encoding)) return *escaped;
    }
    return {};
}

// An HTML document's root, whatever its case or prefix.
bool isWebPage(const CXMLElement& root) {
    std::string name = root.name().value_or("");
    if (auto colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
    return platform::lowercase(name) == "html";
}

}  // namespace

FeedParser::FeedParser(std::string feedURL, std::weak_ptr<FeedParserDelegate> owner, bool hasOwner)
    : feedURL_(std::move(feedURL)),
      owner_(std::move(owner)),
      ownerAddress_(owner_.lock().get()),
      hasOwner_(hasOwner) {}

std::shared_ptr<FeedParser> FeedParser::createWithURLId(std::string_view address,
                                                        std::weak_ptr<FeedParserDelegate> owner) {
    return std::make_shared<FeedParser>(cleanAddress(address), std::move(owner), true);
}

std::shared_ptr<FeedParser> FeedParser::createWithData(platform::Data data) {
    auto parser = std::make_shared<FeedParser>(std::string(), std::weak_ptr<FeedParserDelegate>(), false);
    parser->itemsData_ = std::move(data);
    parser->feedDone_ = float(parser->itemsData_.size());
    return parser;
}

platform::OperationQueue& FeedParser::feedQueue() {
    // For the whole run: an operation may still be running when everything else goes.
    static auto* queue = new platform::OperationQueue(2);
    return *queue;
}

std::shared_ptr<platform::URLConnection> FeedParser::urlConnection() const {
    std::lock_guard lock(mutex_);
    return urlConnection_;
}

platform::Data FeedParser::itemsData() const {
    std::lock_guard lock(mutex_);
    return itemsData_;
}

void FeedParser::parse() {
    VNX_LOG("starting to download and parse");
    auto self = shared_from_this();
    if (!owner_.expired()) {
        platform::RunLoop::main().post([self] {
            if (auto owner = self->owner_.lock()) owner->feedParserStartedCallback(self);
        });
    }
    feedQueue().addOperation(std::make_shared<platform::BlockOperation>([self] { self->parseInBackground(self->feedURL_); }));
}

void FeedParser::parseInBackground(const std::string& address) {
    VNX_LOG("parsing in background %@", address);
    {
        std::lock_guard lock(mutex_);
        itemsData_.clear();
    }
    auto url = platform::URL::URLWithString(address);
    if (!url) {
        VNX_LOG("connection did fail with error!");
        if (claimEnd()) endWithError("the feed's address is no address");
        return;
    }
    platform::URLRequest request(*url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
    request.setValueForHTTPHeaderField(std::string(kUserAgent), "User-Agent");

    platform::RunLoop& loop = platform::RunLoop::current();
    auto connection = platform::URLConnection::create(request, shared_from_this(), false);
    {
        std::lock_guard lock(mutex_);
        urlConnection_ = connection;
        // From the start, so a server that never answers still ends the download.
        if (!ended_) startTimerLocked();
    }
    connection->start();
    // The connection is served until it finishes, fails or goes silent, however long a
    // healthy download takes: a cut-off body would replace complete archived entries.
    while (!ended_) loop.runUntil([this] { return ended_.load(); }, kWorkerWaitSeconds);
    // Whichever path ended the download, its connection is torn down here, on its own
    // thread. A cancel from the main thread would post the clean-up to this loop, which
    // this worker may already have stopped running for good: the connection, its delegate
    // and the body would then stay counted in flight for the rest of the run. After a
    // finish, a failure or a cancel made here, this does nothing.
    connection->cancel();
}

bool FeedParser::claimEnd() {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    ended_ = true;
    stopTimerLocked();
    return true;
}

void FeedParser::startTimerLocked() {
    stopTimerLocked();
    std::weak_ptr<FeedParser> weak = weak_from_this();
    timeout_ = platform::Timer::create(kInactivityTimeout, false, [weak](platform::Timer& timer) {
        if (auto self = weak.lock()) self->inactivityTimerFired(timer);
    });
    platform::RunLoop::main().addTimer(timeout_, platform::kCommonModes);
}

void FeedParser::stopTimerLocked() {
    if (timeout_) timeout_->invalidate();
    timeout_.reset();
}

void FeedParser::inactivityTimerFired(platform::Timer& timer) {
    {
        std::lock_guard lock(mutex_);
        // A timer stopped by the worker a moment ago may still fire once; only the current
        // one counts, and only while the download is open.
        if (ended_ || timeout_.get() != &timer) return;
        ended_ = true;
        timeout_.reset();
    }
    // The worker sees the end and cancels the connection itself; from here on nothing it
    // receives is kept, so the body below is final.
    if (timerEndHookForTesting()) timerEndHookForTesting()();
    cutShort_ = true;
    VNX_LOG("no data for %g seconds, parsing what arrived", kInactivityTimeout);
    auto self = shared_from_this();
    callOwner([self](FeedParserDelegate& owner) { owner.feedParserProcessingCallback(self); });
    startProcessingData();
}

std::function<void()>& FeedParser::timerEndHookForTesting() {
    static std::function<void()> hook;
    return hook;
}

void FeedParser::setTimerEndHookForTesting(std::function<void()> hook) { timerEndHookForTesting() = std::move(hook); }

void FeedParser::connectionDidReceiveResponse(platform::URLConnection& connection,
                                              const platform::URLResponse& response) {
    if (ended_) return;
    VNX_LOG("receiving response");
    feedTotal_ = float(response.expectedContentLength());
    if (response.isHTTP() && (response.statusCode() < 200 || response.statusCode() > 299)) {
        // An error page is no feed: parsing it would hand the owner an empty feed as news.
        if (!claimEnd()) return;
        connection.cancel();
        VNX_LOG("feed server answered %d", response.statusCode());
        endWithError(platform::format("the feed server answered %d", response.statusCode()));
        return;
    }
    if (!platform::announcedLengthFitsDownloadLimit(response.expectedContentLength(), kDownloadLimitBytes))
        return endPastTheLimit(connection);
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        replyCharset_ = response.textEncodingName();
        startTimerLocked();
    }
    if (response.isHTTP() && !response.allHeaderFields().empty()) reportLoading();
}

void FeedParser::connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) {
    {
        std::unique_lock lock(mutex_);
        if (ended_) return;
        if (!platform::appendWithinDownloadLimit(itemsData_, data, kDownloadLimitBytes)) {
            lock.unlock();
            return endPastTheLimit(connection);
        }
        stopTimerLocked();
        feedDone_ = float(itemsData_.size());
        // Restarted before the owner is told, so the silence is measured from the bytes.
        startTimerLocked();
    }
    reportLoading();
}

void FeedParser::reportLoading() {
    auto self = shared_from_this();
    callOwner([self](FeedParserDelegate& owner) {
        // The inactivity timer may have ended the download while this call waited its turn.
        if (!self->ended_) owner.feedParserLoadingCallback(self);
    });
}

void FeedParser::connectionDidFinishLoading(platform::URLConnection&) {
    if (!claimEnd()) return;
    auto self = shared_from_this();
    callOwner([self](FeedParserDelegate& owner) { owner.feedParserProcessingCallback(self); });
    startProcessingData();
}

void FeedParser::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    if (!claimEnd()) return;
    VNX_LOG("connection did fail with error! %@", error.localizedDescription());
    endWithError("no connection to the feed server");
}

void FeedParser::endPastTheLimit(platform::URLConnection& connection) {
    if (!claimEnd()) return;
    connection.cancel();
    VNX_LOG("feed body past the %lu MB limit, download stopped: %@", (unsigned long)(kDownloadLimitBytes >> 20),
            platform::logExcerpt(feedURL_));
    endWithError("the feed is too large");
}

void FeedParser::endWithError(std::string reason) {
    if (!hasOwner_) return;
    std::weak_ptr<FeedParserDelegate> owner = owner_;
    platform::RunLoop::main().invoke([owner, &reason] {
        platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
        if (auto o = owner.lock()) o->feedParserDidEndWithError(reason);
    });
}

void FeedParser::callOwner(const std::function<void(FeedParserDelegate&)>& call) {
    if (owner_.expired()) return;
    platform::RunLoop::main().invoke([this, &call] {
        if (auto owner = owner_.lock()) call(*owner);
    });
}

std::shared_ptr<Feed> FeedParser::startProcessingData() {
    // The body no longer changes once the download has ended (the path that ended it runs
    // this), nor in a parser over data, which downloads nothing: it is read where it is.
    // A copy of a few megabytes made for every parse cost more than the time to copy it:
    // the heap sorts all its small free pieces when one that large is taken and given back.
    platform::Data withoutCut = cutShort_ ? withoutUnfinishedEntry(itemsData_) : platform::Data();
    const platform::Data& body = cutShort_ ? withoutCut : itemsData_;
    std::string replyCharset;
    {
        std::lock_guard lock(mutex_);
        replyCharset = replyCharset_;
    }
    platform::Error refusal;
    std::shared_ptr<CXMLDocument> document = buildFeedDocument(body, replyCharset, &refusal);
    if (refusal.isSet()) {
        VNX_LOG("feed refused: %@ (%@)", refusal.localizedDescription(), platform::logExcerpt(feedURL_));
        endWithError("the feed could not be read");
        return nullptr;
    }
    if (!document || !document->rootElement()) {
        VNX_LOG("no feed document in %lu bytes", (unsigned long)body.size());
        // A server that went silent before sending anything is told apart from one that
        // answered with something else.
        endWithError(cutShort_ && body.empty() ? platform::format("no answer from the feed server in %g s", kInactivityTimeout)
                                               : std::string("the reply is not a feed"));
        return nullptr;
    }
    if (isWebPage(*document->rootElement())) {
        // A login, portal or error page answered in the feed's place: read as a feed it
        // would be an empty one, and the list would call the failed refresh a fresh one.
        VNX_LOG("a web page, not a feed: %@", platform::logExcerpt(feedURL_));
        endWithError("a web page came, not a feed");
        return nullptr;
    }
    return parseDocument(document);
}

std::shared_ptr<Feed> FeedParser::parseDocument(const std::shared_ptr<CXMLDocument>& document) {
    auto root = document ? document->rootElement() : nullptr;
    if (!root) return nullptr;
    std::unique_ptr<AbstractParser> parser;
    if (root->name() == "feed")
        parser = std::make_unique<ATOMParser>(document, this);
    else
        parser = std::make_unique<RSSParser>(document, this);
    std::shared_ptr<Feed> feed = parser->parse();
    parser.reset();
    VNX_LOG("feed parsed %i items, calling back object %p", int(feed->entries().size()), ownerAddress_);
    callOwner([feed](FeedParserDelegate& o) { o.feedParserDoneCallback(feed); });
    return feed;
}

void FeedParser::feedParserIncrementProcessingProgress() {
    callOwner([](FeedParserDelegate& owner) { owner.feedParserIncrementProcessingProgress(); });
}
