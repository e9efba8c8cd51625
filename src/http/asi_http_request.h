// ASIHTTPRequest: one HTTP exchange of the application's HTTP client. A request is made
// for a URL, given a method, headers and a body, started, and reports its start, response
// headers, body data, success or failure to its delegate and to its queue on the main
// thread. It follows redirects, reuses kept-alive connections, asks for gzip and inflates
// it, can write the body to a file (and resume such a download), can answer from a
// response cache, and retries once on a kept-alive connection the server had dropped.
//
// Threads: every asynchronous request runs its network work (building the message,
// stream events, the 0.25-second status timer) on one long-lived network thread with its
// own run loop, started from the shared queue (at most 4 at a time) or from any operation
// queue. startSynchronous() does the same on the calling thread, running that thread's
// loop in the private mode "ASIHTTPRequestRunLoopMode" until the request is over. The
// delegate and the queue hear about it on the main thread: a callback made on the main
// thread runs at once, one made elsewhere is posted and the network thread goes on.
// Every callback (the queue's about the request, progress and credential questions too)
// is the work of whoever started the request: it runs on the account (work_account.h)
// current when the request was added to a queue (startAsynchronous adds it to the shared
// one) or started synchronously on the main thread, and on none when that was no
// account's work or another thread's.
//
// Lock order: a request's `cancelledLock`, then the class-wide locks (`readLock`, then
// `bandwidthThrottlingLock`, then `connectionsLock`; or `delegateAuthenticationLock`, then
// `sessionCredentialsLock`, while credentials are looked up and asked for). cancel() may come from any thread;
// it reports "The request was cancelled" once, and nothing reaches the delegate after
// the success or failure callback.
//
// Ownership: the delegate and the queue are held weakly (one that is gone gets nothing).
// The queue running a request keeps it alive until it finishes; set properties before
// starting, and read the response once it has finished (or in the callbacks).
//
//   auto request = ASIHTTPRequest::requestWithURL(platform::URL::URLWithString("http://127.0.0.1:8080/feed"));
//   request->setDelegate(fetcher);
//   request->startAsynchronous();
//   ...  // fetcher->requestFinished(request) on the main thread
//   std::optional<std::string> text = request->responseString();
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "platform/foundation/error.h"
#include "platform/foundation/operation_queue.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/net/http_cookie.h"
#include "platform/net/http_message.h"
#include "platform/net/proxy.h"
#include "platform/net/url_credential.h"
#include "src/http/asi_cache_delegate.h"
#include "src/http/asi_http_errors.h"
#include "src/http/asi_http_request_delegate.h"
#include "src/http/asi_session_credentials.h"
#include "src/http/starters_account.h"

namespace platform {
class HTTPAuthentication;
class HTTPReadStream;
class InputStream;
class OutputStream;
class RunLoop;
class Thread;
class Timer;
enum class StreamEvent : unsigned;
}  // namespace platform

struct ASIConnectionRecord;

inline constexpr const char* kASIHTTPRequestRunLoopMode = "ASIHTTPRequestRunLoopMode";

class ASIHTTPRequest : public platform::Operation {
public:
    // Header fields of a request or a response, in order. Request header names compare
    // exactly (a caller's own spelling); response header lookups ignore case.
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // --- construction --------------------------------------------------------------------

    explicit ASIHTTPRequest(std::optional<platform::URL> url);  // initWithURL
    ~ASIHTTPRequest() override;
    ASIHTTPRequest(const ASIHTTPRequest&) = delete;
    ASIHTTPRequest& operator=(const ASIHTTPRequest&) = delete;

    static std::shared_ptr<ASIHTTPRequest> requestWithURL(std::optional<platform::URL> url);
    static std::shared_ptr<ASIHTTPRequest> requestWithURLUsingCache(std::optional<platform::URL> url,
                                                                    std::shared_ptr<ASICacheDelegate> cache);
    static std::shared_ptr<ASIHTTPRequest> requestWithURLUsingCacheAndCachePolicy(std::optional<platform::URL> url,
                                                                                  std::shared_ptr<ASICacheDelegate> cache,
                                                                                  int cachePolicy);
    // A new request of the same class for the same URL with the caller's settings.
    virtual std::shared_ptr<ASIHTTPRequest> copyWithZone() const;
    // A HEAD request for `url` that reports for this one (sizes first, for accurate progress).
    std::shared_ptr<ASIHTTPRequest> HEADRequest();

    // --- running -------------------------------------------------------------------------

    // Adds the request to the shared queue.
    void startAsynchronous();
    // Called by the operation queue that runs the request.
    void start() override;
    // Runs the request to its end on the calling thread.
    void startSynchronous();
    void cancel() override;
    bool isConcurrent() const override { return true; }

    // Sets one header, replacing an earlier value of the same name.
    void addRequestHeader(const std::string& name, const std::string& value);

    // --- results -------------------------------------------------------------------------

    // The body, inflated when the response is gzip-encoded; nullopt when that fails.
    std::optional<platform::Data> responseData() const;
    // The body as text in `responseEncoding`; nullopt without data.
    std::optional<std::string> responseString() const;
    bool isResponseCompressed() const;
    // A response header by name (any case).
    std::optional<std::string> responseHeader(std::string_view name) const;

    // --- request body --------------------------------------------------------------------

    void setupPostBody();
    void appendPostData(const platform::Data& data);
    void appendPostDataFromFile(const std::string& path);
    // Builds the body once: its length, "Content-Length", a body-carrying method.
    virtual void buildPostBody();
    // Builds the headers once: cookies, "User-Agent", "Accept-Encoding", "Range".
    void buildRequestHeaders();
    void removePostDataFile();
    void removeTemporaryDownloadFile();

    // --- credentials and cookies (asi_credentials.cpp, asi_authentication.cpp, asi_cookies.cpp)

    // Sets "Authorization" to "Basic " and the Base64 of "user:password".
    void addBasicAuthenticationHeaderWithUsernameAndPassword(const std::string& username, const std::string& password);
    // The delegate or the login sheet, having set the (proxy) user name and password of a
    // request that asked for them, lets it go on; it resumes on its own thread (the network
    // thread, or the thread running it synchronously), whichever thread calls this.
    void retryUsingSuppliedCredentials();
    // The delegate or the login sheet has no credentials: the request fails with
    // "Authentication needed".
    void cancelAuthentication();
    // Saves credentials permanently (the keychain) for this request's server or proxy.
    void saveCredentialsToKeychain(const ASICredentials& credentials);
    void saveProxyCredentialsToKeychain(const ASICredentials& credentials);

    // The session's remembered credentials (class-wide, for this launch).
    static std::vector<std::shared_ptr<const ASISessionCredentials>> sessionCredentialsStore();
    static std::vector<std::shared_ptr<const ASISessionCredentials>> sessionProxyCredentialsStore();
    // Each replaces an entry holding equal credentials, then appends.
    static void storeAuthenticationCredentialsInSessionStore(ASISessionCredentials entry);
    static void storeProxyAuthenticationCredentialsInSessionStore(ASISessionCredentials entry);
    // Each removes the first entry holding exactly these credentials (the same object).
    static void removeAuthenticationCredentialsFromSessionStore(const ASICredentials& credentials);
    static void removeProxyAuthenticationCredentialsFromSessionStore(const ASICredentials& credentials);

    // Permanent credentials (the platform's credential storage, kept in the keychain), as the
    // default credential of the protection space of the server or proxy and realm.
    static void saveCredentialsForHostPortProtocolRealm(const platform::URLCredential& credential, const std::string& host,
                                                        int port, const std::string& protocol, const std::string& realm);
    static void saveCredentialsForProxyPortRealm(const platform::URLCredential& credential, const std::string& host,
                                                 int port, const std::string& realm);
    static std::optional<platform::URLCredential> savedCredentialsForHostPortProtocolRealm(const std::string& host, int port,
                                                                                          const std::string& protocol,
                                                                                          const std::string& realm);
    static std::optional<platform::URLCredential> savedCredentialsForProxyPortProtocolRealm(const std::string& host, int port,
                                                                                           const std::string& protocol,
                                                                                           const std::string& realm);
    static void removeCredentialsForHostPortProtocolRealm(const std::string& host, int port, const std::string& protocol,
                                                          const std::string& realm);
    static void removeCredentialsForProxyPortRealm(const std::string& host, int port, const std::string& realm);

    // The cookies responses set during this launch (class-wide), oldest first, within the
    // cookie jar's limits (cookie_collection.h).
    static std::vector<platform::HTTPCookie> sessionCookies();
    // Deletes every current session cookie from the shared cookie storage, then keeps these.
    static void setSessionCookies(std::vector<platform::HTTPCookie> cookies);
    // Replaces a session cookie of the same domain, path and name, or appends (evicting the
    // oldest past a limit).
    static void addSessionCookie(const platform::HTTPCookie& cookie);
    // Forgets the session's server credentials and cookies and the default cache's
    // session-duration responses.
    static void clearSession();

    // --- class operations ----------------------------------------------------------------

    static platform::OperationQueue& sharedQueue();
    static std::shared_ptr<platform::Thread> threadForRequest(const std::shared_ptr<ASIHTTPRequest>& request);
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    static std::shared_ptr<ASICacheDelegate> defaultCache();
    static void setDefaultCache(std::shared_ptr<ASICacheDelegate> cache);
    static void setShouldUpdateNetworkActivityIndicator(bool update);
    static bool isNetworkInUse();
    // "%@ %@ (%@; %@ %@; %@)" from the bundle and the device; nullopt without an application name.
    static std::optional<std::string> defaultUserAgentString();
    static std::string base64forData(const platform::Data& data);
    static std::optional<platform::Date> dateFromRFC1123String(const std::string& text);
    static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);
    // Closes idle kept-alive connections whose time is up.
    static void expirePersistentConnections();
    // The proxies a proxy auto-configuration script gives for `url`; nullopt when the
    // script cannot be run (no script is ever run here).
    static std::optional<std::vector<platform::ProxyEntry>> proxiesForURLFromPAC(const platform::URL& url,
                                                                              const platform::URL& pacURL);

    // --- bandwidth (asi_bandwidth_throttling.cpp, asi_wwan_throttling.cpp) ----------------
    //
    // Every request shares one account of the bytes it reads and sends, counted per
    // one-second window. With a limit (bytes per second; 0: none) response reads and body
    // reads are shortened to what the window has left, and a request's response stream is
    // taken out of its run loop until the wake-up time. The mobile-network rule applies the
    // limit only while the default route goes over the carrier network.
    static void setMaxBandwidthPerSecond(unsigned long bytes);
    static unsigned long maxBandwidthPerSecond();
    static unsigned long averageBandwidthUsedPerSecond();
    static void incrementBandwidthUsedInLastSecond(std::uint64_t bytes);
    // Whether a limit is in force now.
    static bool isBandwidthThrottled();
    // Closes the window when it has ended, and sets the wake-up time when it is over budget.
    static void measureBandwidthUsage();
    static void recordBandwidthUsage();
    // What a body read may take now: a quarter of the limit, or what the window has left.
    static unsigned long maxUploadReadLength();
    // Whether throttling has put reading to sleep (its wake-up time lies ahead).
    static bool isReadingPausedByThrottle();
    // YES: 14,800 bytes per second on the mobile network only; NO: no limit.
    static void setShouldThrottleBandwidthForWWAN(bool throttle);
    static void throttleBandwidthForWWANUsingLimit(unsigned long limit);
    static bool isNetworkReachableViaWWAN();
    static void registerForNetworkReachabilityNotifications();
    static void unsubscribeFromNetworkReachabilityNotifications();
    static void reachabilityChanged();

    // gzip (window bits 31) and inflation accepting gzip or zlib (window bits 47).
    static std::optional<platform::Data> compressData(const platform::Data& data);
    static std::optional<platform::Data> uncompressZippedData(const platform::Data& data);
    // 0 on success; 1 when the destination cannot be created, -1 on a read or write error,
    // otherwise zlib's code (-3 for corrupt data or a stream cut short, -4 without memory).
    static int compressDataFromFileToFile(const std::string& sourcePath, const std::string& destinationPath);
    static int uncompressZippedDataFromFileToFile(const std::string& sourcePath, const std::string& destinationPath);

    // --- properties ----------------------------------------------------------------------

    const std::optional<platform::URL>& url() const { return url_; }
    void setURL(std::optional<platform::URL> url) { url_ = std::move(url); }
    const std::optional<platform::URL>& originalURL() const { return originalURL_; }
    const std::string& requestMethod() const { return requestMethod_; }
    void setRequestMethod(std::string method) { requestMethod_ = std::move(method); }
    const Headers& requestHeaders() const { return requestHeaders_; }
    void setRequestHeaders(Headers headers) { requestHeaders_ = std::move(headers); }
    const std::vector<platform::HTTPCookie>& requestCookies() const { return requestCookies_; }
    void setRequestCookies(std::vector<platform::HTTPCookie> cookies) { requestCookies_ = std::move(cookies); }
    bool useHTTPVersionOne() const { return useHTTPVersionOne_; }
    void setUseHTTPVersionOne(bool on) { useHTTPVersionOne_ = on; }
    const platform::Value& userInfo() const { return userInfo_; }
    void setUserInfo(platform::Value info) { userInfo_ = std::move(info); }
    std::optional<std::uint64_t> requestID() const { return requestID_; }

    std::shared_ptr<ASIHTTPRequestDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ASIHTTPRequestDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ASIHTTPRequestDelegate> queue() const { return queue_.lock(); }
    void setQueue(std::weak_ptr<ASIHTTPRequestDelegate> queue) { queue_ = std::move(queue); }
    const ASIRequestSelector& didStartSelector() const { return didStartSelector_; }
    void setDidStartSelector(ASIRequestSelector s) { didStartSelector_ = std::move(s); }
    const ASIRequestSelector& didReceiveResponseHeadersSelector() const { return didReceiveResponseHeadersSelector_; }
    void setDidReceiveResponseHeadersSelector(ASIRequestSelector s) { didReceiveResponseHeadersSelector_ = std::move(s); }
    const ASIRequestSelector& didFinishSelector() const { return didFinishSelector_; }
    void setDidFinishSelector(ASIRequestSelector s) { didFinishSelector_ = std::move(s); }
    const ASIRequestSelector& didFailSelector() const { return didFailSelector_; }
    void setDidFailSelector(ASIRequestSelector s) { didFailSelector_ = std::move(s); }
    const ASIDataSelector& didReceiveDataSelector() const { return didReceiveDataSelector_; }
    void setDidReceiveDataSelector(ASIDataSelector s) { didReceiveDataSelector_ = std::move(s); }

    double timeOutSeconds() const { return timeOutSeconds_; }
    void setTimeOutSeconds(double seconds) { timeOutSeconds_ = seconds; }
    int numberOfTimesToRetryOnTimeout() const { return numberOfTimesToRetryOnTimeout_; }
    void setNumberOfTimesToRetryOnTimeout(int n) { numberOfTimesToRetryOnTimeout_ = n; }
    int retryCount() const { return retryCount_; }
    std::optional<platform::Date> lastActivityTime() const { return lastActivityTime_; }
    const std::string& runLoopMode() const { return runLoopMode_; }
    std::recursive_mutex& cancelledLock() const { return cancelledLock_; }

    platform::Error error() const;
    bool complete() const { return complete_; }
    bool downloadComplete() const { return downloadComplete_; }
    bool inProgress() const { return inProgress_; }
    std::shared_ptr<ASIHTTPRequest> mainRequest() const { return mainRequest_.lock(); }

    bool shouldRedirect() const { return shouldRedirect_; }
    void setShouldRedirect(bool on) { shouldRedirect_ = on; }
    bool needsRedirect() const { return needsRedirect_; }
    int redirectCount() const { return redirectCount_; }
    bool shouldUseRFC2616RedirectBehaviour() const { return shouldUseRFC2616RedirectBehaviour_; }
    void setShouldUseRFC2616RedirectBehaviour(bool on) { shouldUseRFC2616RedirectBehaviour_ = on; }
    bool validatesSecureCertificate() const { return validatesSecureCertificate_; }
    void setValidatesSecureCertificate(bool on) { validatesSecureCertificate_ = on; }
    bool shouldAttemptPersistentConnection() const { return shouldAttemptPersistentConnection_; }
    void setShouldAttemptPersistentConnection(bool on) { shouldAttemptPersistentConnection_ = on; }
    double persistentConnectionTimeoutSeconds() const { return persistentConnectionTimeoutSeconds_; }
    void setPersistentConnectionTimeoutSeconds(double s) { persistentConnectionTimeoutSeconds_ = s; }
    bool connectionCanBeReused() const { return connectionCanBeReused_; }
    // The number of the kept-alive connection the request uses (0 without one).
    std::int64_t connectionID() const;

    bool allowCompressedResponse() const { return allowCompressedResponse_; }
    void setAllowCompressedResponse(bool on) { allowCompressedResponse_ = on; }
    bool shouldCompressRequestBody() const { return shouldCompressRequestBody_; }
    void setShouldCompressRequestBody(bool on) { shouldCompressRequestBody_ = on; }
    platform::StringEncoding defaultResponseEncoding() const { return defaultResponseEncoding_; }
    void setDefaultResponseEncoding(platform::StringEncoding e) { defaultResponseEncoding_ = e; }
    platform::StringEncoding responseEncoding() const { return responseEncoding_; }
    const Headers& responseHeaders() const { return responseHeaders_; }
    const std::vector<platform::HTTPCookie>& responseCookies() const { return responseCookies_; }
    int responseStatusCode() const { return responseStatusCode_; }
    const std::string& responseStatusMessage() const { return responseStatusMessage_; }
    const std::optional<platform::Data>& rawResponseData() const { return rawResponseData_; }
    std::uint64_t contentLength() const { return contentLength_; }
    std::uint64_t partialDownloadSize() const { return partialDownloadSize_; }
    std::uint64_t totalBytesRead() const { return totalBytesRead_; }
    std::uint64_t lastBytesRead() const { return lastBytesRead_; }

    const std::optional<platform::Data>& postBody() const { return postBody_; }
    void setPostBody(std::optional<platform::Data> body) { postBody_ = std::move(body); }
    bool shouldStreamPostDataFromDisk() const { return shouldStreamPostDataFromDisk_; }
    void setShouldStreamPostDataFromDisk(bool on) { shouldStreamPostDataFromDisk_ = on; }
    const std::string& postBodyFilePath() const { return postBodyFilePath_; }
    void setPostBodyFilePath(std::string path) { postBodyFilePath_ = std::move(path); }
    bool didCreateTemporaryPostDataFile() const { return didCreateTemporaryPostDataFile_; }
    const std::optional<platform::Data>& compressedPostBody() const { return compressedPostBody_; }
    const std::string& compressedPostBodyFilePath() const { return compressedPostBodyFilePath_; }
    std::uint64_t postLength() const { return postLength_; }
    void setPostLength(std::uint64_t n) { postLength_ = n; }
    bool haveBuiltPostBody() const { return haveBuiltPostBody_; }
    bool haveBuiltRequestHeaders() const { return haveBuiltRequestHeaders_; }

    const std::string& downloadDestinationPath() const { return downloadDestinationPath_; }
    void setDownloadDestinationPath(std::string path) { downloadDestinationPath_ = std::move(path); }
    const std::string& temporaryFileDownloadPath() const { return temporaryFileDownloadPath_; }
    void setTemporaryFileDownloadPath(std::string path) { temporaryFileDownloadPath_ = std::move(path); }
    bool allowResumeForFileDownloads() const { return allowResumeForFileDownloads_; }
    void setAllowResumeForFileDownloads(bool on) { allowResumeForFileDownloads_ = on; }

    const std::string& username() const { return username_; }
    void setUsername(std::string s) { username_ = std::move(s); }
    const std::string& password() const { return password_; }
    void setPassword(std::string s) { password_ = std::move(s); }
    const std::string& domain() const { return domain_; }
    void setDomain(std::string s) { domain_ = std::move(s); }
    const std::string& proxyUsername() const { return proxyUsername_; }
    void setProxyUsername(std::string s) { proxyUsername_ = std::move(s); }
    const std::string& proxyPassword() const { return proxyPassword_; }
    void setProxyPassword(std::string s) { proxyPassword_ = std::move(s); }
    const std::string& proxyDomain() const { return proxyDomain_; }
    void setProxyDomain(std::string s) { proxyDomain_ = std::move(s); }
    bool useKeychainPersistence() const { return useKeychainPersistence_; }
    void setUseKeychainPersistence(bool on) { useKeychainPersistence_ = on; }
    bool useSessionPersistence() const { return useSessionPersistence_; }
    void setUseSessionPersistence(bool on) { useSessionPersistence_ = on; }
    bool useCookiePersistence() const { return useCookiePersistence_; }
    void setUseCookiePersistence(bool on) { useCookiePersistence_ = on; }
    bool shouldPresentCredentialsBeforeChallenge() const { return shouldPresentCredentialsBeforeChallenge_; }
    void setShouldPresentCredentialsBeforeChallenge(bool on) { shouldPresentCredentialsBeforeChallenge_ = on; }
    bool shouldPresentAuthenticationDialog() const { return shouldPresentAuthenticationDialog_; }
    void setShouldPresentAuthenticationDialog(bool on) { shouldPresentAuthenticationDialog_ = on; }
    bool shouldPresentProxyAuthenticationDialog() const { return shouldPresentProxyAuthenticationDialog_; }
    void setShouldPresentProxyAuthenticationDialog(bool on) { shouldPresentProxyAuthenticationDialog_ = on; }
    // 0 none, 1 server credentials (401), 2 proxy credentials (407).
    int authenticationNeeded() const { return authenticationNeeded_; }
    // The scheme and realm of the last challenge ("Basic", "Digest", "NTLM"...; no realm
    // for schemes that need an account domain).
    const std::string& authenticationScheme() const { return authenticationScheme_; }
    void setAuthenticationScheme(std::string scheme) { authenticationScheme_ = std::move(scheme); }
    const std::optional<std::string>& authenticationRealm() const { return authenticationRealm_; }
    void setAuthenticationRealm(std::optional<std::string> realm) { authenticationRealm_ = std::move(realm); }
    const std::string& proxyAuthenticationScheme() const { return proxyAuthenticationScheme_; }
    void setProxyAuthenticationScheme(std::string scheme) { proxyAuthenticationScheme_ = std::move(scheme); }
    const std::optional<std::string>& proxyAuthenticationRealm() const { return proxyAuthenticationRealm_; }
    void setProxyAuthenticationRealm(std::optional<std::string> realm) { proxyAuthenticationRealm_ = std::move(realm); }
    int authenticationRetryCount() const { return authenticationRetryCount_; }
    int proxyAuthenticationRetryCount() const { return proxyAuthenticationRetryCount_; }
    // The credentials last applied in answer to a challenge, and the objects that applied them.
    const ASICredentials& requestCredentials() const { return requestCredentials_; }
    const ASICredentials& proxyCredentials() const { return proxyCredentials_; }
    const std::shared_ptr<platform::HTTPAuthentication>& requestAuthentication() const { return requestAuthentication_; }
    const std::shared_ptr<platform::HTTPAuthentication>& proxyAuthentication() const { return proxyAuthentication_; }

    const std::string& proxyHost() const { return proxyHost_; }
    void setProxyHost(std::string host) { proxyHost_ = std::move(host); }
    int proxyPort() const { return proxyPort_; }
    void setProxyPort(int port) { proxyPort_ = port; }
    const std::string& proxyType() const { return proxyType_; }
    void setProxyType(std::string type) { proxyType_ = std::move(type); }
    const std::optional<platform::URL>& PACurl() const { return PACurl_; }
    void setPACurl(std::optional<platform::URL> url) { PACurl_ = std::move(url); }

    std::shared_ptr<ASIProgressDelegate> uploadProgressDelegate() const;
    void setUploadProgressDelegate(std::weak_ptr<ASIProgressDelegate> d);
    std::shared_ptr<ASIProgressDelegate> downloadProgressDelegate() const;
    void setDownloadProgressDelegate(std::weak_ptr<ASIProgressDelegate> d);
    bool showAccurateProgress() const { return showAccurateProgress_; }
    void setShowAccurateProgress(bool on) { showAccurateProgress_ = on; }
    bool shouldResetUploadProgress() const { return shouldResetUploadProgress_; }
    void setShouldResetUploadProgress(bool on) { shouldResetUploadProgress_ = on; }
    bool shouldResetDownloadProgress() const { return shouldResetDownloadProgress_; }
    void setShouldResetDownloadProgress(bool on) { shouldResetDownloadProgress_ = on; }
    std::uint64_t totalBytesSent() const { return totalBytesSent_; }
    std::uint64_t lastBytesSent() const { return lastBytesSent_; }
    std::uint64_t uploadBufferSize() const { return uploadBufferSize_; }

    const std::shared_ptr<ASICacheDelegate>& downloadCache() const { return downloadCache_; }
    void setDownloadCache(std::shared_ptr<ASICacheDelegate> cache) { downloadCache_ = std::move(cache); }
    int cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(int policy) { cachePolicy_ = policy; }
    int cacheStoragePolicy() const { return cacheStoragePolicy_; }
    void setCacheStoragePolicy(int policy) { cacheStoragePolicy_ = policy; }
    bool didUseCachedResponse() const { return didUseCachedResponse_; }
    double secondsToCache() const { return secondsToCache_; }
    void setSecondsToCache(double s) { secondsToCache_ = s; }

protected:
    // A new request of this object's class (subclasses answer with their own).
    virtual std::shared_ptr<ASIHTTPRequest> makeRequestOfSameClass(std::optional<platform::URL> url) const;
    std::shared_ptr<ASIHTTPRequest> self() { return platform::pointerCast<ASIHTTPRequest>(shared_from_this()); }

    // The single failure path: reports `error` once (unless cancelled or already failed).
    void failWithError(const platform::Error& error);
    // For a fault found while the request is being set up, before its delegate or queue
    // may be set: `error()` answers it at once, and it is reported through failWithError's
    // path when the request is started (nothing is sent). On a started request, the same
    // as failWithError.
    void failWhenStarted(const platform::Error& error);
    void cancelLoad();
    void markAsFinished();

    // Whether `url` is the scheme, host and port the request was made for: credentials
    // the caller gave go only there.
    bool isURLSameOriginAsOriginalURL() const;

private:
    friend struct ASIRequestTestAccess;
    friend class ASIInputStream;  // a body read applies throttling to its request

    // Lifecycle (asi_request_running.cpp).
    void main() override;
    void mainLocked();
    void performRedirect();
    void stopLoading(bool keepPostBodyFile);
    void requestStarted();
    void requestReceivedResponseHeaders();
    void requestFinished();
    void sendToDelegateAndQueue(const ASIRequestSelector& selector,
                                void (ASIHTTPRequestDelegate::*queueMethod)(const std::shared_ptr<ASIHTTPRequest>&),
                                bool terminal);
    // This request's main-thread work (callbacks, progress), delivered in the order it is
    // made. While a start is being set up on the network thread it is held back and goes
    // out behind the stream's own start, so the wake-up of the main thread does not delay
    // the request going out (asi_request_running.cpp).
    // Each task runs on the account of the main-thread work that started the request
    // (starters_account.h), taken when it is queued or started synchronously.
    void performOnMainThread(std::function<void()> task);
    void willBeQueued() override;
    void takeStartersAccount();
    void holdMainThreadWork();
    void releaseMainThreadWork();  // held work goes out on the request's loop's next turn
    void flushMainThreadWork();    // held work goes out now
    bool isHEADRequestForMainRequest() const { return !mainRequest_.expired(); }

    // Status timer and time-outs (asi_request_status.cpp).
    void startStatusTimer();
    void removeStatusTimer();
    void updateStatus();
    void checkRequestStatus();
    bool shouldTimeOut() const;

    // Connection (asi_request_connection.cpp).
    void startRequest();
    bool applyProxySettings(platform::HTTPReadStream& stream);
    void attachConnectionRecord(const std::shared_ptr<platform::HTTPReadStream>& stream,
                                std::shared_ptr<platform::HTTPReadStream>& setAside);
    void scheduleReadStream();
    void unscheduleReadStream();
    void destroyReadStream();
    bool retryUsingNewConnection();
    void releaseConnectionRecord(bool leavePool);

    // Response reading (asi_response_reading.cpp, asi_redirects.cpp).
    void handleNetworkEvent(platform::HTTPReadStream& stream, platform::StreamEvent event);
    void handleBytesAvailable();
    bool readBytesAvailable();
    void readResponseHeaders();
    void parseStringEncodingFromHeaders();
    void handleStreamError();
    void applyRedirectFromResponse();
    void readKeepAliveFromResponse(const platform::HTTPMessage& response);
    void readContentLengthFromResponse();
    bool writeToDownloadFile(const std::uint8_t* bytes, std::size_t length);
    void decideWhereTheBodyGoes();

    // Answering challenges (asi_credentials.cpp, asi_authentication.cpp).
    void attemptToApplyProxyCredentialsAndResume();
    ASICredentials findCredentials();
    ASICredentials findProxyCredentials();
    std::shared_ptr<const ASISessionCredentials> findSessionAuthenticationCredentials();
    std::shared_ptr<const ASISessionCredentials> findSessionProxyAuthenticationCredentials();
    bool applyCredentials(const ASICredentials& credentials);
    bool applyProxyCredentials(const ASICredentials& credentials);
    bool askDelegateForCredentials();
    bool askDelegateForProxyCredentials();
    bool showAuthenticationDialog();
    bool showProxyAuthenticationDialog();
    bool makeAuthenticationFromResponse(bool proxy);
    bool mayPresentOwnCredentials() const;
    void resumeOnOwnThread(std::function<void(ASIHTTPRequest&)> step);

    // Finishing (asi_request_completion.cpp).
    void handleStreamComplete();
    std::optional<platform::Error> finishDownloadFile();
    std::optional<platform::Error> moveDownloadIntoPlace();

    // The response cache (asi_request_cache.cpp).
    bool applyCachePolicyBeforeSending();
    bool useDataFromCache();

    // Calls into credentials, cookies, throttling and progress (asi_extension_points.cpp).
    void applyAuthorizationHeader();
    void applyCookieHeader();
    void attemptToApplyCredentialsAndResume();
    void storeCredentialsSentBeforeChallenge();
    void performThrottling();
    void updateProgressIndicators();
    void removeUploadProgressSoFar();
    void incrementUploadSizeBy(std::int64_t bytes);
    void incrementDownloadSizeBy(std::int64_t bytes);
    void updateProgressIndicatorWithProgressOfTotal(const std::weak_ptr<ASIProgressDelegate>& indicator,
                                                    std::uint64_t progress, std::uint64_t total);
    using ProgressMethod = void (ASIProgressDelegate::*)(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t);
    static void deliverToQueueAndDelegate(const std::shared_ptr<ASIHTTPRequest>& request,
                                          const std::weak_ptr<ASIHTTPRequestDelegate>& queue,
                                          const std::weak_ptr<ASIProgressDelegate>& delegate, ProgressMethod method,
                                          std::int64_t amount);
    static std::size_t throttledReadBufferSize(std::size_t bufferSize);
    // Puts a stream that throttling took out back at `when` (asi_bandwidth_throttling.cpp).
    void scheduleThrottleWakeUp(platform::Date when);
    // Progress of each direction (asi_progress.cpp).
    void updateUploadProgress();
    void updateDownloadProgress();
    std::shared_ptr<platform::InputStream> makeBodyStreamWithData(const platform::Data& data);
    std::shared_ptr<platform::InputStream> makeBodyStreamWithFileAtPath(const std::string& path);
    static void setNetworkActivityIndicatorVisible(bool visible);
    void networkActivityChanged();

    // The request.
    std::optional<platform::URL> url_;
    std::optional<platform::URL> originalURL_;
    std::string requestMethod_ = "GET";
    Headers requestHeaders_;
    std::vector<platform::HTTPCookie> requestCookies_;
    bool useHTTPVersionOne_ = false;
    platform::Value userInfo_;
    std::optional<std::uint64_t> requestID_;

    std::weak_ptr<ASIHTTPRequestDelegate> delegate_;
    std::weak_ptr<ASIHTTPRequestDelegate> queue_;
    ASIRequestSelector didStartSelector_;
    ASIRequestSelector didReceiveResponseHeadersSelector_;
    ASIRequestSelector didFinishSelector_;
    ASIRequestSelector didFailSelector_;
    ASIDataSelector didReceiveDataSelector_;

    double timeOutSeconds_;
    int numberOfTimesToRetryOnTimeout_ = 0;
    int retryCount_ = 0;
    std::optional<platform::Date> lastActivityTime_;
    std::shared_ptr<platform::Timer> statusTimer_;
    std::string runLoopMode_;
    platform::RunLoop* runLoop_ = nullptr;  // the loop the request's network work runs on
    mutable std::recursive_mutex cancelledLock_;
    std::mutex mainThreadWorkLock_;  // taken last, never held while anything is called
    StartersAccount starter_;        // under mainThreadWorkLock_
    std::vector<std::function<void()>> heldMainThreadWork_;
    bool holdingMainThreadWork_ = false;

    platform::Error error_;
    std::atomic<bool> complete_{false};
    std::atomic<bool> downloadComplete_{false};
    std::atomic<bool> inProgress_{false};
    std::atomic<bool> started_{false};         // an operation queue or startSynchronous ran it
    std::atomic<bool> reportedEnd_{false};     // success or failure reached the main thread
    std::atomic<bool> failureAwaitsStart_{false};  // error_ is to be reported when started
    std::weak_ptr<ASIHTTPRequest> mainRequest_;

    bool shouldRedirect_ = true;
    bool needsRedirect_ = false;
    int redirectCount_ = 0;
    bool shouldUseRFC2616RedirectBehaviour_ = false;
    bool validatesSecureCertificate_ = true;
    bool shouldAttemptPersistentConnection_ = true;
    double persistentConnectionTimeoutSeconds_ = 60.0;
    bool connectionCanBeReused_ = false;
    std::shared_ptr<ASIConnectionRecord> connectionInfo_;
    std::shared_ptr<platform::HTTPReadStream> readStream_;
    bool readStreamIsScheduled_ = false;
    std::optional<platform::HTTPMessage> request_;
    bool responseHeadersRead_ = false;

    bool allowCompressedResponse_ = true;
    bool shouldCompressRequestBody_ = false;
    platform::StringEncoding defaultResponseEncoding_ = platform::StringEncoding::ISOLatin1;
    platform::StringEncoding responseEncoding_ = platform::StringEncoding::ISOLatin1;
    Headers responseHeaders_;
    std::vector<platform::HTTPCookie> responseCookies_;
    int responseStatusCode_ = 0;
    std::string responseStatusMessage_;
    std::optional<platform::Data> rawResponseData_;
    std::uint64_t contentLength_ = 0;
    std::uint64_t partialDownloadSize_ = 0;
    std::uint64_t totalBytesRead_ = 0;
    std::uint64_t lastBytesRead_ = 0;

    std::optional<platform::Data> postBody_;
    bool shouldStreamPostDataFromDisk_ = false;
    std::string postBodyFilePath_;
    bool didCreateTemporaryPostDataFile_ = false;
    std::shared_ptr<platform::OutputStream> postBodyWriteStream_;
    std::optional<platform::Data> compressedPostBody_;
    std::string compressedPostBodyFilePath_;
    std::shared_ptr<platform::InputStream> postBodyReadStream_;
    std::uint64_t postLength_ = 0;
    bool haveBuiltPostBody_ = false;
    bool haveBuiltRequestHeaders_ = false;

    std::string downloadDestinationPath_;
    std::string temporaryFileDownloadPath_;
    std::shared_ptr<platform::OutputStream> fileDownloadOutputStream_;
    bool allowResumeForFileDownloads_ = false;
    // Where this response's body goes when downloading into a file (asi_download_file.cpp).
    enum class BodyTarget { DownloadFile, Memory, PartialFileIsWhole };
    BodyTarget bodyTarget_ = BodyTarget::DownloadFile;

    std::string username_, password_, domain_;
    std::string proxyUsername_, proxyPassword_, proxyDomain_;
    bool useKeychainPersistence_ = false;
    bool useSessionPersistence_ = true;
    bool useCookiePersistence_ = true;
    bool shouldPresentCredentialsBeforeChallenge_ = true;
    bool shouldPresentAuthenticationDialog_ = false;
    bool shouldPresentProxyAuthenticationDialog_ = true;
    int authenticationNeeded_ = 0;
    std::shared_ptr<platform::HTTPAuthentication> requestAuthentication_;
    std::shared_ptr<platform::HTTPAuthentication> proxyAuthentication_;
    ASICredentials requestCredentials_;
    ASICredentials proxyCredentials_;
    std::string authenticationScheme_;
    std::optional<std::string> authenticationRealm_;
    std::string proxyAuthenticationScheme_;
    std::optional<std::string> proxyAuthenticationRealm_;
    int authenticationRetryCount_ = 0;
    int proxyAuthenticationRetryCount_ = 0;
    // The delegate or the login sheet has been asked; the request waits for its answer.
    std::atomic<bool> waitingForCredentials_{false};
    // The URL for which the delegate or the sheet last supplied this request's credentials.
    std::optional<platform::URL> suppliedCredentialsURL_;

    std::string proxyHost_;
    int proxyPort_ = 0;
    std::string proxyType_;
    std::optional<platform::URL> PACurl_;

    std::weak_ptr<ASIProgressDelegate> uploadProgressDelegate_;
    std::weak_ptr<ASIProgressDelegate> downloadProgressDelegate_;
    bool showAccurateProgress_ = true;
    bool shouldResetUploadProgress_ = true;
    bool shouldResetDownloadProgress_ = true;
    std::uint64_t totalBytesSent_ = 0;
    std::uint64_t lastBytesSent_ = 0;
    std::uint64_t uploadBufferSize_ = 0;
    bool updatedProgress_ = false;  // the one step of simple progress has been sent

    std::shared_ptr<ASICacheDelegate> downloadCache_;
    int cachePolicy_ = 0;
    int cacheStoragePolicy_ = 0;
    bool didUseCachedResponse_ = false;
    double secondsToCache_ = 0;
};
