/*
 * Fetches one URL into a file under the Caches folder and revalidates that file on request.
 * validate builds a conditional request and starts a connection whose events go to
 * ConnectionEvents; it holds the file weakly and passes each event to the file's private steps:
 * the status, each data chunk checked against the download limit, the finish, or the failure. When
 * a running fetch ends, cleanUp cancels the connection and drops received state before the
 * delegate hears through reportEnd or reportFailure. The User-Agent is shared by the whole process
 * in a mutex-guarded singleton, and one static formatter reads and writes every HTTP date.
 */
#include "src/ads/google/gad_cached_file.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/foundation/date_format.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/net/download_limit.h"

namespace {

// The process-wide User-Agent; the mutex guards value because the static accessors can be reached
// from any thread holding the singleton.
struct SharedUserAgent {
    std::mutex mutex;
    std::string value;
};

std::shared_ptr<SharedUserAgent> sharedUserAgent() {
    return platform::Singletons::instance<SharedUserAgent>([] { return std::make_shared<SharedUserAgent>(); });
}

// The dates the ad servers read and write: no zone, GMT implied.
const platform::DateFormatter& httpDateFormatter() {
    static const platform::DateFormatter formatter("EEE, dd MMM yyyy HH:mm:ss", "en_US_POSIX", "GMT");
    return formatter;
}

// 32-bit FNV-1a: the cache file's name must stay the same for the same URL in every run.
std::uint32_t urlHash(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// Accepts only letters, digits, "." and "-", so the host cannot add a path separator or climb out
// of the Caches folder; "ads.example.com" passes, while "a_b" or a host with a port colon gives no
// file.
bool isSafeFolderName(const std::string& host) {
    if (host.empty() || host == "." || host == "..") return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-') return false;
    return true;
}

}  // namespace

// Receives the connection's events and holds the file only weakly, so a running connection does
// not keep a released file alive; events for a file that is gone are dropped.
class GADCachedFile::ConnectionEvents : public platform::URLConnectionDelegate {
public:
    explicit ConnectionEvents(std::weak_ptr<GADCachedFile> file) : file_(std::move(file)) {}

    std::optional<platform::URLRequest> connectionWillSendRequest(platform::URLConnection&,
                                                                  const platform::URLRequest& request,
                                                                  const platform::URLResponse* redirectResponse) override {
        // The first request goes out unchanged; only redirects are put to the delegate, and
        // returning nullopt stops the connection there.
        if (!redirectResponse) return request;
        auto file = file_.lock();
        if (!file || !file->allowRedirect(request.url())) return std::nullopt;
        return request;
    }
    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override {
        auto file = file_.lock();
        if (!file) return;
        // A new response starts the body over, so bytes from an earlier response are discarded.
        file->receivedData_.clear();
        if (!platform::announcedLengthFitsDownloadLimit(response.expectedContentLength()))
            return file->failOverLimit(connection.currentRequest().url());
        // Non-HTTP responses skip the status step and leave httpStatusCode_ unchanged.
        if (response.isHTTP()) file->didReceiveStatus(response.statusCode(), response.valueForHeaderField("Last-Modified"));
    }
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override {
        auto file = file_.lock();
        if (file && !platform::appendWithinDownloadLimit(file->receivedData_, data)) file->failOverLimit(connection.currentRequest().url());
    }
    void connectionDidFinishLoading(platform::URLConnection&) override {
        if (auto file = file_.lock()) file->didFinish();
    }
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override {
        if (auto file = file_.lock()) {
            file->cleanUp();
            file->reportFailure(&error);
        }
    }

private:
    std::weak_ptr<GADCachedFile> file_;
};

std::shared_ptr<GADCachedFile> GADCachedFile::initWithDelegateURL(std::weak_ptr<GADCachedFileDelegate> delegate,
                                                                  platform::URL url) {
    return std::make_shared<GADCachedFile>(std::move(delegate), std::move(url));
}

GADCachedFile::GADCachedFile(std::weak_ptr<GADCachedFileDelegate> delegate, platform::URL url)
    : delegate_(std::move(delegate)), sourceURL_(std::move(url)) {}

// The delegate is dropped before the fetch is cancelled, so nothing about this file reaches it
// once destruction starts.
GADCachedFile::~GADCachedFile() {
    delegate_.reset();
    cleanUp();
}

// Only the first non-empty value sticks: update("A") then update("B") leaves "A"; an empty string
// leaves it unset for a later call.
void GADCachedFile::updateUserAgent(const std::string& userAgent) {
    auto shared = sharedUserAgent();
    std::lock_guard lock(shared->mutex);
    if (shared->value.empty()) shared->value = userAgent;
}

std::string GADCachedFile::userAgent() {
    auto shared = sharedUserAgent();
    std::lock_guard lock(shared->mutex);
    return shared->value;
}

// Worked out once and cached in the mutable field; an empty caches folder or an unacceptable host
// caches an empty string, which every reader below treats as no file. For example, host
// "ads.example.com" gives <Caches>/ads.example.com/<lowercase hex hash without leading zeros>.
const std::string& GADCachedFile::filePath() const {
    if (!filePath_) {
        std::string host = sourceURL_.host().value_or("");
        std::string caches = platform::Sandbox::cachesDirectory();
        if (caches.empty() || !isSafeFolderName(host)) filePath_ = std::string();
        else
            filePath_ = platform::joinPath(platform::joinPath(caches, host),
                                           platform::format("%x", unsigned(urlHash(sourceURL_.absoluteString()))));
    }
    return *filePath_;
}

bool GADCachedFile::hasContent() const { return !filePath().empty() && platform::fileExists(filePath()); }

// Unreadable files and bytes that are not valid UTF-8 both come back as nullopt.
std::optional<std::string> GADCachedFile::content() const {
    if (filePath().empty()) return std::nullopt;
    auto text = platform::readFileString(filePath());
    if (!text || !platform::isValidUTF8(*text)) return std::nullopt;
    return text;
}

std::optional<std::string> GADCachedFile::fileModificationDate() const {
    if (filePath().empty()) return std::nullopt;
    auto date = platform::modificationDate(filePath());
    if (!date) return std::nullopt;
    return httpDateFormatter().stringFromDate(*date);
}

// Fails synchronously, inside this call, when there is no file path or the request cannot be
// handled. The request bypasses the URL system's own cache, so only the server's answer to
// If-Modified-Since decides freshness. The date is sent only when a file already exists; otherwise
// the server sends the full body.
void GADCachedFile::validate() {
    if (connection_) return;
    if (filePath().empty()) {
        reportFailure(nullptr);
        return;
    }
    platform::URLRequest request(sourceURL_, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.setHTTPShouldHandleCookies(true);
    if (std::string agent = userAgent(); !agent.empty()) request.setValueForHTTPHeaderField(agent, "User-Agent");
    if (hasContent())
        if (auto since = fileModificationDate()) request.setValueForHTTPHeaderField(*since, "If-Modified-Since");

    receivedData_.clear();
    if (!platform::URLConnection::canHandleRequest(request)) {
        reportFailure(nullptr);
        return;
    }
    connection_ = platform::URLConnection::connectionWithRequest(
        request, std::make_shared<ConnectionEvents>(weak_from_this()));
    if (!connection_) reportFailure(nullptr);
}

void GADCachedFile::cancel() { cleanUp(); }

void GADCachedFile::invalidate() {
    cleanUp();
    if (!filePath().empty()) platform::removeItem(filePath());
}

void GADCachedFile::cleanUp() {
    // The connection is taken out of the field before it is cancelled, so isFetching is already
    // false while cancel runs.
    if (auto connection = std::move(connection_)) connection->cancel();
    connection_.reset();
    receivedData_.clear();
    receivedModificationDate_.reset();
}

void GADCachedFile::reportEnd() {
    // Holding a reference keeps this object alive if the delegate drops its last one during the
    // callback.
    auto keepAlive = shared_from_this();
    if (auto d = delegate_.lock()) d->cachedFileDownloadDidEnd(*this);
}

void GADCachedFile::reportFailure(const platform::Error* error) {
    auto keepAlive = shared_from_this();
    if (auto d = delegate_.lock()) d->cachedFileDownloadDidFail(*this, error);
}

// A 200 lets the body keep arriving and remembers its Last-Modified. A 304 stops the fetch and
// reports success with the old file. Any other status, such as 404, stops it and reports failure
// with no error.
void GADCachedFile::didReceiveStatus(int status, const std::optional<std::string>& lastModified) {
    httpStatusCode_ = status;
    if (status == 200) {
        receivedModificationDate_ = lastModified;
        return;
    }
    auto keepAlive = shared_from_this();
    cleanUp();
    if (status == 304) reportEnd();
    else reportFailure(nullptr);
}

// cleanUp runs first so the connection stops and the partial body is dropped; the file on disk is
// not touched.
void GADCachedFile::failOverLimit(const platform::URL& url) {
    auto keepAlive = shared_from_this();
    cleanUp();
    platform::Error error = platform::downloadLimitError(url);
    reportFailure(&error);
}

// With no delegate, redirects are followed. A refusal cancels the fetch and reports the delegate's
// own error.
bool GADCachedFile::allowRedirect(const platform::URL& url) {
    auto keepAlive = shared_from_this();
    auto d = delegate_.lock();
    std::optional<platform::Error> refusal = d ? d->cachedFileShouldRedirectToURL(*this, url) : std::nullopt;
    if (!refusal) return true;
    cleanUp();
    reportFailure(&*refusal);
    return false;
}

void GADCachedFile::didFinish() {
    auto keepAlive = shared_from_this();
    // Body and date are moved out first because cleanUp clears both fields.
    platform::Data body = std::move(receivedData_);
    std::optional<std::string> lastModified = std::move(receivedModificationDate_);
    cleanUp();

    // The host folder is everything before the last "/" of the path; it is created on the first
    // write.
    const std::string folder = filePath().substr(0, filePath().rfind('/'));
    platform::Error error;
    bool written = (platform::fileExists(folder) || platform::createDirectory(folder, &error)) &&
                   platform::writeFileAtomically(filePath(), body, &error);
    if (!written) {
        reportFailure(&error);
        return;
    }
    // The file's times come from the server's date before anyone hears of it, so the
    // next validation (which a delegate may start at once) sends the right date.
    if (lastModified)
        if (auto date = dateFromLastModified(*lastModified))
            platform::setModificationDate(filePath(), platform::Date{std::floor(date->seconds)});
    reportEnd();
}

std::string GADCachedFile::description() const {
    return platform::format("<%@: %p> url: %@  file: %@", "GADCachedFile", static_cast<const void*>(this),
                            sourceURL_.absoluteString(), filePath());
}

// Anything from "GMT" on is cut off, so "<day>, <dd> <Mon> <yyyy> <hh:mm:ss> GMT" is read as its
// first part; a text without "GMT" is read whole.
std::optional<platform::Date> GADCachedFile::dateFromLastModified(std::string_view text) {
    std::size_t zone = text.find("GMT");
    if (zone != std::string_view::npos) text = text.substr(0, zone);
    // The cut leaves the blank before the zone; the reading is of the date alone.
    return httpDateFormatter().dateFromString(platform::trimWhitespace(text));
}
