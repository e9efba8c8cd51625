// FeedParserDelegate: the owner of a feed download (a feed or album screen) hears each
// stage of it on the main thread. Every callback is optional; the defaults do nothing.
//
// The download waits for every callback but the first, so an owner may read and change
// the parser's progress fields (feedTotal, feedDone, knownFeedLength) while it is called.
// The owner is held weakly: one that is gone simply hears nothing more.
//
// Order: started, then loading (at the response and after each piece of the body), then
// processing (the download ended: complete, or stalled for 20 s), then one
// incrementProcessingProgress per entry and done with the new feed. A download that fails
// (no connection, a reply that is not 2xx, a body with no document in it) ends in
// didEndWithError instead of done, with why in a few plain words the reader may be shown
// ("the feed server answered 500"), and the owner keeps the feed it has.
#pragma once

#include <memory>
#include <string>

class Feed;
class FeedParser;

class FeedParserDelegate {
public:
    virtual ~FeedParserDelegate() = default;
    virtual void feedParserStartedCallback(const std::shared_ptr<FeedParser>& parser) {}
    virtual void feedParserLoadingCallback(const std::shared_ptr<FeedParser>& parser) {}
    virtual void feedParserProcessingCallback(const std::shared_ptr<FeedParser>& parser) {}
    virtual void feedParserIncrementProcessingProgress() {}
    virtual void feedParserDoneCallback(const std::shared_ptr<Feed>& feed) {}
    virtual void feedParserDidEndWithError(const std::string& reason) {}
};
