// FeedParser: downloads one feed address and parses it off the main thread, reporting
// each stage to its owner on the main thread (see feed_parser_delegate.h).
//
//   auto parser = FeedParser::createWithURLId(address, screen);   // screen: weak owner
//   parser->parse();                      // queued on feedQueue(); the queue keeps it alive
//
// The download runs on the shared feed queue (at most two at once), each on its worker's
// own run loop: a GET that ignores local caches, a 30-second request time-out and the
// reader's own "User-Agent". A 20-second inactivity timer on the main run loop, started
// with the connection and again at the response and at every piece of data, cancels a
// download that has gone silent and parses what arrived (the worker, seeing the end,
// cancels its connection on its own thread). A healthy download is served to its end
// however long it takes. Processing (and the done or error callback) happens
// exactly once, whichever of finish, failure and timer comes first; a timer that ends the
// download parses on the main thread, a finished download on the worker.
//
// The body is kept in memory until it ends, so a server cannot make it endless: past
// kDownloadLimitBytes (or when a larger length is announced) the download is cancelled and
// ends in the error callback, with a log line that says so.
//
// The body's document is chosen by the encoding chain (feed_document_building.h); a root
// element "feed" selects the Atom parser, "html" (a web page served in the feed's place)
// ends in the error callback, any other selects the RSS/RDF parser.
//
// Thread-safety: parse() and the accessors may be called from any thread; the progress
// fields are atomic. startProcessingData() runs the whole parse on the calling thread
// (createWithData parsers, tests, benchmarks).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/operation_queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"
#include "platform/net/url_connection.h"
#include "src/app/model/feed.h"
#include "src/app/feeds/feed_parser_delegate.h"
#include "src/formats/xml_document.h"

class FeedParser : public platform::URLConnectionDelegate, public std::enable_shared_from_this<FeedParser> {
public:
    static constexpr const char* kUserAgent = "Corvalo Native i-Phone App Feed Reader 1.0";
    static constexpr double kRequestTimeout = 30;
    static constexpr double kInactivityTimeout = 20;
    // Far above real feeds (the largest, long podcast archives, run to a few megabytes),
    // and four times the limit on other bodies a peer chooses (download_limit.h).
    static constexpr std::size_t kDownloadLimitBytes = std::size_t(16) << 20;

    // initWithURL:id: — the address is trimmed of blanks and line ends and its percent
    // escapes are undone and written again (UTF-8, else ISO Latin 1, else ASCII).
    static std::shared_ptr<FeedParser> createWithURLId(std::string_view address,
                                                       std::weak_ptr<FeedParserDelegate> owner);
    // initWithData: a parser over bytes already downloaded, with no owner.
    static std::shared_ptr<FeedParser> createWithData(platform::Data data);

    // The shared queue of width 2 that runs every download.
    static platform::OperationQueue& feedQueue();

    // Reports the start to the owner (without waiting) and queues the download.
    void parse();

    // The cleaned address; empty when the address could not be cleaned.
    const std::string& feedURL() const { return feedURL_; }
    std::shared_ptr<platform::URLConnection> urlConnection() const;
    bool knownFeedLength() const { return knownFeedLength_; }
    void setKnownFeedLength(bool known) { knownFeedLength_ = known; }
    // Expected body length in bytes; -1 when the server did not announce it.
    float feedTotal() const { return feedTotal_; }
    void setFeedTotal(float total) { feedTotal_ = total; }
    // Bytes received so far.
    float feedDone() const { return feedDone_; }
    void setFeedDone(float done) { feedDone_ = done; }
    // A copy of the body received so far.
    platform::Data itemsData() const;

    // Parses the received body and reports done (or the error) to the owner; the parsed
    // feed, or null when the body holds no document.
    std::shared_ptr<Feed> startProcessingData();
    // Parses a document with the parser its root element calls for, then reports done.
    std::shared_ptr<Feed> parseDocument(const std::shared_ptr<CXMLDocument>& document);
    // Called by the parser after each entry; forwarded to the owner, waiting.
    void feedParserIncrementProcessingProgress();

    // URL connection events (on the worker's run loop).
    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const platform::URLResponse& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

    FeedParser(std::string feedURL, std::weak_ptr<FeedParserDelegate> owner, bool hasOwner);

    // Called on the main thread right after the inactivity timer has ended a download and
    // before anything else happens there (empty to remove): lets a test hold the main
    // thread at that point while the worker goes on.
    static void setTimerEndHookForTesting(std::function<void()> hook);

private:
    void parseInBackground(const std::string& address);
    // Claims the end of the download for the caller; false when another path has it.
    bool claimEnd();
    void startTimerLocked();
    void stopTimerLocked();
    void inactivityTimerFired(platform::Timer& timer);
    // Hides the network activity indicator and reports the error, and why, to the owner.
    void endWithError(std::string reason);
    // Ends the download of a body past kDownloadLimitBytes.
    void endPastTheLimit(platform::URLConnection& connection);
    void reportLoading();
    // Performs `call` with the owner on the main thread, waiting; nothing without an owner.
    void callOwner(const std::function<void(FeedParserDelegate&)>& call);
    static std::function<void()>& timerEndHookForTesting();

    const std::string feedURL_;
    const std::weak_ptr<FeedParserDelegate> owner_;
    const void* ownerAddress_;  // for the log only
    const bool hasOwner_;       // made with an owner (which may be gone by now)

    std::atomic<bool> knownFeedLength_{false};
    std::atomic<float> feedTotal_{-1};
    std::atomic<float> feedDone_{0};

    mutable std::mutex mutex_;  // guards everything below
    platform::Data itemsData_;
    std::string replyCharset_;  // the reply's charset, a label of the body's encoding
    std::shared_ptr<platform::URLConnection> urlConnection_;
    std::shared_ptr<platform::Timer> timeout_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> cutShort_{false};  // ended by the inactivity timer, not by the server
};
