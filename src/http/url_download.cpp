/*
 * Runs each download as one operation on a single-width queue: the operation hands its address to
 * URLDownload::startDownload, which builds an http(s) request, starts the connection, and spins
 * the queue thread's run loop until the connection ends or the operation is cancelled. The
 * connection callbacks gather the body, and deliver or reportFailure run the target's selector on
 * the main thread, on the starter's account. Cancelling goes through the operation's mutex: cancel
 * marks the operation and drops its downloader there, and adoptConnection refuses a connection
 * once that mark is set.
 */
#include "src/http/url_download.h"

#include <cctype>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_escape.h"
#include "platform/net/url_request.h"

namespace {

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::optional<platform::URL> downloadableURL(std::string_view address) {
    auto escaped = URLDownload::escapedAddress(address);
    if (!escaped) return std::nullopt;
    auto url = platform::URL::URLWithString(*escaped);
    if (!url || !url->scheme()) return std::nullopt;
    std::string scheme = *url->scheme();
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return url;
}

}  // namespace

// ---- URLDownloadOperation

URLDownloadOperation::URLDownloadOperation(std::shared_ptr<URLDownload> target, std::string address)
    : target_(std::move(target)), address_(std::move(address)) {}

// The downloader is taken out under the lock, so cancel and main never both end up holding it. A
// cancel that came first leaves target null, and nothing is fetched.
void URLDownloadOperation::main() {
    std::shared_ptr<URLDownload> target;
    {
        std::lock_guard lock(mutex_);
        target = std::move(target_);
    }
    if (target && !isCancelled()) target->startDownload(address_);
}

// The connection is read before the mark, and it is cancelled outside the lock, so the
// connection's own cancel never runs with mutex_ held.
void URLDownloadOperation::cancel() {
    std::shared_ptr<platform::URLConnection> connection;
    std::shared_ptr<URLDownload> target;
    {
        std::lock_guard lock(mutex_);
        connection = urlConnection_.lock();
        // Marked under the lock, so a connection adopted after this never starts.
        platform::Operation::cancel();
        target = std::move(target_);
    }
    if (connection) connection->cancel();
}

std::shared_ptr<platform::URLConnection> URLDownloadOperation::urlConnection() const {
    std::lock_guard lock(mutex_);
    return urlConnection_.lock();
}

// Taking the same lock as cancel means a connection is either recorded before the cancel mark, and
// then cancelled by cancel, or refused after it.
bool URLDownloadOperation::adoptConnection(const std::shared_ptr<platform::URLConnection>& connection) {
    std::lock_guard lock(mutex_);
    if (isCancelled()) return false;
    urlConnection_ = connection;
    return true;
}

void URLDownloadOperation::forgetConnection() {
    std::lock_guard lock(mutex_);
    urlConnection_.reset();
}

// ---- URLDownload

std::shared_ptr<URLDownload> URLDownload::initWithURLSenderSelectorTag(std::string address, std::weak_ptr<void> sender,
                                                                       Selector selector, std::any tag,
                                                                       FailureSelector failure) {
    // starter_ is set before the operation is queued, because the queue thread may start the
    // download at once. The operation holds the downloader strongly, and the downloader holds the
    // operation only weakly.
    auto download =
        std::make_shared<URLDownload>(std::move(sender), std::move(selector), std::move(tag), std::move(failure));
    download->starter_ = StartersAccount::ofCaller();
    auto operation = std::make_shared<URLDownloadOperation>(download, std::move(address));
    download->operation_ = operation;
    downloadQueue().addOperation(operation);
    return download;
}

URLDownload::URLDownload(std::weak_ptr<void> sender, Selector selector, std::any tag, FailureSelector failure)
    : requestedObject_(std::move(sender)),
      notificationSelector_(std::move(selector)),
      failureSelector_(std::move(failure)),
      objectIdentifier_(std::move(tag)) {}

platform::OperationQueue& URLDownload::downloadQueue() {
    // Never destroyed: a queue torn down at exit would wait for a download that waits for
    // the main thread.
    static auto* queue = new platform::OperationQueue(1);
    return *queue;
}

// Text outside existing escapes is gathered in pending and escaped in runs. For example "a b%41"
// becomes "a%20b" followed by "%41" kept verbatim. A '%' without two hex digits after it, as in a
// trailing "%4", is treated as plain text. If any run fails to encode in UTF-8, the whole result
// is nothing.
std::optional<std::string> URLDownload::escapedAddress(std::string_view address) {
    std::string out;
    std::string pending;
    auto flush = [&]() -> bool {
        if (pending.empty()) return true;
        auto escaped = platform::stringByAddingPercentEscapesUsingEncoding(pending, platform::StringEncoding::UTF8);
        if (!escaped) return false;
        out += *escaped;
        pending.clear();
        return true;
    };
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '%' && i + 2 < address.size() && isHexDigit(address[i + 1]) && isHexDigit(address[i + 2])) {
            if (!flush()) return std::nullopt;
            out.append(address.substr(i, 3));
            i += 2;
        } else {
            pending += address[i];
        }
    }
    if (!flush()) return std::nullopt;
    return out;
}

bool URLDownload::canDownloadAddress(std::string_view address) { return downloadableURL(address).has_value(); }

void URLDownload::startDownload(const std::string& address) {
    address_ = address;
    auto operation = operation_.lock();
    auto url = downloadableURL(address);
    if (!url || !operation) {
        VNX_LOG("failed to create a connection for the downloader");
        reportFailure();
        return;
    }
    // The local cache is ignored, so every download is fetched anew. The 10-second timeout is the
    // silence limit.
    platform::URLRequest request(*url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeoutInterval);
    auto connection = platform::URLConnection::create(request, shared_from_this(), false);
    if (!connection) {
        VNX_LOG("failed to create a connection for the downloader");
        reportFailure();
        return;
    }
    urlData_.clear();
    // A refused connection has not been started, so it is simply dropped. The target hears
    // nothing, matching a cancelled download.
    if (!operation->adoptConnection(connection)) return;
    downloadConnection_ = connection;
    connection->start();

    // Served until the server is done, the connection fails (10 s of silence included),
    // or the queue is cancelled.
    auto& loop = platform::RunLoop::current();
    // The run loop is served in slices of up to 60 seconds. The outer while repeats them, so a
    // long download is never cut off by the slice length.
    auto over = [&] { return ended_.load() || operation->isCancelled(); };
    while (!over()) loop.runUntil(over, 60);
    // The connection is cancelled whatever ended the wait, then released from both the operation
    // and the downloader.
    connection->cancel();
    operation->forgetConnection();
    downloadConnection_.reset();
}

void URLDownload::connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) {}

void URLDownload::connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) {
    urlData_.insert(urlData_.end(), data.begin(), data.end());
}

void URLDownload::connectionDidFinishLoading(platform::URLConnection& connection) {
    // ended_ is set only after deliver returns, and deliver waits for the main thread. The queue
    // thread therefore keeps the connection and urlData_ until the target has read them.
    deliver();
    ended_ = true;
}

void URLDownload::connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) {
    VNX_LOG("Connection failed! Error - %@ %@", error.localizedDescription(), address_);
    // The partial body is dropped before the failure is reported, so urlData() is empty in the
    // failure callback.
    urlData_.clear();
    reportFailure();
    ended_ = true;
}

void URLDownload::reportFailure() {
    // Without a failure selector nothing is posted, and operation_ stays set.
    if (!failureSelector_) return;
    auto self = shared_from_this();
    auto operation = operation_.lock();
    // self is captured so the downloader lives through the main-thread call. The call is skipped
    // when the queue cancelled the operation meanwhile, and it goes to the target only while the
    // sender is still alive.
    callOnMainThread([self, operation] {
        if (operation && operation->isCancelled()) return;
        self->operation_.reset();
        if (self->requestedObject_.lock()) self->failureSelector_(self, self->objectIdentifier_);
    });
}

void URLDownload::deliver() {
    auto self = shared_from_this();
    auto operation = operation_.lock();
    callOnMainThread([self, operation] {
        // A queue cancelled after the body arrived (the screen went away) gets nothing.
        if (operation && operation->isCancelled()) return;
        self->operation_.reset();
        if (self->requestedObject_.lock() && self->notificationSelector_)
            self->notificationSelector_(self->urlData_, self, self->objectIdentifier_);
    });
}

// The task is wrapped on the account of the main-thread work that created the download, or on
// none.
void URLDownload::callOnMainThread(std::function<void()> task) {
    platform::RunLoop::main().invoke(starter_.wrap(std::move(task)));
}
