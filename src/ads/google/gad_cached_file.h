// GADCachedFile: one URL downloaded into a file of the Caches folder and revalidated with a
// conditional request each time it is asked to. Freshness is the server's to decide: every
// validation sends the file's modification time as "If-Modified-Since"; a 304 keeps the
// file, a 200 replaces it (atomically) and stamps it with the answer's "Last-Modified".
// The ad worker keeps one for each ad script and one for the ad document.
//
// The file is <Caches>/<host>/<hash of the URL, "%x">. A host that could not safely name a
// folder (anything but letters, digits, "." and "-", or "." or "..") gives no file, and its
// fetch fails without an error. A body past the download limit (platform/net/download_limit.h) is a
// failed fetch with a lost connection's error.
//
//   auto script = GADCachedFile::initWithDelegateURL(worker, scriptURL);
//   script->validate();       // -> cachedFileDownloadDidEnd / cachedFileDownloadDidFail
//   if (script->hasContent()) html = *script->content();
//
// The delegate is held weakly; a file that is let go while fetching reports nothing. Main
// thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/net/url_connection.h"

class GADCachedFile;

class GADCachedFileDelegate {
public:
    virtual ~GADCachedFileDelegate() = default;
    // The file holds usable content (new, or confirmed current by a 304).
    virtual void cachedFileDownloadDidEnd(GADCachedFile& file) = 0;
    // With the error, or with none for an unusable status or connection.
    virtual void cachedFileDownloadDidFail(GADCachedFile& file, const platform::Error* error) = 0;
    // An error stops the fetch; nullopt follows the redirect.
    virtual std::optional<platform::Error> cachedFileShouldRedirectToURL(GADCachedFile& file, const platform::URL& url) = 0;
};

class GADCachedFile : public std::enable_shared_from_this<GADCachedFile> {
public:
    static std::shared_ptr<GADCachedFile> initWithDelegateURL(std::weak_ptr<GADCachedFileDelegate> delegate,
                                                              platform::URL url);
    GADCachedFile(std::weak_ptr<GADCachedFileDelegate> delegate, platform::URL url);
    ~GADCachedFile();
    GADCachedFile(const GADCachedFile&) = delete;
    GADCachedFile& operator=(const GADCachedFile&) = delete;

    // Starts a fetch unless one is running.
    void validate();
    // Stops the fetch and drops what it received.
    void cancel();
    // As cancel(), then deletes the file.
    void invalidate();
    bool isFetching() const { return connection_ != nullptr; }

    bool hasContent() const;
    // The file as UTF-8 text; nullopt when it cannot be read.
    std::optional<std::string> content() const;
    // Empty when the URL's host cannot name a folder.
    const std::string& filePath() const;
    // The file's modification time as an HTTP date without zone; nullopt when the file
    // cannot be examined.
    std::optional<std::string> fileModificationDate() const;

    const platform::URL& sourceURL() const { return sourceURL_; }
    int httpStatusCode() const { return httpStatusCode_; }
    std::shared_ptr<GADCachedFileDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GADCachedFileDelegate> delegate) { delegate_ = std::move(delegate); }

    // The User-Agent sent with every fetch: the first one given in this launch.
    static void updateUserAgent(const std::string& userAgent);
    static std::string userAgent();

    std::string description() const;

    // The time of a "Last-Modified" text as the ad servers write it: read up to "GMT",
    // without a zone; nullopt when it is not such a date.
    static std::optional<platform::Date> dateFromLastModified(std::string_view text);

private:
    class ConnectionEvents;
    friend class ConnectionEvents;
    void cleanUp();
    void reportEnd();
    void reportFailure(const platform::Error* error);
    void didReceiveStatus(int status, const std::optional<std::string>& lastModified);
    bool allowRedirect(const platform::URL& url);
    void didFinish();
    // Stops a body that passed the download limit; the old file stays.
    void failOverLimit(const platform::URL& url);

    std::weak_ptr<GADCachedFileDelegate> delegate_;
    platform::URL sourceURL_;
    mutable std::optional<std::string> filePath_;
    std::shared_ptr<platform::URLConnection> connection_;  // the running fetch, null when idle
    platform::Data receivedData_;
    std::optional<std::string> receivedModificationDate_;
    int httpStatusCode_ = 0;
};
