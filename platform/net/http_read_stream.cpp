/*
 * Sends one HTTP request over a transport and exposes the response body as a readable stream
 * driven by a run loop. open() marks the stream Opening and may take a parked connection from the
 * shared pool. start(), posted to the scheduled loop, checks URL and method, opens any body stream
 * and creates or attaches the transport. Once the transport opens, queueHead fills out_,
 * onWritable drains it and pulls body segments through refillBody, and onReadable feeds bytes to
 * the parser, which compacts body bytes into the one buffer read() hands out. deliverPending turns
 * pending flags into client events in a fixed order, and responseComplete parks a reusable
 * transport or closes it.
 */
#include "platform/net/http_read_stream.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/foundation/exception.h"
#include "platform/net/detail/connection_pool.h"
#include "platform/net/detail/http_response_parser.h"
#include "platform/net/detail/loop_handle.h"
#include "platform/net/detail/transport.h"
#include "platform/net/detail/url_parts.h"
#include "platform/net/http_authentication.h"
#include "platform/net/stream_errors.h"

namespace platform {

using net_detail::IOResult;

namespace {

// The most bytes asked of the transport in one read, and the free room makeReadRoom tries to keep
// after bufferEnd_.
constexpr std::size_t kReadChunk = 256 * 1024;
// Once this many unread bytes wait, onReadable pauses reading until read() drains the buffer below
// half of it.
constexpr std::size_t kMaxBufferedResponse = 1024 * 1024;
// The body buffer starts small (most responses are) and doubles up to the most it can hold.
constexpr std::size_t kInitialBuffer = 16 * 1024;
// Room for a full buffered response plus one more read chunk, so the read just before the pause
// still fits.
constexpr std::size_t kMaxBufferCapacity = kMaxBufferedResponse + kReadChunk;
// Size of each read from a streamed body. A data body goes out in segments four times this size.
constexpr std::size_t kBodyChunk = 64 * 1024;
// Caps the bytes one onReadable call takes, so a single readable event yields back to the loop
// after about 4 MiB.
constexpr std::size_t kMaxReadPerEvent = 4 * 1024 * 1024;

// Accepts only token characters: letters, digits and the listed symbols. Header fields whose names
// fail this are dropped from the head, and a method that fails it is rejected in start().
bool validHeaderName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c))) return false;
    return true;
}

// Line breaks inside a value would start a header of the peer's choosing.
std::string safeHeaderValue(const std::string& value) {
    // Replacing rather than removing keeps the length, so "a\r\nb" becomes "a  b".
    std::string v = value;
    for (char& c : v)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return v;
}

bool validMethod(const std::string& method) { return validHeaderName(method); }

// Chunk sizes in chunked transfer coding are written in lowercase hex: 65536 gives "10000".
std::string hex(std::size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zx", n);
    return buf;
}

}  // namespace

std::shared_ptr<HTTPReadStream> HTTPReadStream::createForHTTPRequest(HTTPMessage request) {
    return std::shared_ptr<HTTPReadStream>(new HTTPReadStream(std::move(request), nullptr));
}

std::shared_ptr<HTTPReadStream> HTTPReadStream::createForStreamedHTTPRequest(HTTPMessage request,
                                                                           std::shared_ptr<InputStream> body) {
    return std::shared_ptr<HTTPReadStream>(new HTTPReadStream(std::move(request), std::move(body)));
}

HTTPReadStream::HTTPReadStream(HTTPMessage request, std::shared_ptr<InputStream> body)
    : request_(std::move(request)), bodyStream_(std::move(body)) {
    // A HEAD response carries no body whatever its Content-Length says, so the parser must know
    // the method from the start.
    bool head = request_.requestMethod() == "HEAD";
    parser_ = std::make_unique<net_detail::HTTPResponseParser>(head);
}

HTTPReadStream::~HTTPReadStream() {
    // Destruction runs the same teardown as close(). closed_ is set first so every path that
    // checks it stops.
    closed_ = true;
    teardown();
}

void HTTPReadStream::setSOCKSProxy(std::string host, int port) {
    socksHost_ = std::move(host);
    socksPort_ = port;
}

void HTTPReadStream::setClient(Client client) { client_ = std::move(client); }

// --- scheduling --------------------------------------------------------------------------

void HTTPReadStream::scheduleInRunLoop(RunLoop& loop, const std::string& mode) {
    // Must run on the loop's own thread. Scheduling on a different loop drops the modes of the old
    // one, while another mode on the same loop is added to the list.
    assertThat(loop.isCurrent(), "HTTPReadStream: schedule on the loop's own thread");
    if (closed_) return;
    auto handle = net_detail::LoopHandle::current();
    if (loop_ != handle) modes_.clear();
    loop_ = handle;
    if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) modes_.push_back(mode);
    {
        // The loop and modes are copied under the mutex because close() may read them from another
        // thread.
        std::lock_guard lock(mutex_);
        closeLoop_ = loop_;
        closeModes_ = modes_;
    }
    if (transport_) transport_->schedule(loop_, modes_);
    // An open() that came before any schedule starts now. An already started stream resumes
    // reading after a pause or when bytes wait inside the transport, and redelivers events held
    // back while it was unscheduled.
    if (openRequested_ && !started_)
        post([](HTTPReadStream& s) { s.start(); });
    else if (started_)
        post([](HTTPReadStream& s) {
            if (s.readPaused_ || (s.transport_ && s.transport_->bufferedInput() > 0)) s.onReadable();
            s.deliverPending();
        });
}

void HTTPReadStream::unscheduleFromRunLoop(RunLoop& loop, const std::string& mode) {
    // Ignored off the loop's thread. Removing the last mode detaches the transport from the loop,
    // and deliverPending then holds events until the next schedule.
    if (!loop_ || !loop.isCurrent()) return;
    modes_.erase(std::remove(modes_.begin(), modes_.end(), mode), modes_.end());
    if (modes_.empty()) {
        loop_.reset();
        if (transport_) transport_->unschedule();
    } else if (transport_) {
        transport_->schedule(loop_, modes_);
    }
    std::lock_guard lock(mutex_);
    closeLoop_ = loop_;
    closeModes_ = modes_;
}

bool HTTPReadStream::post(std::function<void(HTTPReadStream&)> task) {
    // Returns false with nothing queued when unscheduled. Callers store the result in
    // deliveryPosted_, so a failed post leaves the flag clear.
    if (!loop_) return false;
    // The weak reference lets the stream be destroyed while tasks are still queued; such tasks
    // then do nothing.
    std::weak_ptr<HTTPReadStream> weak = weak_from_this();
    loop_->post(
        [weak, task = std::move(task)] {
            // Runs even if the stream was unscheduled meanwhile: the tasks clear their
            // pending flags, and delivery itself waits for a schedule.
            if (auto self = weak.lock())
                if (!self->closed_) task(*self);
        },
        modes_);
    return true;
}

// --- opening -----------------------------------------------------------------------------

bool HTTPReadStream::open() {
    {
        std::lock_guard lock(mutex_);
        // Only the first open succeeds. A second open, or one after close(), returns false because
        // status_ is no longer NotOpen.
        if (status_ != StreamStatus::NotOpen) return false;
        status_ = StreamStatus::Opening;
    }
    openRequested_ = true;
    // Pool reuse needs both the persistent flag and a stream ID. The key holds scheme, host, port,
    // proxy route and ID, so a connection is shared only between requests with the same settings.
    if (persistent_ && streamID_) {
        // Take an idle connection now, before the caller closes the stream that parked it.
        auto parts = net_detail::partsOfURL(request_.requestURL());
        if (parts && !parts->host.empty()) {
            net_detail::PoolKey key{parts->scheme, parts->host, parts->effectivePort(), poolRoute(), *streamID_};
            if (auto t = net_detail::ConnectionPool::shared().take(key)) {
                // A parked transport that is no longer ready is closed, and start() then opens a
                // fresh connection.
                if (t->isReady()) {
                    transport_ = std::move(t);
                    reused_ = true;
                } else {
                    t->close();
                }
            }
        }
    }
    // While unscheduled, start waits for scheduleInRunLoop to post it.
    if (loop_) post([](HTTPReadStream& s) { s.start(); });
    return true;
}

bool HTTPReadStream::usesTunnel() const {
    auto parts = net_detail::partsOfURL(request_.requestURL());
    // A SOCKS proxy tunnels every scheme; an HTTP proxy tunnels only https, through CONNECT.
    if (!socksHost_.empty()) return true;
    return parts && parts->scheme == "https" && !httpProxy_.httpsProxyHost.empty();
}

bool HTTPReadStream::usesPlainProxy() const {
    auto parts = net_detail::partsOfURL(request_.requestURL());
    // Plain http through an HTTP proxy is not tunnelled; the request goes to the proxy with the
    // absolute URL as its target.
    return socksHost_.empty() && parts && parts->scheme == "http" && !httpProxy_.httpProxyHost.empty();
}

std::string HTTPReadStream::poolRoute() const {
    // Certificate validation and every proxy setting go into the route. With validation on and no
    // proxies it reads "v|http::0|https::0", so a connection made under one setting never serves
    // another.
    std::string route = validates_ ? "v" : "n";
    if (!socksHost_.empty()) route += "|socks:" + socksHost_ + ":" + std::to_string(socksPort_);
    route += "|http:" + httpProxy_.httpProxyHost + ":" + std::to_string(httpProxy_.httpProxyPort);
    route += "|https:" + httpProxy_.httpsProxyHost + ":" + std::to_string(httpProxy_.httpsProxyPort);
    return route;
}

void HTTPReadStream::start() {
    // started_ keeps start from running twice when both the open() post and the schedule post
    // arrive.
    if (started_ || closed_) return;
    started_ = true;
    auto parts = net_detail::partsOfURL(request_.requestURL());
    // Anything but http or https with a host, or a method with non-token characters, fails here
    // before the network is touched.
    if (!parts || parts->host.empty() || (parts->scheme != "http" && parts->scheme != "https") ||
        !validMethod(request_.requestMethod())) {
        setError(Error::withDescription(kHTTPStreamErrorDomain, http_stream_error::kBadURL,
                                        "The request's URL or method is not valid."));
        return deliverPending();
    }
    if (bodyStream_) {
        std::weak_ptr<HTTPReadStream> weak = weak_from_this();
        // The body stream's handler only posts to this loop; a write stalled for body bytes
        // resumes through bodyHasBytesAgain.
        bodyStream_->setEventHandler([weak](Stream&, StreamEvent event) {
            if (event != StreamEvent::HasBytesAvailable) return;
            if (auto self = weak.lock()) self->post([](HTTPReadStream& s) { s.bodyHasBytesAgain(); });
        });
        bodyStream_->open();
        if (bodyStream_->streamStatus() == StreamStatus::Error) {
            setError(bodyStream_->streamError());
            return deliverPending();
        }
    }
    // A pooled transport is already connected, so opening completes at once.
    if (transport_) {
        attachTransport();
        return transportOpened();
    }

    net_detail::Endpoint endpoint;
    endpoint.host = parts->host;
    endpoint.port = parts->effectivePort();
    endpoint.tls = parts->scheme == "https";
    endpoint.tlsOptions.validatesCertificateChain = validates_;
    endpoint.tlsOptions.peerName = parts->host;
    if (!socksHost_.empty()) {
        endpoint.proxyHost = socksHost_;
        endpoint.proxyPort = socksPort_;
        endpoint.tunnel = net_detail::Endpoint::Tunnel::SOCKS5;
    } else if (endpoint.tls && !httpProxy_.httpsProxyHost.empty()) {
        endpoint.proxyHost = httpProxy_.httpsProxyHost;
        // A proxy port of 0 means the default: 443 for the CONNECT proxy, 80 for the plain one.
        endpoint.proxyPort = httpProxy_.httpsProxyPort ? httpProxy_.httpsProxyPort : 443;
        endpoint.tunnel = net_detail::Endpoint::Tunnel::HTTPConnect;
        // Proxy-Authorization travels on the CONNECT request, and queueHead leaves it out of the
        // tunnelled request, so the origin never receives it.
        if (auto auth = request_.headerFieldValue("Proxy-Authorization"))
            endpoint.connectHeaders = "Proxy-Authorization: " + safeHeaderValue(*auth) + "\r\n";
    } else if (!endpoint.tls && !httpProxy_.httpProxyHost.empty()) {
        endpoint.proxyHost = httpProxy_.httpProxyHost;
        endpoint.proxyPort = httpProxy_.httpProxyPort ? httpProxy_.httpProxyPort : 80;
        endpoint.tunnel = net_detail::Endpoint::Tunnel::None;
    }
    transport_ = net_detail::Transport::create(std::move(endpoint));
    attachTransport();
    transport_->open();
}

void HTTPReadStream::attachTransport() {
    std::weak_ptr<HTTPReadStream> weak = weak_from_this();
    net_detail::Transport::Handler h;
    // Each handler holds only a weak reference, so the transport does not keep the stream alive.
    h.opened = [weak] {
        if (auto s = weak.lock()) s->transportOpened();
    };
    h.failed = [weak](const Error& e) {
        if (auto s = weak.lock()) s->transportFailed(e);
    };
    h.readable = [weak] {
        if (auto s = weak.lock()) s->onReadable();
    };
    h.writable = [weak] {
        if (auto s = weak.lock()) s->onWritable();
    };
    transport_->setHandler(std::move(h));
    // An unscheduled transport stays idle until scheduleInRunLoop passes the loop on.
    if (loop_) transport_->schedule(loop_, modes_);
}

void HTTPReadStream::transportOpened() {
    if (closed_) return;
    {
        std::lock_guard lock(mutex_);
        // Opening becomes Open only if nothing else has changed the status, so a recorded close or
        // error stays.
        if (status_ == StreamStatus::Opening) status_ = StreamStatus::Open;
    }
    openCompletedPending_ = true;
    // The head is queued before writing starts and interest is set. Writing then begins at once,
    // without waiting for a writable event, and OpenCompleted goes out last.
    queueHead();
    updateInterest();
    onWritable();
    deliverPending();
}

void HTTPReadStream::transportFailed(const Error& error) {
    if (closed_) return;
    // Takes the transport out of the stream, but its proxy reply is still read below before it is
    // released.
    auto transport = std::move(transport_);
    if (error.domain == kHTTPStreamErrorDomain && error.code == http_stream_error::kProxyRefused && transport &&
        !transport->proxyResponseHead().empty()) {
        // The proxy answered the CONNECT itself (a 407, say): that answer is the response,
        // so the caller can take up a proxy challenge as it would any other.
        net_detail::HTTPResponseParser proxyParser(true);
        const std::string& head = transport->proxyResponseHead();
        proxyParser.feed(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(),
                         [](const std::uint8_t*, std::size_t) {});
        if (proxyParser.hasHeader()) {
            {
                std::lock_guard lock(mutex_);
                header_ = *proxyParser.header();
            }
            noteChallenge(*proxyParser.header());
            // Finished with the proxy's header as the response: the client sees OpenCompleted,
            // then EndEncountered, and no error.
            responseDone_ = true;
            openCompletedPending_ = true;
            return deliverPending();
        }
    }
    setError(error);
    deliverPending();
}

// --- sending -----------------------------------------------------------------------------

void HTTPReadStream::queueHead() {
    auto parts = net_detail::partsOfURL(request_.requestURL());
    // A plain HTTP proxy is given the absolute form of the URL; a direct or tunnelled request uses
    // the request-target form.
    std::string target = usesPlainProxy() ? parts->absoluteForm() : parts->requestTarget();
    std::string head = request_.requestMethod() + " " + target + " " + request_.version() + "\r\n";
    // Host is added only when the caller has not set one.
    if (!request_.headerFieldValue("Host")) head += "Host: " + parts->hostHeader() + "\r\n";
    bool tunnel = usesTunnel();
    for (const auto& [name, value] : request_.headerFields()) {
        // Fields whose names are not tokens are skipped without notice, and values have CR, LF and
        // NUL replaced by spaces.
        if (!validHeaderName(name)) continue;
        if (tunnel && headerNamesEqual(name, "Proxy-Authorization")) continue;  // went to the CONNECT
        head += name + ": " + safeHeaderValue(value) + "\r\n";
    }
    if (bodyStream_) {
        auto te = request_.headerFieldValue("Transfer-Encoding");
        // A caller's chunked Transfer-Encoding is honoured. With neither it nor Content-Length,
        // chunked is added. With Content-Length given, the streamed body is sent unframed.
        if (te && te->find("chunked") != std::string::npos)
            chunkedRequest_ = true;
        else if (!request_.headerFieldValue("Content-Length")) {
            chunkedRequest_ = true;
            head += "Transfer-Encoding: chunked\r\n";
        }
    } else if (!request_.body().empty() && !request_.headerFieldValue("Content-Length")) {
        head += "Content-Length: " + std::to_string(request_.body().size()) + "\r\n";
    }
    head += "\r\n";
    out_.push_back(Segment{std::move(head), false});
    // With no body of either kind, the request is complete once the head is written.
    bodyFinished_ = !bodyStream_ && request_.body().empty();
}

bool HTTPReadStream::refillBody() {
    if (bodyFinished_) return false;
    if (!bodyStream_) {
        const Data& body = request_.body();
        // Sends the data body in pieces of at most 256 KiB: a 600 KiB body goes out as 256, 256
        // and 88 KiB segments.
        std::size_t n = std::min(kBodyChunk * 4, body.size() - dataBodyOffset_);
        out_.push_back(Segment{std::string(reinterpret_cast<const char*>(body.data()) + dataBodyOffset_, n), true});
        dataBodyOffset_ += n;
        if (dataBodyOffset_ == body.size()) bodyFinished_ = true;
        return true;
    }
    std::string chunk(kBodyChunk, '\0');
    // Reads at most 64 KiB from the body stream. A negative count is an error, and a stream that
    // reports no error of its own gives EIO.
    long n = bodyStream_->read(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size());
    if (n < 0) {
        Error e = bodyStream_->streamError();
        if (!e.isSet()) e = posixError(EIO);
        setError(e);
        return false;
    }
    // Zero bytes without AtEnd means waiting. bodyWaiting_ also drops write interest, so writable
    // events stop until the body stream signals.
    if (n == 0 && bodyStream_->streamStatus() != StreamStatus::AtEnd) {
        // No bytes yet (a throttled upload): nothing more is sent until the stream says so.
        bodyWaiting_ = true;
        updateInterest();
        return false;
    }
    if (n == 0) {
        bodyFinished_ = true;
        // A chunked body ends with the zero-length chunk and an empty trailer.
        if (chunkedRequest_) out_.push_back(Segment{"0\r\n\r\n", false});
        return true;
    }
    chunk.resize(std::size_t(n));
    // Each chunk is a size line, the data, then CRLF: 100 bytes give "64\r\n", the bytes and
    // "\r\n". Only the data segment is marked payload, so bytesWritten_ counts body bytes, not
    // framing.
    if (chunkedRequest_) out_.push_back(Segment{hex(chunk.size()) + "\r\n", false});
    out_.push_back(Segment{std::move(chunk), true});
    if (chunkedRequest_) out_.push_back(Segment{"\r\n", false});
    return true;
}

void HTTPReadStream::bodyHasBytesAgain() {
    // Acts only if a refill had stalled; further HasBytesAvailable events from the body stream do
    // nothing.
    if (!bodyWaiting_) return;
    bodyWaiting_ = false;
    updateInterest();
    onWritable();
}

void HTTPReadStream::onWritable() {
    // Once requestSent_ is set, no more writing happens, including after an early response.
    if (closed_ || errorPending_ || !transport_ || requestSent_) return;
    while (true) {
        if (out_.empty()) {
            if (bodyFinished_) {
                requestSent_ = true;
                updateInterest();
                return;
            }
            if (!refillBody()) {
                if (errorPending_) deliverPending();
                return;
            }
            continue;
        }
        Segment& seg = out_.front();
        IOResult r = transport_->write(reinterpret_cast<const std::uint8_t*>(seg.bytes.data()), seg.bytes.size());
        // A short write trims the front segment and tries again; the loop ends only when the
        // transport would block, a failure occurs or the request is done.
        if (r.kind == IOResult::Kind::Data) {
            if (seg.payload) bytesWritten_ += r.bytes;
            if (r.bytes == seg.bytes.size())
                out_.erase(out_.begin());
            else
                seg.bytes.erase(0, r.bytes);
            continue;
        }
        if (r.wouldBlock()) return;
        // The peer may have answered and closed before taking the whole body: read first.
        if (parser_->receivedAnything()) {
            requestSent_ = true;
            out_.clear();
            updateInterest();
            return;
        }
        connectionFailed(r.kind == IOResult::Kind::Failed ? r.error : posixError(EPIPE), false);
        return;
    }
}

void HTTPReadStream::updateInterest() {
    if (!transport_) return;
    // Reading stops when the response is done, an error is pending or the buffer is full. Writing
    // also stops while a streamed body has no bytes ready.
    bool wantRead = !responseDone_ && !errorPending_ && !readPaused_;
    bool wantWrite = !requestSent_ && !errorPending_ && !responseDone_ && !bodyWaiting_;
    transport_->setInterest(wantRead, wantWrite);
}

// --- receiving ---------------------------------------------------------------------------

std::size_t HTTPReadStream::makeReadRoom() {
    // An empty buffer rewinds to the start without copying.
    if (bufferStart_ == bufferEnd_) bufferStart_ = bufferEnd_ = 0;
    std::size_t waiting = buffered();
    // Moving the waiting bytes down costs no more than the room it frees.
    if (bufferCapacity_ - bufferEnd_ < kReadChunk && bufferStart_ > 0 && bufferStart_ >= waiting) {
        std::memmove(buffer_.get(), buffer_.get() + bufferStart_, waiting);
        bufferStart_ = 0;
        bufferEnd_ = waiting;
    }
    // Otherwise the buffer grows by doubling from 16 KiB (16, 32, 64 and so on) up to
    // kMaxBufferCapacity, and the waiting bytes are copied to the front of the new buffer.
    if (bufferCapacity_ - bufferEnd_ < kReadChunk && bufferCapacity_ < kMaxBufferCapacity) {
        std::size_t capacity = std::min(kMaxBufferCapacity, std::max(kInitialBuffer, bufferCapacity_ * 2));
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        if (waiting > 0) std::memcpy(grown.get(), buffer_.get() + bufferStart_, waiting);
        buffer_ = std::move(grown);
        bufferCapacity_ = capacity;
        bufferStart_ = 0;
        bufferEnd_ = waiting;
    }
    // At the cap with no room at all left, compacts whatever it costs, so the read has somewhere
    // to go.
    if (bufferEnd_ == bufferCapacity_ && bufferStart_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + bufferStart_, waiting);
        bufferStart_ = 0;
        bufferEnd_ = waiting;
    }
    return std::min(kReadChunk, bufferCapacity_ - bufferEnd_);
}

void HTTPReadStream::onReadable() {
    if (closed_ || !transport_ || responseDone_ || errorPending_) return;
    // The strong reference keeps the stream alive if a client callback or a released transport
    // drops the last outside owner during the loop.
    auto self = shared_from_this();
    std::size_t total = 0;
    // Body bytes are moved down over the framing just parsed (an identity body does not
    // move at all): the parser hands them over in order, never ahead of its input.
    const std::function<void(const std::uint8_t*, std::size_t)> appendBody = [this](const std::uint8_t* p,
                                                                                     std::size_t n) {
        // p lies inside the input just read, at or after bufferEnd_, so the move only goes
        // downward, and an identity body that already sits at bufferEnd_ is not copied.
        std::uint8_t* end = buffer_.get() + bufferEnd_;
        if (p != end) std::memmove(end, p, n);
        bufferEnd_ += n;
    };
    while (total < kMaxReadPerEvent) {
        // At 1 MiB unread, reading pauses; read() resumes it once fewer than 512 KiB remain.
        if (buffered() >= kMaxBufferedResponse) {
            readPaused_ = true;
            updateInterest();
            break;
        }
        if (readPaused_) {
            readPaused_ = false;
            updateInterest();
        }
        std::size_t room = makeReadRoom();
        std::uint8_t* input = buffer_.get() + bufferEnd_;
        IOResult r = transport_->read(input, room);
        if (r.kind == IOResult::Kind::Data) {
            total += r.bytes;
            bool hadHeader = parser_->hasHeader();
            std::size_t used = parser_->feed(input, r.bytes, appendBody);
            // Bytes the parser did not take belong to a later response, and extraBytes_ keeps
            // responseComplete from pooling this connection.
            if (used < r.bytes) extraBytes_ = true;  // more than one response: not reusable
            // The header is copied only on the read where it first appears. At that point 401 and
            // 407 responses are also passed to the applied authentication.
            if (!hadHeader && parser_->hasHeader()) {
                std::lock_guard lock(mutex_);
                header_ = *parser_->header();
            }
            if (!hadHeader && parser_->hasHeader()) noteChallenge(*parser_->header());
            if (parser_->hasError()) {
                setError(parser_->error());
                break;
            }
            if (parser_->isComplete()) {
                responseComplete();
                break;
            }
            continue;
        }
        if (r.wouldBlock()) break;
        // End of input can legitimately finish a body whose length is set by the connection
        // closing.
        if (r.kind == IOResult::Kind::Eof) {
            connectionFailed(Error{}, true);
            break;
        }
        connectionFailed(r.error, false);
        break;
    }
    deliverPending();
}

void HTTPReadStream::noteChallenge(const HTTPMessage& response) {
    int status = response.responseStatusCode();
    // Only a 401 with server credentials applied, or a 407 with proxy credentials applied, updates
    // an authentication object.
    if (status == 401 && request_.appliedAuthentication())
        request_.appliedAuthentication()->updateFromChallengeResponse(response);
    if (status == 407 && request_.appliedProxyAuthentication())
        request_.appliedProxyAuthentication()->updateFromChallengeResponse(response);
}

void HTTPReadStream::connectionFailed(const Error& error, bool endOfInput) {
    // A reused connection that ends or fails before any response byte is reported as connection
    // lost, which is distinct from a failure on a fresh connection.
    if (reused_ && !parser_->receivedAnything()) {
        // The server dropped the idle connection this request was sent on.
        setError(Error::withDescription(kCFNetworkErrorDomain, cfnetwork_error::kNetworkConnectionLost,
                                        "The network connection was lost."));
        return;
    }
    if (endOfInput) {
        parser_->endOfInput();
        if (parser_->isComplete()) {
            if (!parser_->hasHeader()) return;
            return responseComplete();
        }
        setError(parser_->error());
        return;
    }
    setError(error);
}

void HTTPReadStream::responseComplete() {
    responseDone_ = true;
    // The connection is pooled only when all of these hold: the parser allows reuse, no bytes of
    // another response arrived, the whole request went out, the stream is persistent with an ID,
    // and the transport is still ready.
    bool reusable = parser_->connectionReusable() && !extraBytes_ && requestSent_ && out_.empty() && persistent_ && streamID_ &&
                    transport_ && transport_->isReady();
    if (reusable) {
        auto parts = net_detail::partsOfURL(request_.requestURL());
        net_detail::PoolKey key{parts->scheme, parts->host, parts->effectivePort(), poolRoute(), *streamID_};
        // Interest, loop and handler are cut before parking, so the transport's events no longer
        // reach this stream. park also records this stream, so its teardown can close what it
        // parked.
        transport_->setInterest(false, false);
        transport_->unschedule();
        transport_->setHandler({});
        net_detail::ConnectionPool::shared().park(std::move(key), std::move(transport_), this);
    } else if (transport_) {
        transport_->close();
    }
    transport_.reset();
}

void HTTPReadStream::setError(const Error& error) {
    // Only the first error counts; later ones are dropped, so the client sees a single
    // ErrorOccurred.
    if (errorPending_) return;
    errorPending_ = true;
    {
        std::lock_guard lock(mutex_);
        error_ = error;
    }
    // With the transport closed and reset, onReadable and onWritable return early from then on.
    if (transport_) {
        transport_->close();
        transport_.reset();
    }
}

// --- delivery ----------------------------------------------------------------------------

void HTTPReadStream::deliverPending() {
    if (closed_ || delivering_) return;
    if (!loop_) return;  // unscheduled: the next schedule delivers
    auto self = shared_from_this();
    // delivering_ blocks re-entry when a client callback calls read() or other methods that
    // deliver. The Reset object clears the flag on every return path.
    delivering_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{delivering_};

    auto send = [&](StreamEvent e) {
        if (closed_ || !client_ || !loop_) return;
        // The client is copied, so one that replaces or clears itself during the callback still
        // finishes its call on a live object.
        auto client = client_;
        client(*this, e);
    };
    if (openCompletedPending_ && !openCompletedSent_) {
        openCompletedSent_ = true;
        send(StreamEvent::OpenCompleted);
        // If the client closed or unscheduled during OpenCompleted, the remaining events wait.
        if (closed_ || !loop_) return;
    }
    // An error ends delivery: buffered bytes are not offered and no EndEncountered follows.
    if (errorPending_) {
        if (errorSent_) return;
        errorSent_ = true;
        {
            std::lock_guard lock(mutex_);
            status_ = StreamStatus::Error;
        }
        send(StreamEvent::ErrorOccurred);
        return;
    }
    // Bytes are offered only once the header is in. If the client reads nothing, no retry is
    // posted; a later read event or schedule offers them again.
    if (parser_->hasHeader() && buffered() > 0) {
        std::size_t before = buffered();
        send(StreamEvent::HasBytesAvailable);
        if (closed_ || errorPending_ || !loop_) return;
        std::size_t after = buffered();
        if (after > 0 && after < before && !deliveryPosted_) {
            // The client took some but not all: offer the rest on the next pass.
            deliveryPosted_ = post([](HTTPReadStream& s) {
                s.deliveryPosted_ = false;
                s.deliverPending();
            });
        }
    }
    // EndEncountered goes out once, and only after the client has read every buffered byte.
    if (responseDone_ && buffered() == 0 && !endSent_) {
        endSent_ = true;
        {
            std::lock_guard lock(mutex_);
            status_ = StreamStatus::AtEnd;
        }
        send(StreamEvent::EndEncountered);
    }
}

long HTTPReadStream::read(std::uint8_t* out, std::size_t length) {
    // With nothing buffered, returns -1 only when an error is pending; otherwise it returns 0,
    // which is also what it gives after the response has ended.
    std::size_t available = buffered();
    if (available == 0) {
        if (errorPending_) return -1;
        return 0;
    }
    std::size_t n = std::min(length, available);
    std::memcpy(out, buffer_.get() + bufferStart_, n);
    bufferStart_ += n;
    if (bufferStart_ == bufferEnd_) bufferStart_ = bufferEnd_ = 0;
    {
        std::lock_guard lock(mutex_);
        if (status_ == StreamStatus::Open) status_ = StreamStatus::Reading;
    }
    // Resumes a paused read once below 512 KiB; deliveryPosted_ keeps to a single queued task.
    if (readPaused_ && buffered() < kMaxBufferedResponse / 2 && !deliveryPosted_) {
        // Room again: resume reading (bytes may wait inside TLS with no socket event).
        deliveryPosted_ = post([](HTTPReadStream& s) {
            s.deliveryPosted_ = false;
            s.onReadable();
        });
    } else if (responseDone_ && buffered() == 0 && !endSent_ && !delivering_ && !deliveryPosted_) {
        deliveryPosted_ = post([](HTTPReadStream& s) {
            s.deliveryPosted_ = false;
            s.deliverPending();
        });
    }
    return long(n);
}

bool HTTPReadStream::receivedResponseBytes() const { return parser_->receivedAnything(); }

bool HTTPReadStream::hasBytesAvailable() const { return bufferEnd_ > bufferStart_; }

StreamStatus HTTPReadStream::streamStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

Error HTTPReadStream::streamError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::optional<HTTPMessage> HTTPReadStream::responseHeader() const {
    std::lock_guard lock(mutex_);
    return header_;
}

// --- closing -----------------------------------------------------------------------------

void HTTPReadStream::close() {
    // exchange lets only the first close run teardown, while every close still sets the status; an
    // Error status stays visible.
    bool was = closed_.exchange(true);
    std::shared_ptr<net_detail::LoopHandle> loop;
    std::vector<std::string> modes;
    {
        std::lock_guard lock(mutex_);
        if (status_ != StreamStatus::Error) status_ = StreamStatus::Closed;
        loop = closeLoop_;
        modes = closeModes_;
    }
    if (was) return;
    // Tears down here when on the loop's thread, when unscheduled, or when the loop is gone.
    // Otherwise the teardown is posted to the loop in its modes plus the common modes, and runs
    // here if the post fails.
    if (!loop || loop->isCurrent() || !loop->isAlive()) return teardown();
    modes.push_back(kCommonModes);
    auto self = shared_from_this();
    if (!loop->post([self] { self->teardown(); }, modes)) teardown();
}

void HTTPReadStream::teardown() {
    // Closes any connections this stream parked in the pool.
    net_detail::ConnectionPool::shared().closeParkedBy(this);
    if (auto transport = std::move(transport_)) {
        std::shared_ptr<net_detail::LoopHandle> loop;
        {
            std::lock_guard lock(mutex_);
            loop = closeLoop_;
        }
        // A stream dropped on another thread leaves its transport to the loop that drives it.
        auto closeTransport = [transport] {
            transport->setHandler({});
            transport->close();
        };
        // The captured transport stays alive until the loop runs the close.
        bool handedOver = loop && !loop->isCurrent() && loop->post(closeTransport);
        if (!handedOver) closeTransport();
    }
    if (bodyStream_) bodyStream_->close();
    // Clearing the client stops any further events from reaching it.
    client_ = nullptr;
}

}  // namespace platform
