// URLConnection: loads one URL request (http, https or file) and reports to its delegate
// on the run loop of the thread that started it: a will-send-request for the request and
// for every redirect (to any scheme; the delegate may change or refuse it, and one it lets
// go on to a scheme other than http or https fails with -1002), the
// response, the data in pieces, then finished or failed (with the URL error domain's
// codes and the failing URL). gzip and deflate bodies arrive decoded, cookies are sent
// and stored unless the request says not to, and a "User-Agent" of
// "<CFBundleName>/<CFBundleVersion>" is sent when the request sets none, and a body
// without a "Content-Type" goes out as "application/x-www-form-urlencoded". A 401 with a
// Basic or Digest challenge is first put to the delegate as an authentication challenge
// (url_authentication_challenge.h); a delegate that does not answer challenges gets the
// default handling (the stored credential, once). A load that
// hears nothing for the request's time-out fails with -1001 (the timer runs on the
// platform clock, so a manual clock drives it in tests).
//
// The connection keeps itself and its delegate alive until it finishes, fails or is
// cancelled, so callers may drop their pointer after starting it. cancel() may be called
// from any thread (a main-thread timer cancelling a download on a worker): no callback
// starts after it returns, and none reaches the delegate afterwards. From another thread
// the clean-up is left to the connection's own loop; a cancel on that thread (also after
// one from elsewhere) cleans up at once, so a worker that cancels before it leaves never
// leaves its connection counted in flight. The callbacks run on
// the account of the work that started the load (work_account.h).
//
//   auto c = platform::URLConnection::connectionWithRequest(request, delegate);  // starts now
//   ...
//   c->cancel();
//
// sendSynchronousRequest runs a connection to its end on the calling thread (in a private
// run-loop mode), for background threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/url_authentication_challenge.h"
#include "platform/net/url_request.h"
#include "platform/net/url_response.h"

namespace platform {

class URLConnection;
class HTTPReadStream;
class HTTPAuthentication;
class Timer;
class WorkAccount;
enum class StreamEvent : unsigned;
namespace net_detail {
class LoopHandle;
class ContentDecoder;
}  // namespace net_detail

// Every method is optional; the defaults are what "not implemented" means.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // Before the request goes out, and before each redirect is followed (`redirectResponse`
    // set). The request to send, or nullopt: no redirect (the redirect response is then
    // delivered as the response); for the first request, nullopt cancels the load.
    virtual std::optional<URLRequest> connectionWillSendRequest(URLConnection& connection, const URLRequest& request,
                                                                const URLResponse* redirectResponse) {
        return request;
    }
    // A server asks for credentials; answer through the challenge, now or later.
    virtual void connectionDidReceiveAuthenticationChallenge(URLConnection& connection,
                                                             const URLAuthenticationChallenge& challenge) {
        challenge.performDefaultHandling();
    }
    virtual void connectionDidReceiveResponse(URLConnection& connection, const URLResponse& response) {}
    virtual void connectionDidReceiveData(URLConnection& connection, const Data& data) {}
    virtual void connectionDidFinishLoading(URLConnection& connection) {}
    virtual void connectionDidFailWithError(URLConnection& connection, const Error& error) {}
};

class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    // Starts at once on the current thread's run loop, in the default mode.
    static std::shared_ptr<URLConnection> connectionWithRequest(const URLRequest& request,
                                                                std::shared_ptr<URLConnectionDelegate> delegate);
    static std::shared_ptr<URLConnection> create(const URLRequest& request,
                                                 std::shared_ptr<URLConnectionDelegate> delegate,
                                                 bool startImmediately);
    // http, https and file URLs.
    static bool canHandleRequest(const URLRequest& request);
    // Connections started and not yet ended (finished, failed or cancelled), on every
    // thread: the host waits for them before it prints the screen.
    static std::size_t loadsInFlight();
    // The body, or nullopt with `error` set. Runs the calling thread's loop in a private mode.
    // A body that grows past `maxBytes` (or announces a Content-Length past it) is given up
    // at once and fails as connectionLostError, so a peer cannot fill the caller's memory.
    static std::optional<Data> sendSynchronousRequest(const URLRequest& request,
                                                      std::optional<URLResponse>* response, Error* error,
                                                      std::size_t maxBytes = SIZE_MAX);
    // The error of a load given up for its size: "The network connection was lost." (-1005).
    static Error connectionLostError(const URL& url);

    ~URLConnection();

    // Before start(); on the loop's own thread. Without it, start() uses the current
    // thread's loop in the default mode.
    void scheduleInRunLoop(RunLoop& loop, const std::string& mode);
    void unscheduleFromRunLoop(RunLoop& loop, const std::string& mode);
    void start();
    void cancel();

    const URLRequest& originalRequest() const { return original_; }
    const URLRequest& currentRequest() const { return request_; }

    // The user agent sent when a request sets none: "<CFBundleName>/<CFBundleVersion>"
    // of the main bundle ("" without a configured bundle or a name).
    static std::string defaultUserAgent();

private:
    URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate);
    void begin();
    void startHTTP();
    void startFile();
    void readFileChunk();
    void onStreamEvent(HTTPReadStream& stream, StreamEvent event);
    bool handleHeader();
    bool deliverResponse(const HTTPMessage& header);
    void readBody(bool atEnd);
    bool challenge(const HTTPMessage& header);
    friend class URLAuthenticationChallenge;
    void answerChallenge(const URLAuthenticationChallenge::State* challenge, URLAuthenticationChallenge::Answer answer,
                         std::optional<URLCredential> credential);
    void deliverBody(const std::uint8_t* bytes, std::size_t length);
    void finishLoading();
    void fail(const Error& error);
    void armTimer();
    void touch();
    void teardown();
    bool post(std::function<void(URLConnection&)> task);
    Error urlError(long code, const std::string& description, const Error* underlying = nullptr) const;
    Error urlErrorForStream(const Error& streamError) const;

    URLRequest original_;
    URLRequest request_;
    std::shared_ptr<URLConnectionDelegate> delegate_;
    std::shared_ptr<URLConnection> self_;  // alive while loading

    std::shared_ptr<net_detail::LoopHandle> loop_;
    std::vector<std::string> modes_;
    // The account of the work that started the load, which its callbacks run on (see
    // platform/foundation/work_account.h): a page's load stays the page's work throughout.
    std::shared_ptr<WorkAccount> account_;
    bool started_ = false;
    bool finished_ = false;
    std::atomic<bool> cancelled_{false};
    std::mutex teardownMutex_;
    std::mutex streamMutex_;  // stream_ is swapped on the loop's thread and closed from any

    std::shared_ptr<HTTPReadStream> stream_;
    std::unique_ptr<net_detail::ContentDecoder> decoder_;
    // Each chunk of a body that needs no decoding, handed to the delegate: one buffer for
    // them all, so a body of tens of megabytes is not a fresh block of memory per chunk.
    Data received_;
    bool headerHandled_ = false;
    bool redirected_ = false;
    int redirectCount_ = 0;
    bool decodedAnything_ = false;
    std::shared_ptr<Timer> timer_;
    int fileFd_ = -1;

    // Authentication: the answer in force (applied to every request sent) and the
    // challenge waiting for the delegate's answer.
    std::shared_ptr<HTTPAuthentication> authentication_;
    std::optional<URLCredential> credential_;
    std::optional<URLProtectionSpace> challengedSpace_;
    int failureCount_ = 0;
    std::shared_ptr<const URLAuthenticationChallenge::State> pendingChallenge_;
    std::shared_ptr<HTTPAuthentication> pendingAuthentication_;
    std::optional<HTTPMessage> pendingHeader_;
    bool inChallengeCallback_ = false;
    std::optional<std::pair<URLAuthenticationChallenge::Answer, std::optional<URLCredential>>> earlyAnswer_;
};

}  // namespace platform
