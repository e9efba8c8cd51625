// ASIHTTPRequest: construction, copies, the HEAD request, results and small accessors.
#include "src/http/asi_http_request.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/timer.h"
#include "platform/net/http_read_stream.h"
#include "src/http/asi_class_state.h"

using platform::Data;
using platform::URL;

// The four lifecycle selectors default to the delegate's own methods. The data selector pairs a
// check that the delegate implements requestDidReceiveData with the call itself. Time-out and
// cache are taken from the class-wide defaults at construction, so changing those defaults later
// leaves existing requests unchanged.
ASIHTTPRequest::ASIHTTPRequest(std::optional<URL> url)
    : url_(std::move(url)),
      didStartSelector_(ASIRequestSelector::method(&ASIHTTPRequestDelegate::requestStarted)),
      didReceiveResponseHeadersSelector_(ASIRequestSelector::method(&ASIHTTPRequestDelegate::requestReceivedResponseHeaders)),
      didFinishSelector_(ASIRequestSelector::method(&ASIHTTPRequestDelegate::requestFinished)),
      didFailSelector_(ASIRequestSelector::method(&ASIHTTPRequestDelegate::requestFailed)),
      didReceiveDataSelector_([](ASIHTTPRequestDelegate& d) { return d.implementsRequestDidReceiveData(); },
                              [](ASIHTTPRequestDelegate& d, const std::shared_ptr<ASIHTTPRequest>& r, const Data& data) {
                                  d.requestDidReceiveData(r, data);
                              }),
      timeOutSeconds_(defaultTimeOutSeconds()),
      runLoopMode_(platform::kDefaultMode),
      downloadCache_(defaultCache()) {}

// Holds cancelledLock_ so teardown cannot interleave with a cancel() from another thread. It
// clears authenticationNeeded_ and invalidates the status timer before cancelLoad tears the load
// down.
ASIHTTPRequest::~ASIHTTPRequest() {
    std::lock_guard lock(cancelledLock_);
    authenticationNeeded_ = 0;
    if (statusTimer_) statusTimer_->invalidate();
    cancelLoad();
}

std::shared_ptr<ASIHTTPRequest> ASIHTTPRequest::requestWithURL(std::optional<URL> url) {
    return std::make_shared<ASIHTTPRequest>(std::move(url));
}

std::shared_ptr<ASIHTTPRequest> ASIHTTPRequest::requestWithURLUsingCache(std::optional<URL> url,
                                                                         std::shared_ptr<ASICacheDelegate> cache) {
    return requestWithURLUsingCacheAndCachePolicy(std::move(url), std::move(cache), asi_cache_policy::kUseDefault);
}

std::shared_ptr<ASIHTTPRequest> ASIHTTPRequest::requestWithURLUsingCacheAndCachePolicy(
    std::optional<URL> url, std::shared_ptr<ASICacheDelegate> cache, int cachePolicy) {
    // The cache and policy are set after construction and replace the default cache the
    // constructor took.
    auto request = requestWithURL(std::move(url));
    request->setDownloadCache(std::move(cache));
    request->setCachePolicy(cachePolicy);
    return request;
}

// The base class makes a plain ASIHTTPRequest. Copies and HEAD requests are created through this
// virtual so a subclass can return its own type.
std::shared_ptr<ASIHTTPRequest> ASIHTTPRequest::makeRequestOfSameClass(std::optional<URL> url) const {
    return std::make_shared<ASIHTTPRequest>(std::move(url));
}

// Copies only caller-set configuration; the response, error_, progress counters, connection,
// timers and running flags start fresh, so the copy can be started on its own.
std::shared_ptr<ASIHTTPRequest> ASIHTTPRequest::copyWithZone() const {
    auto c = makeRequestOfSameClass(url_);
    c->delegate_ = delegate_;
    c->requestMethod_ = requestMethod_;
    c->postBody_ = postBody_;
    c->shouldStreamPostDataFromDisk_ = shouldStreamPostDataFromDisk_;
    c->postBodyFilePath_ = postBodyFilePath_;
    c->requestHeaders_ = requestHeaders_;
    c->requestCookies_ = requestCookies_;
    c->useCookiePersistence_ = useCookiePersistence_;
    c->useKeychainPersistence_ = useKeychainPersistence_;
    c->useSessionPersistence_ = useSessionPersistence_;
    c->allowCompressedResponse_ = allowCompressedResponse_;
    c->downloadDestinationPath_ = downloadDestinationPath_;
    c->temporaryFileDownloadPath_ = temporaryFileDownloadPath_;
    c->username_ = username_;
    c->password_ = password_;
    c->domain_ = domain_;
    c->proxyUsername_ = proxyUsername_;
    c->proxyPassword_ = proxyPassword_;
    c->proxyDomain_ = proxyDomain_;
    c->proxyHost_ = proxyHost_;
    c->proxyPort_ = proxyPort_;
    c->proxyType_ = proxyType_;
    c->uploadProgressDelegate_ = uploadProgressDelegate_;
    c->downloadProgressDelegate_ = downloadProgressDelegate_;
    c->shouldPresentAuthenticationDialog_ = shouldPresentAuthenticationDialog_;
    c->shouldPresentProxyAuthenticationDialog_ = shouldPresentProxyAuthenticationDialog_;
    c->postLength_ = postLength_;
    // haveBuiltPostBody_ travels with postBody_ and postLength_, so a copy of a request whose body
    // was built keeps that built state.
    c->haveBuiltPostBody_ = haveBuiltPostBody_;
    c->didStartSelector_ = didStartSelector_;
    c->didFinishSelector_ = didFinishSelector_;
    c->didFailSelector_ = didFailSelector_;
    c->timeOutSeconds_ = timeOutSeconds_;
    c->shouldResetUploadProgress_ = shouldResetUploadProgress_;
    c->shouldResetDownloadProgress_ = shouldResetDownloadProgress_;
    c->showAccurateProgress_ = showAccurateProgress_;
    c->defaultResponseEncoding_ = defaultResponseEncoding_;
    c->allowResumeForFileDownloads_ = allowResumeForFileDownloads_;
    c->userInfo_ = userInfo_;
    c->useHTTPVersionOne_ = useHTTPVersionOne_;
    c->shouldRedirect_ = shouldRedirect_;
    c->validatesSecureCertificate_ = validatesSecureCertificate_;
    c->PACurl_ = PACurl_;
    c->shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
    c->numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
    c->shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
    c->shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
    c->persistentConnectionTimeoutSeconds_ = persistentConnectionTimeoutSeconds_;
    return c;
}

// Shares headers, cookies, credentials, proxy, time-out and connection settings with this request.
// It takes none of its body, delegates, selectors, cache or download paths.
std::shared_ptr<ASIHTTPRequest> ASIHTTPRequest::HEADRequest() {
    auto head = makeRequestOfSameClass(url_);
    head->requestHeaders_ = requestHeaders_;
    head->requestCookies_ = requestCookies_;
    head->useCookiePersistence_ = useCookiePersistence_;
    head->useKeychainPersistence_ = useKeychainPersistence_;
    head->useSessionPersistence_ = useSessionPersistence_;
    head->allowCompressedResponse_ = allowCompressedResponse_;
    head->username_ = username_;
    head->password_ = password_;
    head->domain_ = domain_;
    head->proxyUsername_ = proxyUsername_;
    head->proxyPassword_ = proxyPassword_;
    head->proxyDomain_ = proxyDomain_;
    head->proxyHost_ = proxyHost_;
    head->proxyPort_ = proxyPort_;
    head->proxyType_ = proxyType_;
    head->shouldPresentAuthenticationDialog_ = shouldPresentAuthenticationDialog_;
    head->shouldPresentProxyAuthenticationDialog_ = shouldPresentProxyAuthenticationDialog_;
    head->timeOutSeconds_ = timeOutSeconds_;
    head->useHTTPVersionOne_ = useHTTPVersionOne_;
    head->validatesSecureCertificate_ = validatesSecureCertificate_;
    head->PACurl_ = PACurl_;
    head->shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
    head->numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
    head->shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
    head->shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
    head->persistentConnectionTimeoutSeconds_ = persistentConnectionTimeoutSeconds_;
    // A weak link back to this request: isHEADRequestForMainRequest tests it, and the HEAD request
    // does not keep the main request alive.
    head->mainRequest_ = self();
    head->requestMethod_ = "HEAD";
    return head;
}

// Searches by exact, case-sensitive name and overwrites the first match in place, keeping its
// position. For example, adding ("Accept", "x") over ("Accept", "y") leaves one Accept header, but
// ("accept", "x") is appended as a second one.
void ASIHTTPRequest::addRequestHeader(const std::string& name, const std::string& value) {
    for (auto& [n, v] : requestHeaders_) {
        if (n == name) {
            v = value;
            return;
        }
    }
    requestHeaders_.emplace_back(name, value);
}

platform::Error ASIHTTPRequest::error() const {
    // error_ can be set by a failure on the network thread, so it is read under cancelledLock_ and
    // returned by value.
    std::lock_guard lock(cancelledLock_);
    return error_;
}

std::optional<std::string> ASIHTTPRequest::responseHeader(std::string_view name) const {
    // Returns the value of the first header whose name matches ignoring case; later duplicates are
    // never seen.
    for (const auto& [n, v] : responseHeaders_)
        if (platform::headerNamesEqual(n, name)) return v;
    return std::nullopt;
}

bool ASIHTTPRequest::isResponseCompressed() const {
    auto encoding = responseHeader("Content-Encoding");
    // Any Content-Encoding value containing "gzip" counts, for example "x-gzip"; "deflate" does
    // not.
    return encoding && encoding->find("gzip") != std::string::npos;
}

std::optional<Data> ASIHTTPRequest::responseData() const {
    if (!rawResponseData_) return std::nullopt;
    // Inflates anew on every call, with no caching, and yields nullopt when inflation fails.
    if (isResponseCompressed()) return uncompressZippedData(*rawResponseData_);
    return rawResponseData_;
}

std::optional<std::string> ASIHTTPRequest::responseString() const {
    auto data = responseData();
    if (!data) return std::nullopt;
    // Decodes with responseEncoding_, which starts as ISO Latin 1; no data gives nullopt.
    return platform::decodeString(std::span<const std::uint8_t>(data->data(), data->size()), responseEncoding_);
}

std::int64_t ASIHTTPRequest::connectionID() const {
    // connectionInfo_ is read under the class-wide connectionsLock that guards connection records;
    // a request without a record answers 0.
    std::lock_guard lock(asi_detail::classState().connectionsLock);
    return connectionInfo_ ? connectionInfo_->id : 0;
}

std::shared_ptr<ASIProgressDelegate> ASIHTTPRequest::uploadProgressDelegate() const {
    // The lock pairs this read with setters running on other threads. lock() returns null once the
    // delegate has been destroyed.
    std::lock_guard lock(cancelledLock_);
    return uploadProgressDelegate_.lock();
}

void ASIHTTPRequest::setUploadProgressDelegate(std::weak_ptr<ASIProgressDelegate> d) {
    std::lock_guard lock(cancelledLock_);
    uploadProgressDelegate_ = std::move(d);
}

std::shared_ptr<ASIProgressDelegate> ASIHTTPRequest::downloadProgressDelegate() const {
    std::lock_guard lock(cancelledLock_);
    return downloadProgressDelegate_.lock();
}

void ASIHTTPRequest::setDownloadProgressDelegate(std::weak_ptr<ASIProgressDelegate> d) {
    std::lock_guard lock(cancelledLock_);
    downloadProgressDelegate_ = std::move(d);
}

namespace {

// Scheme and host without regard to case; a missing port is the scheme's own.
int effectivePort(const URL& url) {
    // An explicit port wins even when it equals the default. Otherwise https gives 443, http gives
    // 80, and any other or missing scheme gives 0, so two portless URLs with unknown schemes
    // compare equal.
    if (auto port = url.port()) return *port;
    std::string scheme = platform::lowercase(url.scheme().value_or(""));
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    return 0;
}

}  // namespace

bool ASIHTTPRequest::isURLSameOriginAsOriginalURL() const {
    if (!url_ || !originalURL_) return false;
    const URL& a = *url_;
    const URL& b = *originalURL_;
    return platform::equalsIgnoringCase(a.scheme().value_or(""), b.scheme().value_or("")) &&
           platform::equalsIgnoringCase(a.host().value_or(""), b.host().value_or("")) &&
           effectivePort(a) == effectivePort(b);
}
