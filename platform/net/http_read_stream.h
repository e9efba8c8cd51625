// HTTPReadStream: sends one HTTP request and reads its response, driven by the run loop
// it is scheduled on. Name lookup, connect and TLS never block that loop.
//
// Events go to the client: OpenCompleted (connected), HasBytesAvailable (body bytes to
// read, only once the response header is complete), ErrorOccurred, EndEncountered (all
// body bytes have been read). responseHeader() is there with the first body bytes, and
// by the end event at the latest (a 401 with an empty body, HEAD, 204 and 304 bring no
// body bytes). Interim 1xx responses are skipped; bodies may be identity, chunked or
// close-delimited.
//
// Set before open(): certificate validation (on by default: chain, host name and SNI),
// proxies, the persistent-connection flag and a stream id. A completed stream whose
// connection may be reused keeps it; the next stream with the same scheme, host, port,
// proxy and id takes it over (closing the old stream after that leaves the connection
// alone). A request sent on a taken-over connection that the server had dropped fails
// with -1005 (CFNetwork domain), which callers answer by retrying on a new connection.
//
//   auto stream = platform::HTTPReadStream::createForHTTPRequest(request);
//   stream->setClient([](platform::HTTPReadStream& s, platform::StreamEvent e) { ... s.read(buf, n) ... });
//   stream->scheduleInRunLoop(platform::RunLoop::current(), platform::kDefaultMode);
//   stream->open();
//
// Threads: used on the thread of the loop it is scheduled on; close() may be called from
// any thread and ends all events (an event already being delivered finishes).
// Unscheduling and scheduling again loses no data.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/net/http_message.h"
#include "platform/net/stream.h"

namespace platform {

namespace net_detail {
class Transport;
class LoopHandle;
class HTTPResponseParser;
}  // namespace net_detail

// Proxy settings of one stream: the proxy for http URLs (absolute-form requests) and
// for https URLs (a CONNECT tunnel).
struct HTTPStreamProxy {
    std::string httpProxyHost;
    int httpProxyPort = 0;
    std::string httpsProxyHost;
    int httpsProxyPort = 0;
};

class HTTPReadStream : public std::enable_shared_from_this<HTTPReadStream> {
public:
    using Client = std::function<void(HTTPReadStream& stream, StreamEvent event)>;

    static std::shared_ptr<HTTPReadStream> createForHTTPRequest(HTTPMessage request);
    // The body comes from `body`, read in whatever pieces it gives.
    static std::shared_ptr<HTTPReadStream> createForStreamedHTTPRequest(HTTPMessage request,
                                                                       std::shared_ptr<InputStream> body);
    ~HTTPReadStream();
    HTTPReadStream(const HTTPReadStream&) = delete;
    HTTPReadStream& operator=(const HTTPReadStream&) = delete;

    // Properties, set before open().
    void setValidatesCertificateChain(bool validates) { validates_ = validates; }
    bool validatesCertificateChain() const { return validates_; }
    void setHTTPProxy(HTTPStreamProxy proxy) { httpProxy_ = std::move(proxy); }
    void setSOCKSProxy(std::string host, int port);
    void setShouldAttemptPersistentConnection(bool attempt) { persistent_ = attempt; }
    void setStreamID(std::optional<std::int64_t> id) { streamID_ = id; }
    std::optional<std::int64_t> streamID() const { return streamID_; }

    // The client is called on the scheduled loop; a null client stops events.
    void setClient(Client client);
    void scheduleInRunLoop(RunLoop& loop, const std::string& mode);
    void unscheduleFromRunLoop(RunLoop& loop, const std::string& mode);

    // Starts the exchange (at once when scheduled, else once it is). False when already opened.
    bool open();
    void close();

    // Body bytes: more than 0 read, 0 when none are waiting (or at the end), -1 after an error.
    long read(std::uint8_t* buffer, std::size_t length);
    bool hasBytesAvailable() const;

    StreamStatus streamStatus() const;
    Error streamError() const;
    std::optional<HTTPMessage> responseHeader() const;
    // Body bytes of the request sent so far.
    std::uint64_t requestBytesWritten() const { return bytesWritten_.load(); }
    // Whether the request went out on a connection taken over from an earlier stream.
    bool connectionWasReused() const { return reused_; }
    // Whether any byte of the response (status line included) has arrived.
    bool receivedResponseBytes() const;
    const HTTPMessage& request() const { return request_; }

private:
    struct Segment {
        std::string bytes;
        bool payload;  // counts as body bytes written
    };

    HTTPReadStream(HTTPMessage request, std::shared_ptr<InputStream> body);
    void start();
    void attachTransport();
    void transportOpened();
    void transportFailed(const Error& error);
    void onReadable();
    std::size_t makeReadRoom();
    std::size_t buffered() const { return bufferEnd_ - bufferStart_; }
    void onWritable();
    void queueHead();
    bool refillBody();
    void bodyHasBytesAgain();
    void responseComplete();
    void connectionFailed(const Error& error, bool endOfInput);
    void setError(const Error& error);
    void noteChallenge(const HTTPMessage& response);
    void deliverPending();
    bool post(std::function<void(HTTPReadStream&)> task);
    void teardown();
    void updateInterest();
    std::string poolRoute() const;
    bool usesTunnel() const;
    bool usesPlainProxy() const;

    HTTPMessage request_;
    std::shared_ptr<InputStream> bodyStream_;
    bool validates_ = true;
    HTTPStreamProxy httpProxy_;
    std::string socksHost_;
    int socksPort_ = 0;
    bool persistent_ = false;
    std::optional<std::int64_t> streamID_;

    Client client_;
    std::shared_ptr<net_detail::LoopHandle> loop_;
    std::vector<std::string> modes_;

    std::shared_ptr<net_detail::Transport> transport_;
    bool reused_ = false;
    bool openRequested_ = false;
    bool started_ = false;
    bool openCompletedPending_ = false;
    bool openCompletedSent_ = false;

    std::vector<Segment> out_;
    bool chunkedRequest_ = false;
    bool bodyFinished_ = false;
    bool bodyWaiting_ = false;  // the body stream has no bytes yet; it says when it has
    std::size_t dataBodyOffset_ = 0;
    bool requestSent_ = false;

    std::unique_ptr<net_detail::HTTPResponseParser> parser_;
    // Body bytes waiting for the client are [bufferStart_, bufferEnd_) of buffer_; the
    // socket is read straight into the room after them and the body is framed in place.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferCapacity_ = 0;
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
    bool readPaused_ = false;
    bool extraBytes_ = false;
    bool responseDone_ = false;
    bool errorPending_ = false;
    bool errorSent_ = false;
    bool endSent_ = false;
    bool deliveryPosted_ = false;
    bool delivering_ = false;

    std::atomic<bool> closed_{false};
    std::atomic<std::uint64_t> bytesWritten_{0};
    mutable std::mutex mutex_;  // guards what other threads may read: status, error, header, loop
    StreamStatus status_ = StreamStatus::NotOpen;
    Error error_;
    std::optional<HTTPMessage> header_;
    std::shared_ptr<net_detail::LoopHandle> closeLoop_;
    std::vector<std::string> closeModes_;
};

}  // namespace platform
