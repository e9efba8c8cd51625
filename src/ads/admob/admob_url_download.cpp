/*
 * Runs one HTTP request per load call. It builds the request with the library's headers, then
 * performs it synchronously on a detached thread or through an asynchronous connection on the main
 * run loop, whose events the nested Connection forwards. Both roads end in failWithCode or report,
 * which read the delegate and callback under mutex_ and call it outside the lock. All mutable
 * state sits behind mutex_. Once cancelled_ is set, report calls nothing and a road not yet begun
 * does not start.
 */
#include "src/ads/admob/admob_url_download.h"

#include <atomic>

#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/thread.h"
#include "platform/net/download_limit.h"
#include "platform/net/url_connection.h"

namespace {

// Seconds before a request times out.
constexpr double kRequestTimeout = 15;
constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";
// Process-wide count, raised before the thread starts so a waiter sees the download at once.
std::atomic<int> backgroundDownloads{0};

}  // namespace

// Hears the main-loop connection and hands its events to the download. The connection
// keeps this object, and through it the download, alive until it ends or is cancelled.
class AdMobURLDownload::Connection : public platform::URLConnectionDelegate {
public:
    explicit Connection(std::shared_ptr<AdMobURLDownload> download) : download_(std::move(download)) {}

    void start(const platform::URLRequest& request, const std::shared_ptr<Connection>& self) {
        // The Connection passes its own shared pointer as the delegate.
        connection_ = platform::URLConnection::create(request, self, false);
        connection_->start();
    }
    void cancel() {
        if (connection_) connection_->cancel();
    }

    std::optional<platform::URLRequest> connectionWillSendRequest(platform::URLConnection&,
                                                                  const platform::URLRequest& request,
                                                                  const platform::URLResponse* redirectResponse) override {
        download_->setRedirectFreeURL(redirectResponse ? std::optional(redirectResponse->url()) : std::nullopt);
        // Returning the request as given lets each redirect go ahead.
        return request;
    }
    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override {
        // Each response starts the body afresh, so bytes from an earlier response are dropped.
        download_->clearData();
        // A 404 cancels the connection, then fails with code -3 and "HTTP status 404".
        if (response.statusCode() > 399) {
            connection.cancel();
            download_->failWithCode(kAdMobURLDownloadHTTPStatusError,
                                    platform::format("HTTP status %d", response.statusCode()));
        } else if (!platform::announcedLengthFitsDownloadLimit(response.expectedContentLength())) {
            giveUp(connection);
        }
    }
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override {
        if (!download_->appendData(data)) giveUp(connection);
    }
    void connectionDidFinishLoading(platform::URLConnection&) override { download_->report(true); }
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override {
        download_->failWithCode(kAdMobURLDownloadConnectionFailedError, error.localizedDescription());
    }

private:
    // A body past the download limit is not read on: the download fails as a lost connection.
    void giveUp(platform::URLConnection& connection) {
        // The limit error is built from the current request's URL; only its description passes on,
        // under code -4.
        platform::Error error = platform::downloadLimitError(connection.currentRequest().url());
        connection.cancel();
        download_->failWithCode(kAdMobURLDownloadConnectionFailedError, error.localizedDescription());
    }

    std::shared_ptr<AdMobURLDownload> download_;
    std::shared_ptr<platform::URLConnection> connection_;
};

std::shared_ptr<AdMobURLDownload> AdMobURLDownload::create() {
    // Built with new because the constructor is private and make_shared cannot reach it.
    return std::shared_ptr<AdMobURLDownload>(new AdMobURLDownload());
}

AdMobURLDownload::~AdMobURLDownload() = default;

void AdMobURLDownload::loadContentsOfURLAtString(std::optional<std::string_view> url) {
    loadContentsOfURLAtStringPostBodyContentType(url, std::nullopt, std::nullopt);
}

void AdMobURLDownload::loadContentsOfURLAtStringPostBodyContentType(std::optional<std::string_view> url,
                                                                    std::optional<platform::Data> postBody,
                                                                    std::optional<std::string> contentType) {
    // A null or empty URL fails at once, and the failure callback runs on the caller's thread
    // before this returns.
    if (!url || url->empty()) {
        failWithCode(kAdMobURLDownloadEmptyURLError, "The URL is empty.");
        return;
    }
    // The trimmed string is kept as targetURL even when it does not parse, and redirectFreeURL_
    // restarts from the parsed address.
    std::string trimmed = platform::trimWhitespaceAndNewlines(*url);
    std::optional<platform::URL> address = platform::URL::URLWithString(trimmed);
    unsigned policy;
    bool background;
    {
        std::lock_guard lock(mutex_);
        targetURL_ = trimmed;
        redirectFreeURL_ = address;
        // Policy and road are read once under the lock, so a setter running concurrently cannot
        // split them.
        policy = cachePolicy_;
        background = inBackground_;
    }
    // An unparsable string fails with code -2, after targetURL has been recorded.
    if (!address) {
        failWithCode(kAdMobURLDownloadNoConnectionError, "No connection can be made for the URL.");
        return;
    }

    platform::URLRequest request(*address, static_cast<platform::URLRequestCachePolicy>(policy), kRequestTimeout);
    request.setValueForHTTPHeaderField(userAgent(), "USER-AGENT");
    // The identifier header goes out only when the device has one.
    if (auto isu = hashedISU()) request.setValueForHTTPHeaderField(*isu, "X-ADMOB-ISU");
    if (postBody) {
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::move(*postBody));
        // A content type is set only with a body.
        request.setValueForHTTPHeaderField(contentType ? *contentType : std::string(kDefaultContentType), "CONTENT-TYPE");
    }

    // This pointer keeps the download alive across the thread or the posted block.
    auto self = shared_from_this();
    if (background) {
        ++backgroundDownloads;
        platform::Thread::detach("AdMobURLDownload", [self, request]() mutable {
            // Done's destructor lowers the count on any exit from the block, after the explicit
            // reset below.
            struct Done {
                ~Done() { --backgroundDownloads; }
            } done;
            self->performInBackground(request);
            self.reset();  // what the download held goes before the count drops
        });
    } else if (platform::RunLoop::isMainThread()) {
        performOnMainLoop(request);
    } else {
        platform::RunLoop::main().post([self, request] { self->performOnMainLoop(request); });
    }
}

int AdMobURLDownload::backgroundDownloadsInFlight() { return backgroundDownloads.load(); }

void AdMobURLDownload::performInBackground(const platform::URLRequest& request) {
    {
        std::lock_guard lock(mutex_);
        // A download cancelled before its thread ran does no network work; otherwise the last
        // run's data and error are cleared.
        if (cancelled_) return;
        data_.clear();
        error_ = platform::Error();
    }
    std::optional<platform::URLResponse> response;
    platform::Error error;
    // The body is capped at kDownloadLimitBytes; with no body the underlying error's own code is
    // reported.
    std::optional<platform::Data> body = platform::URLConnection::sendSynchronousRequest(request, &response, &error,
                                                                                        platform::kDownloadLimitBytes);
    if (!body) {
        failWithCode(error.code, error.localizedDescription());
        return;
    }
    // An error page is a failure on this road too, never a body handed to the success callback.
    if (response && response->statusCode() > 399) {
        failWithCode(kAdMobURLDownloadHTTPStatusError, platform::format("HTTP status %d", response->statusCode()));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // The body is stored under the lock before report hands it to the callback.
        data_ = std::move(*body);
    }
    report(true);
}

void AdMobURLDownload::performOnMainLoop(const platform::URLRequest& request) {
    if (!platform::URLConnection::canHandleRequest(request)) {
        failWithCode(kAdMobURLDownloadNoConnectionError, "No connection can be made for the URL.");
        return;
    }
    // The Connection holds this download and activeConnection_ holds the Connection; report and
    // cancel break that cycle by moving activeConnection_ out.
    auto connection = std::make_shared<Connection>(shared_from_this());
    {
        std::lock_guard lock(mutex_);
        // Cancelled between the load and this posted run: nothing starts, and the new Connection
        // is dropped.
        if (cancelled_) return;
        data_.clear();
        activeConnection_ = connection;
    }
    // Started after the lock is released; its event handlers call download methods that take
    // mutex_ themselves.
    connection->start(request, connection);
}

void AdMobURLDownload::cancel() {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        // Clearing the delegate and callbacks too means nothing is called even if a background
        // thread is already mid-request; report finds cancelled_ set.
        cancelled_ = true;
        connection = std::move(activeConnection_);
        data_.clear();
        delegate_.reset();
        successSelector_ = nullptr;
        failureSelector_ = nullptr;
    }
    // The connection is cancelled outside the lock.
    if (connection) connection->cancel();
}

void AdMobURLDownload::failWithCode(long code, const std::string& description) {
    {
        std::lock_guard lock(mutex_);
        // A failure never leaves a partial body in data().
        data_.clear();
        error_ = platform::Error::withDescription(kAdMobURLDownloadErrorDomain, code, description);
    }
    report(false);
}

void AdMobURLDownload::report(bool success) {
    auto self = shared_from_this();  // alive through the callback, whatever the delegate drops
    Selector selector;
    std::shared_ptr<void> delegate;
    std::shared_ptr<Connection> finished;
    {
        std::lock_guard lock(mutex_);
        // Moved out even when cancelled or when the delegate is gone, so the Connection cycle is
        // always broken; finished is released when report returns.
        finished = std::move(activeConnection_);
        if (cancelled_) return;
        delegate = delegate_.lock();
        // The delegate is only checked for being alive and held across the call; the callback
        // receives the download, not the delegate.
        if (!delegate) return;
        selector = success ? successSelector_ : failureSelector_;
    }
    // Called outside the lock, so the callback may read data() or error(); an empty callback does
    // nothing.
    if (selector) selector(*this);
}

void AdMobURLDownload::setRedirectFreeURL(std::optional<platform::URL> url) {
    std::lock_guard lock(mutex_);
    redirectFreeURL_ = std::move(url);
}

bool AdMobURLDownload::appendData(const platform::Data& bytes) {
    std::lock_guard lock(mutex_);
    return platform::appendWithinDownloadLimit(data_, bytes);
}

void AdMobURLDownload::clearData() {
    std::lock_guard lock(mutex_);
    data_.clear();
}

// Unset identifier or URL show as "(null)".
std::string AdMobURLDownload::description() const {
    std::lock_guard lock(mutex_);
    return platform::format("<AdMobURLDownload %p identifier:%@ url:%@>", static_cast<const void*>(this),
                            identifier_ ? *identifier_ : std::string("(null)"),
                            targetURL_ ? *targetURL_ : std::string("(null)"));
}

// Each accessor below takes mutex_ and returns a copy, so it may be called from any thread,
// including a background callback.
std::optional<std::string> AdMobURLDownload::identifier() const {
    std::lock_guard lock(mutex_);
    return identifier_;
}
void AdMobURLDownload::setIdentifier(std::optional<std::string> identifier) {
    std::lock_guard lock(mutex_);
    identifier_ = std::move(identifier);
}
std::weak_ptr<void> AdMobURLDownload::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}
void AdMobURLDownload::setDelegate(std::weak_ptr<void> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}
void AdMobURLDownload::setSuccessSelector(Selector selector) {
    std::lock_guard lock(mutex_);
    successSelector_ = std::move(selector);
}
void AdMobURLDownload::setFailureSelector(Selector selector) {
    std::lock_guard lock(mutex_);
    failureSelector_ = std::move(selector);
}
platform::Data AdMobURLDownload::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}
platform::Error AdMobURLDownload::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}
std::optional<std::string> AdMobURLDownload::targetURL() const {
    std::lock_guard lock(mutex_);
    return targetURL_;
}
std::optional<platform::URL> AdMobURLDownload::redirectFreeURL() const {
    std::lock_guard lock(mutex_);
    return redirectFreeURL_;
}
unsigned AdMobURLDownload::cachePolicy() const {
    std::lock_guard lock(mutex_);
    return cachePolicy_;
}
// The policy is read when a load starts; a change affects only the next load.
void AdMobURLDownload::setCachePolicy(unsigned policy) {
    std::lock_guard lock(mutex_);
    cachePolicy_ = policy;
}
platform::Value AdMobURLDownload::userInfo() const {
    std::lock_guard lock(mutex_);
    return userInfo_;
}
void AdMobURLDownload::setUserInfo(platform::Value userInfo) {
    std::lock_guard lock(mutex_);
    userInfo_ = std::move(userInfo);
}
bool AdMobURLDownload::inBackground() const {
    std::lock_guard lock(mutex_);
    return inBackground_;
}
// Read when a load starts; changing it does not move a download already running.
void AdMobURLDownload::setInBackground(bool inBackground) {
    std::lock_guard lock(mutex_);
    inBackground_ = inBackground;
}
