/*
 * Runs one URL load as an asynchronous state machine on the run loop it is scheduled on. start()
 * posts begin(), which lets the delegate rewrite the request and then chooses either an HTTP
 * stream or chunked file reads. HTTP handles the header once per attempt (cookies, redirects, 401
 * challenges, content decoding) and then streams the body to the delegate. Every path ends in
 * finishLoading() or fail(), which set finished_ and call teardown(); cancel() may come from any
 * thread. self_ keeps the connection alive from start() to teardown(), while queued tasks hold
 * only weak references.
 */
#include "platform/net/url_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/work_account.h"
#include "platform/net/detail/content_decoder.h"
#include "platform/net/detail/loop_handle.h"
#include "platform/net/http_authentication.h"
#include "platform/net/http_cookie_storage.h"
#include "platform/net/http_read_stream.h"
#include "platform/net/mime_types.h"
#include "platform/net/proxy.h"
#include "platform/net/stream_errors.h"

namespace platform {
namespace {

// A private mode, so that while sendSynchronousRequest runs the loop, only sources scheduled in
// this mode fire.
constexpr const char* kSynchronousMode = "URLConnectionSynchronousMode";
// redirectCount_ is incremented before this check, so the 17th redirect of a load fails.
constexpr int kMaxRedirects = 16;
constexpr std::size_t kFileChunk = 64 * 1024;

// A URL without a scheme yields "", which matches neither http(s) nor file.
std::string lowerScheme(const URL& url) {
    std::string s = url.scheme().value_or("");
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isHTTPScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The dictionary form in which an error is nested under kUnderlyingErrorKey in URL errors.
Value errorDictionary(const Error& e) {
    return Value::dictionary({{"domain", e.domain}, {"code", e.code}, {kLocalizedDescriptionKey, e.localizedDescription()}});
}

}  // namespace

// The value is "Name/Version", or just the name if there is no version. It is empty when the
// sandbox is not configured or the bundle has no name, and startHTTP then sends no User-Agent at
// all.
std::string URLConnection::defaultUserAgent() {
    if (!Sandbox::isConfigured()) return {};
    auto bundle = Bundle::mainBundle();
    const platform::ValueString* name = bundle->objectForInfoDictionaryKey(kCFBundleNameKey).stringIf();
    if (!name || name->empty()) return {};
    const platform::ValueString* version = bundle->objectForInfoDictionaryKey(kCFBundleVersionKey).stringIf();
    return version && !version->empty() ? *name + "/" + *version : name->str();
}

// The scheme is lowercased first, so "HTTPS" and "File" are accepted.
bool URLConnection::canHandleRequest(const URLRequest& request) {
    std::string scheme = lowerScheme(request.url());
    return isHTTPScheme(scheme) || scheme == "file";
}

std::shared_ptr<URLConnection> URLConnection::connectionWithRequest(const URLRequest& request,
                                                                   std::shared_ptr<URLConnectionDelegate> delegate) {
    return create(request, std::move(delegate), true);
}

// Passing startImmediately false lets a caller schedule the connection on a loop and mode before
// start(), as sendSynchronousRequest does.
std::shared_ptr<URLConnection> URLConnection::create(const URLRequest& request,
                                                     std::shared_ptr<URLConnectionDelegate> delegate,
                                                     bool startImmediately) {
    std::shared_ptr<URLConnection> c(new URLConnection(request, std::move(delegate)));
    if (startImmediately) c->start();
    return c;
}

URLConnection::URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate)
    : original_(request), request_(request), delegate_(std::move(delegate)) {}

// These checks release whatever teardown() did not already release.
URLConnection::~URLConnection() {
    if (stream_) stream_->close();
    if (timer_) timer_->invalidate();
    if (fileFd_ >= 0) ::close(fileFd_);
}

// Scheduling on a different loop discards the modes recorded for the previous one. A mode that is
// already recorded is not added twice, and the current stream follows the connection into the new
// mode.
void URLConnection::scheduleInRunLoop(RunLoop& loop, const std::string& mode) {
    assertThat(loop.isCurrent(), "URLConnection: schedule on the loop's own thread");
    auto handle = net_detail::LoopHandle::current();
    if (loop_ != handle) modes_.clear();
    loop_ = handle;
    if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) modes_.push_back(mode);
    if (stream_) stream_->scheduleInRunLoop(loop, mode);
}

// Calls made from a thread other than the loop's are ignored. Removing the last mode drops loop_,
// after which post() fails.
void URLConnection::unscheduleFromRunLoop(RunLoop& loop, const std::string& mode) {
    if (!loop_ || !loop.isCurrent()) return;
    modes_.erase(std::remove(modes_.begin(), modes_.end(), mode), modes_.end());
    if (stream_) stream_->unscheduleFromRunLoop(loop, mode);
    if (modes_.empty()) loop_.reset();
}

namespace {

// The count rises in start() and falls in teardown() only while self_ was still held, so each
// started load counts exactly once.
std::atomic<std::size_t>& urlConnectionLoadCount() {
    static std::atomic<std::size_t> count{0};
    return count;
}

}  // namespace

std::size_t URLConnection::loadsInFlight() { return urlConnectionLoadCount().load(); }

// A second start(), or a start() after cancel(), does nothing. An unscheduled connection runs on
// the current loop in the default mode.
void URLConnection::start() {
    if (started_ || cancelled_) return;
    started_ = true;
    if (!loop_) scheduleInRunLoop(RunLoop::current(), kDefaultMode);
    if (loop_->loop().isCurrent()) account_ = WorkAccount::current();
    // This reference lets the caller drop its own; teardown() releases it.
    self_ = shared_from_this();
    ++urlConnectionLoadCount();
    // Callbacks never come from inside start().
    post([](URLConnection& c) { c.begin(); });
}

// The task runs only if the connection still exists and is neither cancelled nor finished, so a
// cancel drops every queued step. post() returns false when no loop is set.
bool URLConnection::post(std::function<void(URLConnection&)> task) {
    if (!loop_) return false;
    std::weak_ptr<URLConnection> weak = weak_from_this();
    return loop_->post(
        [weak, task = std::move(task)] {
            if (auto self = weak.lock())
                if (!self->cancelled_ && !self->finished_) task(*self);
        },
        modes_);
}

// The delegate may rewrite the request before anything is sent. Returning nullopt ends the load
// quietly with no further callback, and a cancel made inside that callback stops the load here.
void URLConnection::begin() {
    auto delegate = delegate_;
    if (delegate) {
        auto request = delegate->connectionWillSendRequest(*this, request_, nullptr);
        if (cancelled_) return;
        if (!request) {
            finished_ = true;
            return teardown();
        }
        request_ = *request;
    }
    std::string scheme = lowerScheme(request_.url());
    if (isHTTPScheme(scheme)) return startHTTP();
    if (scheme == "file") return startFile();
    fail(urlError(url_error::kUnsupportedURL, "unsupported URL"));
}

// --- HTTP --------------------------------------------------------------------------------

void URLConnection::startHTTP() {
    // The caller's headers are added first. Each default below is filled in only when the caller
    // left that header unset.
    HTTPMessage message = HTTPMessage::createRequest(request_.httpMethod(), request_.url());
    for (const auto& [name, value] : request_.allHTTPHeaderFields()) message.addHeaderFieldValue(name, value);
    if (!message.headerFieldValue("User-Agent")) {
        std::string agent = defaultUserAgent();
        if (!agent.empty()) message.setHeaderFieldValue("User-Agent", agent);
    }
    if (!message.headerFieldValue("Accept-Encoding")) message.setHeaderFieldValue("Accept-Encoding", "gzip, deflate");
    // Stored cookies are added only when the request handles cookies and the caller supplied no
    // Cookie header of its own.
    if (request_.HTTPShouldHandleCookies() && !message.headerFieldValue("Cookie")) {
        auto cookies = HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(request_.url());
        for (auto& [name, value] : HTTPCookie::requestHeaderFieldsWithCookies(cookies))
            message.setHeaderFieldValue(name, value);
    }
    // The platform's type for a body that names none (form readers depend on it).
    if (!request_.httpBody().empty() && !message.headerFieldValue("Content-Type"))
        message.setHeaderFieldValue("Content-Type", "application/x-www-form-urlencoded");
    // This is set only after a credential was accepted, so the retry that follows a challenge is
    // signed and the first attempt is not.
    if (authentication_ && credential_)
        authentication_->applyCredentials(message, credential_->user, credential_->password, "", nullptr);
    message.setBody(request_.httpBody());

    {
        // The lock is taken because cancel() reads stream_ from other threads.
        std::lock_guard lock(streamMutex_);
        stream_ = HTTPReadStream::createForHTTPRequest(std::move(message));
    }
    // Only the first proxy entry is used. Any other type means a direct connection.
    auto proxies = copyProxiesForURL(request_.url(), systemProxySettings());
    const ProxyEntry& proxy = proxies.front();
    if (proxy.type == kProxyTypeHTTP) {
        stream_->setHTTPProxy({.httpProxyHost = proxy.host, .httpProxyPort = proxy.port});
    } else if (proxy.type == kProxyTypeHTTPS) {
        stream_->setHTTPProxy({.httpsProxyHost = proxy.host, .httpsProxyPort = proxy.port});
    } else if (proxy.type == kProxyTypeSOCKS) {
        stream_->setSOCKSProxy(proxy.host, proxy.port);
    }
    // startHTTP also runs again after a redirect or an accepted credential, so the per-attempt
    // state starts fresh each time.
    headerHandled_ = false;
    redirected_ = false;
    decoder_.reset();
    decodedAnything_ = false;
    std::weak_ptr<URLConnection> weak = weak_from_this();
    // The stream captures only a weak reference, so it does not keep the connection alive.
    stream_->setClient([weak](HTTPReadStream& s, StreamEvent e) {
        if (auto self = weak.lock()) self->onStreamEvent(s, e);
    });
    for (const std::string& mode : modes_) stream_->scheduleInRunLoop(loop_->loop(), mode);
    stream_->open();
    armTimer();
}

// Events from an earlier stream, replaced after a redirect or retry, fail the pointer check.
// touch() on each event makes the time-out measure inactivity rather than total duration.
void URLConnection::onStreamEvent(HTTPReadStream& stream, StreamEvent event) {
    if (cancelled_ || finished_ || &stream != stream_.get()) return;
    auto self = shared_from_this();
    WorkAccount::Scope scope(account_);
    touch();
    if (event == StreamEvent::ErrorOccurred) return fail(urlErrorForStream(stream.streamError()));
    if (event != StreamEvent::HasBytesAvailable && event != StreamEvent::EndEncountered) return;
    if (pendingChallenge_) return;  // the body waits in the stream for the delegate's answer
    if (!headerHandled_ && !handleHeader()) return;  // redirected, challenged, failed or cancelled
    readBody(event == StreamEvent::EndEncountered);
}

// The loop reads until read() returns 0 or -1. A 0 while the stream is still open means the next
// HasBytesAvailable event brings more data. The load finishes on the end event or when the status
// is AtEnd.
void URLConnection::readBody(bool atEnd) {
    std::uint8_t buffer[64 * 1024];
    long n;
    while (!finished_ && !cancelled_ && (n = stream_->read(buffer, sizeof buffer)) > 0) deliverBody(buffer, std::size_t(n));
    if ((atEnd || stream_->streamStatus() == StreamStatus::AtEnd) && !finished_ && !cancelled_) finishLoading();
}

// headerHandled_ is set first, so the header is handled once per attempt even when handling fails.
// The return is true only when the body should be read next.
bool URLConnection::handleHeader() {
    headerHandled_ = true;
    auto header = stream_->responseHeader();
    if (!header) {
        fail(urlError(url_error::kBadServerResponse, "bad server response"));
        return false;
    }
    const URL& url = request_.url();
    // Cookies are stored before the status is examined, so redirect and 401 responses also set
    // them.
    if (request_.HTTPShouldHandleCookies()) {
        auto cookies = HTTPCookie::cookiesWithResponseHeaderFields(header->headerFields(), url);
        HTTPCookieStorage::sharedHTTPCookieStorage()->setCookiesForURL(cookies, url, request_.mainDocumentURL());
    }
    int status = header->responseStatusCode();
    auto location = header->headerFieldValue("Location");
    // A redirect status without a Location header, or with a Location that does not parse, is
    // treated as an ordinary response.
    if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && location) {
        auto target = URL::URLWithStringRelativeToURL(*location, url);
        if (target) {
            // A redirect to another scheme is still offered to the delegate (a page's own
            // scheme may carry a message); only a followed one must be http or https.
            URL next = target->absoluteURL();
            if (++redirectCount_ > kMaxRedirects) {
                fail(urlError(url_error::kHTTPTooManyRedirects, "too many HTTP redirects"));
                return false;
            }
            URLRequest redirect = request_;
            redirect.setURL(next);
            // A 303 turns any method except HEAD into GET. A 301 or 302 turns only POST into GET.
            // A 307 or 308 keeps the method and body.
            bool toGet = status == 303 ? request_.httpMethod() != "HEAD"
                                       : (status == 301 || status == 302) && request_.httpMethod() == "POST";
            if (toGet) {
                redirect.setHTTPMethod("GET");
                redirect.setHTTPBody({});
                redirect.setValueForHTTPHeaderField(std::nullopt, "Content-Type");
                redirect.setValueForHTTPHeaderField(std::nullopt, "Content-Length");
            }
            // Credentials meant for one host do not follow a redirect to another.
            if (next.host() != url.host() || lowerScheme(next) != lowerScheme(url) || next.port() != url.port()) {
                redirect.setValueForHTTPHeaderField(std::nullopt, "Authorization");
                authentication_.reset();
                credential_.reset();
            }
            URLResponse redirectResponse = URLResponse::httpResponse(url, *header, -1);
            std::optional<URLRequest> chosen = redirect;
            // The delegate may substitute a request, or return nullopt to refuse the redirect. In
            // that case the code falls through and the redirect response itself is delivered as
            // the response.
            if (auto delegate = delegate_) chosen = delegate->connectionWillSendRequest(*this, redirect, &redirectResponse);
            if (cancelled_ || finished_) return false;
            if (chosen) {
                if (!isHTTPScheme(lowerScheme(chosen->url()))) {
                    fail(urlError(url_error::kUnsupportedURL, "unsupported URL"));
                    return false;
                }
                // The client is detached before close so the old stream's late events are not
                // delivered. false is returned because the new stream will deliver its own header.
                stream_->setClient(nullptr);
                stream_->close();
                request_ = *chosen;
                redirected_ = true;
                startHTTP();
                return false;
            }
        }
    }

    // A 401 without a usable challenge is delivered like any other response.
    if (status == 401 && challenge(*header)) return false;
    return deliverResponse(*header);
}

// Content-Length becomes the expected length only when no decoder applies, because decoded sizes
// differ from it. "1024" gives 1024, while "10kb" or "-5" gives -1.
bool URLConnection::deliverResponse(const HTTPMessage& header) {
    const URL& url = request_.url();
    long long expected = -1;
    auto encoding = header.headerFieldValue("Content-Encoding");
    if (encoding) decoder_ = net_detail::ContentDecoder::forEncoding(*encoding);
    if (!decoder_) {
        if (auto length = header.headerFieldValue("Content-Length")) {
            char* end = nullptr;
            long long v = std::strtoll(length->c_str(), &end, 10);
            if (end && *end == '\0' && v >= 0) expected = v;
        }
    }
    URLResponse response = URLResponse::httpResponse(url, header, expected);
    if (auto delegate = delegate_) delegate->connectionDidReceiveResponse(*this, response);
    // false means the delegate cancelled the load or ended it during the callback.
    return !cancelled_ && !finished_;
}

// --- authentication ----------------------------------------------------------------------

namespace {

// Any scheme other than Digest or NTLM is treated as Basic.
const char* authenticationMethodFor(const std::string& scheme) {
    if (scheme == kHTTPAuthenticationSchemeDigest) return kAuthenticationMethodHTTPDigest;
    if (scheme == kHTTPAuthenticationSchemeNTLM) return kAuthenticationMethodNTLM;
    return kAuthenticationMethodHTTPBasic;
}

int defaultPort(const URL& url, const std::string& scheme) {
    if (auto port = url.port()) return *port;
    return scheme == "https" ? 443 : 80;
}

}  // namespace

// True when the challenge went to the delegate (the response is then held until it answers).
bool URLConnection::challenge(const HTTPMessage& header) {
    // An invalid challenge returns false, and the 401 is then delivered as a normal response.
    auto authentication = HTTPAuthentication::createFromResponse(header);
    if (!authentication || !authentication->isValid()) return false;
    const URL& url = request_.url();
    std::string scheme = lowerScheme(url);
    URLProtectionSpace space(url.host().value_or(""), defaultPort(url, scheme), scheme, authentication->realm(),
                             authenticationMethodFor(authentication->method()));
    // Another 401 for the space that just received a credential counts as a failure. For example,
    // the first challenge gets count 0, and after useCredential the same space challenging again
    // gets 1.
    bool failedBefore = credential_ && challengedSpace_ && *challengedSpace_ == space;
    failureCount_ = failedBefore ? failureCount_ + 1 : 0;
    std::optional<URLCredential> proposed =
        failedBefore ? credential_ : URLCredentialStorage::sharedCredentialStorage()->defaultCredentialForProtectionSpace(space);
    challengedSpace_ = space;

    auto state = std::make_shared<URLAuthenticationChallenge::State>(URLAuthenticationChallenge::State{
        space, proposed, failureCount_, URLResponse::httpResponse(url, header, -1), weak_from_this()});
    // The 401 header and its authentication are held until the delegate answers. While the answer
    // is pending, onStreamEvent leaves the body in the stream.
    pendingChallenge_ = state;
    pendingAuthentication_ = std::move(authentication);
    pendingHeader_ = header;
    earlyAnswer_.reset();
    auto self = shared_from_this();
    // While this flag is set, answers are stored in earlyAnswer_ and carried out only after the
    // delegate's callback has returned, so answerChallenge never restarts the load underneath that
    // callback.
    inChallengeCallback_ = true;
    if (auto delegate = delegate_)
        delegate->connectionDidReceiveAuthenticationChallenge(*this, URLAuthenticationChallenge(state));
    else
        URLAuthenticationChallenge(state).performDefaultHandling();
    inChallengeCallback_ = false;
    // The stored answer is applied only if this challenge is still the pending one.
    if (earlyAnswer_ && pendingChallenge_ == state) {
        auto [answer, credential] = std::move(*earlyAnswer_);
        earlyAnswer_.reset();
        answerChallenge(state.get(), answer, std::move(credential));
    }
    return true;
}

// An answer is ignored if it is stale (for another challenge), or if the load was cancelled or
// finished. While an answer is being deferred, only the first one is kept.
void URLConnection::answerChallenge(const URLAuthenticationChallenge::State* challenge,
                                    URLAuthenticationChallenge::Answer answer, std::optional<URLCredential> credential) {
    if (cancelled_ || finished_ || !pendingChallenge_ || pendingChallenge_.get() != challenge) return;
    if (inChallengeCallback_) {
        if (!earlyAnswer_) earlyAnswer_.emplace(answer, std::move(credential));
        return;
    }
    auto self = shared_from_this();
    pendingChallenge_.reset();
    auto authentication = std::move(pendingAuthentication_);
    HTTPMessage header = std::move(*pendingHeader_);
    pendingHeader_.reset();
    switch (answer) {
        case URLAuthenticationChallenge::Answer::Cancel:
            return fail(urlError(url_error::kUserCancelledAuthentication, "cancelled"));
        case URLAuthenticationChallenge::Answer::UseCredential:
            // A credential whose persistence is not None becomes the storage's default for the
            // challenged space.
            if (credential->persistence != URLCredentialPersistence::None)
                URLCredentialStorage::sharedCredentialStorage()->setDefaultCredential(*credential, *challengedSpace_);
            authentication_ = std::move(authentication);
            credential_ = std::move(credential);
            // The same request is sent on a new stream, which startHTTP signs with the accepted
            // credential.
            stream_->setClient(nullptr);
            stream_->close();
            return startHTTP();
        case URLAuthenticationChallenge::Answer::ContinueWithoutCredential:
            // The held 401 is delivered, and then the body already waiting in the stream is read.
            if (deliverResponse(header)) readBody(false);
            return;
    }
}

// Undecoded bytes are copied into the reused received_ buffer. Encoded bytes go through the
// decoder, and a decoding failure fails the load; a chunk that decodes to nothing is not
// delivered.
void URLConnection::deliverBody(const std::uint8_t* bytes, std::size_t length) {
    auto delegate = delegate_;
    if (!decoder_) {
        if (!delegate) return;
        // The stream hands this connection's bytes over one chunk at a time, never from
        // within a delegate's call: the buffer is free again.
        received_.assign(bytes, bytes + length);
        delegate->connectionDidReceiveData(*this, received_);
        return;
    }
    Data decoded;
    if (!decoder_->decode(bytes, length, decoded)) {
        return fail(urlError(url_error::kCannotDecodeContentData, "cannot decode raw data"));
    }
    decodedAnything_ = true;
    if (!decoded.empty() && delegate) delegate->connectionDidReceiveData(*this, decoded);
}

// The decoder is finished only when some input reached it, so an empty body under a
// Content-Encoding header still succeeds. finished_ is set before the callback, so later events
// are ignored.
void URLConnection::finishLoading() {
    if (decoder_ && decodedAnything_ && !decoder_->finish())
        return fail(urlError(url_error::kCannotDecodeContentData, "cannot decode raw data"));
    finished_ = true;
    auto delegate = delegate_;
    if (delegate && !cancelled_) delegate->connectionDidFinishLoading(*this);
    teardown();
}

// --- files -------------------------------------------------------------------------------

void URLConnection::startFile() {
    // stat runs first to tell a missing file (or any non-permission error) apart from a permission
    // error or a directory.
    std::string path = request_.url().path();
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        return fail(urlError(errno == EACCES ? url_error::kNoPermissionsToReadFile : url_error::kFileDoesNotExist,
                             errno == EACCES ? "You do not have permission to access the requested resource."
                                             : "The requested URL was not found on this server."));
    }
    if (S_ISDIR(st.st_mode)) return fail(urlError(url_error::kFileIsDirectory, "file is directory"));
    fileFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fileFd_ < 0)
        return fail(urlError(url_error::kNoPermissionsToReadFile,
                             "You do not have permission to access the requested resource."));
    // The response carries the size reported by stat and the MIME type for the path, falling back
    // to application/octet-stream.
    URLResponse response = URLResponse::plainResponse(
        request_.url(), mimeTypeForPath(path).value_or("application/octet-stream"), (long long)st.st_size, "");
    if (auto delegate = delegate_) delegate->connectionDidReceiveResponse(*this, response);
    if (cancelled_ || finished_) return;
    // Reading is posted, not done here, so a cancel made in the response callback or between
    // chunks stops the reads.
    post([](URLConnection& c) { c.readFileChunk(); });
}

// Each loop pass reads up to 64 KiB. A read error fails the load, 0 closes the file and finishes,
// and any other result delivers the chunk and posts the next read.
void URLConnection::readFileChunk() {
    std::uint8_t buffer[kFileChunk];
    ssize_t n = ::read(fileFd_, buffer, sizeof buffer);
    if (n < 0) return fail(urlError(url_error::kNoPermissionsToReadFile, "The file could not be read."));
    if (n == 0) {
        ::close(fileFd_);
        fileFd_ = -1;
        return finishLoading();
    }
    if (auto delegate = delegate_) delegate->connectionDidReceiveData(*this, Data(buffer, buffer + n));
    post([](URLConnection& c) { c.readFileChunk(); });
}

// --- time-out, failure, cancel -----------------------------------------------------------

void URLConnection::armTimer() {
    // Any earlier timer is invalidated first. No timer is created when the interval is at most 0
    // or no loop is set.
    if (timer_) timer_->invalidate();
    timer_.reset();
    double interval = request_.timeoutInterval();
    if (interval <= 0 || !loop_) return;
    std::weak_ptr<URLConnection> weak = weak_from_this();
    timer_ = Timer::create(interval, false, [weak](Timer&) {
        auto self = weak.lock();
        if (!self || self->cancelled_ || self->finished_) return;
        self->fail(self->urlError(url_error::kTimedOut, "The request timed out."));
    });
    // The timer is added in every mode, so it fires whichever of them the loop runs.
    for (const std::string& mode : modes_) loop_->loop().addTimer(timer_, mode);
}

// For example, with a 60-second time-out, an event 50 seconds after the last one moves the firing
// to 60 seconds after that event.
void URLConnection::touch() {
    if (timer_ && timer_->isValid()) timer_->setFireDate(Clock::now() + request_.timeoutInterval());
}

// Only the first outcome counts. The stream is detached and closed, and the delegate is not told
// when the load was cancelled. self keeps the connection alive in case the callback drops the last
// outside reference.
void URLConnection::fail(const Error& error) {
    if (finished_) return;
    finished_ = true;
    if (stream_) {
        stream_->setClient(nullptr);
        stream_->close();
    }
    auto delegate = delegate_;
    auto self = shared_from_this();
    if (delegate && !cancelled_) delegate->connectionDidFailWithError(*this, error);
    teardown();
}

void URLConnection::cancel() {
    // exchange makes sure the work below is done once even when several threads cancel.
    const bool again = cancelled_.exchange(true);
    auto loop = loop_;
    // On its own thread the clean-up runs now, even after a cancel from another thread:
    // that one's clean-up waits for this loop's next pass, which the thread may never make.
    if (!loop || !started_ || loop->isCurrent() || !loop->isAlive()) return teardown();
    if (again) return;
    auto self = shared_from_this();
    // kCommonModes is added so the teardown runs even if the loop is running in a mode the
    // connection was not scheduled in.
    std::vector<std::string> modes = modes_;
    modes.push_back(kCommonModes);
    // The stream stops delivering at once (its close is thread-safe); the rest is undone
    // on the connection's own thread.
    std::shared_ptr<HTTPReadStream> stream;
    {
        std::lock_guard lock(streamMutex_);
        stream = stream_;
    }
    if (stream) stream->close();
    // If the post fails because no loop is set, teardown runs here instead.
    if (!loop->post([self] { self->teardown(); }, modes)) teardown();
}

void URLConnection::teardown() {
    // The mutex serializes a teardown from a cancelling thread with one on the loop. Repeated
    // calls do no more than is left to do: fileFd_ becomes -1, self_ is moved out and the count
    // drops once.
    std::lock_guard lock(teardownMutex_);
    std::shared_ptr<HTTPReadStream> stream;
    {
        std::lock_guard streamLock(streamMutex_);
        stream = stream_;
    }
    if (stream) {
        stream->close();
        // The client is cleared only on the connection's own thread.
        if (loop_ && loop_->isCurrent()) stream->setClient(nullptr);
    }
    if (timer_) timer_->invalidate();
    if (fileFd_ >= 0) {
        ::close(fileFd_);
        fileFd_ = -1;
    }
    // With the delegate dropped, no callback follows teardown.
    delegate_.reset();
    auto keep = std::move(self_);  // may be the last reference: released when this returns
    if (keep) --urlConnectionLoadCount();
}

// --- errors ------------------------------------------------------------------------------

Error URLConnection::urlError(long code, const std::string& description, const Error* underlying) const {
    // The user info holds the description, the failing URL and, when given, the underlying error
    // in dictionary form.
    Value info = Value::dictionary({{kLocalizedDescriptionKey, description},
                                    {kErrorFailingURLStringKey, request_.url().absoluteString()}});
    if (underlying) info.set(kUnderlyingErrorKey, errorDictionary(*underlying));
    return Error(kURLErrorDomain, code, info);
}

// Stream errors are mapped domain by domain to URL error codes, with the original kept as the
// underlying error. For example, POSIX kConnectionRefused becomes kCannotConnectToHost, while an
// unlisted POSIX code becomes kNetworkConnectionLost.
Error URLConnection::urlErrorForStream(const Error& e) const {
    if (e.domain == kPOSIXErrorDomain) {
        switch (e.code) {
            case posix_error::kConnectionRefused:
            case posix_error::kHostUnreachable:
            case posix_error::kNetworkUnreachable:
            case posix_error::kAddressNotAvailable:
                return urlError(url_error::kCannotConnectToHost, "Could not connect to the server.", &e);
            case posix_error::kTimedOut:
                return urlError(url_error::kTimedOut, "The request timed out.", &e);
            case posix_error::kNetworkDown:
                return urlError(url_error::kNotConnectedToInternet, "The Internet connection appears to be offline.", &e);
            default:
                return urlError(url_error::kNetworkConnectionLost, "The network connection was lost.", &e);
        }
    }
    // CFNetwork codes other than these two fall through to kUnknown.
    if (e.domain == kCFNetworkErrorDomain) {
        if (e.code == cfnetwork_error::kCannotFindHost)
            return urlError(url_error::kCannotFindHost, "A server with the specified hostname could not be found.", &e);
        if (e.code == cfnetwork_error::kNetworkConnectionLost)
            return urlError(url_error::kNetworkConnectionLost, "The network connection was lost.", &e);
    }
    if (e.domain == kOSStatusErrorDomain) {
        switch (e.code) {
            case ssl_error::kCertExpired:
            case ssl_error::kCertNotYetValid:
                return urlError(url_error::kServerCertificateHasBadDate, "The certificate for this server has expired.", &e);
            case ssl_error::kUnknownRootCert:
            case ssl_error::kNoRootCert:
                return urlError(url_error::kServerCertificateUntrusted, "The certificate for this server is invalid.", &e);
            case ssl_error::kCertChainInvalid:
            case ssl_error::kBadCert:
                return urlError(url_error::kServerCertificateUntrusted, "The certificate for this server is invalid.", &e);
            default:
                return urlError(url_error::kSecureConnectionFailed,
                                "An SSL error has occurred and a secure connection to the server cannot be made.", &e);
        }
    }
    // Any other HTTP stream code is reported as kCannotParseResponse.
    if (e.domain == kHTTPStreamErrorDomain) {
        if (e.code == http_stream_error::kBadURL) return urlError(url_error::kBadURL, "bad URL", &e);
        if (e.code == http_stream_error::kProxyRefused)
            return urlError(url_error::kCannotConnectToHost, "Could not connect to the server.", &e);
        return urlError(url_error::kCannotParseResponse, "cannot parse response", &e);
    }
    if (e.domain == "kCFStreamErrorDomainSOCKS")
        return urlError(url_error::kCannotConnectToHost, "Could not connect to the server.", &e);
    return urlError(url_error::kUnknown, "unknown error", &e);
}

// --- challenge answers -------------------------------------------------------------------

void URLAuthenticationChallenge::answer(Answer answer, std::optional<URLCredential> credential) const {
    // If the connection is gone, the answer is dropped. On the loop's thread, inside the challenge
    // callback, the answer goes straight to answerChallenge, which defers it. Any other answer is
    // posted, so it is lost if the load has already ended or no loop is set.
    auto connection = state_->connection.lock();
    if (!connection) return;
    auto loop = connection->loop_;
    if (loop && loop->isCurrent() && connection->inChallengeCallback_)
        return connection->answerChallenge(state_.get(), answer, std::move(credential));
    // Later answers are carried out on the connection's own thread.
    auto state = state_;
    connection->post([state, answer, credential = std::move(credential)](URLConnection& c) {
        c.answerChallenge(state.get(), answer, credential);
    });
}

void URLAuthenticationChallenge::useCredential(const URLCredential& credential) const {
    answer(Answer::UseCredential, credential);
}

void URLAuthenticationChallenge::continueWithoutCredential() const {
    answer(Answer::ContinueWithoutCredential, std::nullopt);
}

void URLAuthenticationChallenge::cancel() const { answer(Answer::Cancel, std::nullopt); }

void URLAuthenticationChallenge::performDefaultHandling() const {
    if (state_->proposed && state_->previousFailureCount == 0)
        useCredential(*state_->proposed);
    else
        continueWithoutCredential();
}

// --- synchronous -------------------------------------------------------------------------

Error URLConnection::connectionLostError(const URL& url) {
    // sendSynchronousRequest reports this error when it gives up on a body that is too large.
    return Error(kURLErrorDomain, url_error::kNetworkConnectionLost,
                 Value::dictionary({{kLocalizedDescriptionKey, "The network connection was lost."},
                                    {kErrorFailingURLStringKey, url.absoluteString()}}));
}

std::optional<Data> URLConnection::sendSynchronousRequest(const URLRequest& request,
                                                          std::optional<URLResponse>* response, Error* error,
                                                          std::size_t maxBytes) {
    struct Collector : URLConnectionDelegate {
        explicit Collector(std::size_t maxBytes) : maxBytes(maxBytes) {}
        const std::size_t maxBytes;
        Data data;
        std::optional<URLResponse> response;
        Error error;
        bool done = false;
        void connectionDidReceiveResponse(URLConnection& c, const URLResponse& r) override {
            response = r;
            // Data is cleared whenever a response is delivered, so only the bytes that follow the
            // final response are collected.
            data.clear();
            // A declared length above the cap gives up before any of the body arrives.
            if (r.expectedContentLength() > 0 && std::uint64_t(r.expectedContentLength()) > maxBytes) giveUp(c);
        }
        void connectionDidReceiveData(URLConnection& c, const Data& d) override {
            if (done) return;
            // data.size() never exceeds maxBytes, so the subtraction cannot wrap. For example,
            // with a cap of 100 and 90 bytes held, a 20-byte chunk makes it give up.
            if (d.size() > maxBytes - data.size()) return giveUp(c);
            data.insert(data.end(), d.begin(), d.end());
        }
        // After cancel() the connection sends no failure callback, so giveUp sets the error and
        // done itself.
        void giveUp(URLConnection& c) {
            c.cancel();
            data = Data();
            error = connectionLostError(c.currentRequest().url());
            done = true;
        }
        void connectionDidFinishLoading(URLConnection&) override { done = true; }
        void connectionDidFailWithError(URLConnection&, const Error& e) override {
            error = e;
            done = true;
        }
    };
    auto collector = std::make_shared<Collector>(maxBytes);
    auto connection = create(request, collector, false);
    RunLoop& loop = RunLoop::current();
    connection->scheduleInRunLoop(loop, kSynchronousMode);
    connection->start();
    while (!collector->done) loop.runMode(kSynchronousMode, Clock::now() + 1.0);
    // The response is returned even when the load failed.
    if (response) *response = collector->response;
    if (collector->error.isSet()) {
        Error::set(error, collector->error);
        return std::nullopt;
    }
    Error::clear(error);
    return std::move(collector->data);
}

}  // namespace platform
