/*
 * Serves scripted HTTP/1.1 over a loopback TCP server, which calls serve for each connection.
 * serve reads a request head, parses it, and reads a Content-Length or chunked body. It then picks
 * the route by exact path (or the fallback), logs the request, and hands the response to send.
 * send builds the status line and framing, then writes head and body up to the earliest
 * stallAfter, closeAfter or resetAfter cut. One mutex guards the routes, the log, the idle set,
 * the stall generation and the stopping flag; changed_ wakes waitForRequests, releaseStalls,
 * closeIdleConnections and stalled sends whenever these change.
 */
#include "tests/support/net/loopback_http_server.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

#include "platform/foundation/ascii.h"
#include "tests/support/net/md5_hex.h"

namespace testsupport {
namespace {

// Trailing space, tab and CR are dropped, but only space and tab at the front.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

std::string reasonFor(int status) {
    static const std::map<int, std::string> reasons = {
        {100, "Continue"}, {200, "OK"}, {204, "No Content"}, {206, "Partial Content"},
        {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
        {407, "Proxy Authentication Required"}, {500, "Internal Server Error"}};
    auto it = reasons.find(status);
    // Statuses missing from the table get the phrase "Status", so 418 goes out as "418 Status".
    return it == reasons.end() ? "Status" : it->second;
}

// windowBits follows zlib: 31 (15 plus 16) writes a gzip wrapper, 15 a zlib wrapper. The buffer is
// deflateBound plus slack, so one deflate call with Z_FINISH holds all the output, which is then
// cut to total_out.
std::string compress(const std::string& text, int windowBits) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Splits comma-separated name=value pairs. Names are trimmed and lowercased; a quoted value ends
// at the next unescaped quote, with a backslash taking the next character literally; a bare value
// runs to the next comma and is trimmed. username="a\"b", nc=00000001 gives username a"b and nc
// 00000001, and a repeated name keeps its last value.
std::map<std::string, std::string> digestParams(const std::string& value) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == ',')) ++i;
        std::size_t eq = value.find('=', i);
        if (eq == std::string::npos) break;
        std::string name = platform::asciiLowercase(trim(value.substr(i, eq - i)));
        i = eq + 1;
        std::string v;
        if (i < value.size() && value[i] == '"') {
            ++i;
            while (i < value.size() && value[i] != '"') {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                v.push_back(value[i++]);
            }
            // Steps over the closing quote; the leading skip of the next round passes the comma.
            ++i;
        } else {
            while (i < value.size() && value[i] != ',') v.push_back(value[i++]);
            v = trim(v);
        }
        out[name] = v;
    }
    return out;
}

// EVP_DecodeBlock counts the zero bytes that padding stands for, so one byte is dropped per
// trailing '=': "QQ==" decodes to 3 bytes, minus 2, leaving "A". Input it rejects gives an empty
// string.
std::string base64Decode(const std::string& text) {
    std::string out(text.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return {};
    std::size_t pad = 0;
    if (!text.empty() && text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    out.resize(std::size_t(n) - pad);
    return out;
}

}  // namespace

// Names compare ASCII case-insensitively, and the first matching header wins.
std::optional<std::string> HTTPServerRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (platform::asciiLowercase(n) == platform::asciiLowercase(std::string(name))) return v;
    return std::nullopt;
}

// Appends rather than replaces, so repeated fields such as Set-Cookie each go out; returns *this
// for chaining.
HTTPServerResponse& HTTPServerResponse::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

HTTPServerResponse HTTPServerResponse::text(int status, std::string body, std::string contentType) {
    HTTPServerResponse r;
    r.status = status;
    r.body = std::move(body);
    r.header("Content-Type", std::move(contentType));
    return r;
}

// No body is set, so send adds Content-Length: 0 under the default framing.
HTTPServerResponse HTTPServerResponse::redirect(int status, std::string location) {
    HTTPServerResponse r;
    r.status = status;
    r.header("Location", std::move(location));
    return r;
}

HTTPServerResponse HTTPServerResponse::gzipped(std::string body) {
    HTTPServerResponse r;
    r.body = LoopbackHTTPServer::gzip(body);
    r.header("Content-Type", "text/plain").header("Content-Encoding", "gzip");
    return r;
}

HTTPServerResponse HTTPServerResponse::deflated(std::string body) {
    HTTPServerResponse r;
    r.body = LoopbackHTTPServer::zlibCompress(body);
    r.header("Content-Type", "text/plain").header("Content-Encoding", "deflate");
    return r;
}

HTTPServerResponse HTTPServerResponse::corruptGzip() {
    HTTPServerResponse r;
    std::string body = LoopbackHTTPServer::gzip(std::string(4096, 'x'));
    // Bytes 0 to 11 (the 10-byte gzip header and the start of the data) and the last 8 (the CRC
    // and length trailer) are left alone. Every seventh byte in between has bits flipped, so the
    // response still announces gzip but its content is damaged.
    for (std::size_t i = 12; i < body.size() - 8; i += 7) body[i] = char(body[i] ^ 0x5a);
    r.body = body;
    r.header("Content-Type", "text/plain").header("Content-Encoding", "gzip");
    return r;
}

HTTPServerResponse HTTPServerResponse::basicChallenge(std::string realm) {
    // An empty 401; the challenge field is appended after its Content-Type.
    HTTPServerResponse r = text(401, "");
    r.header("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
    return r;
}

HTTPServerResponse HTTPServerResponse::digestChallenge(std::string realm, std::string nonce, bool stale) {
    HTTPServerResponse r = text(401, "");
    // The opaque value is fixed, and hasDigestCredentials checks neither it nor the stale flag.
    std::string value = "Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" + nonce + "\", opaque=\"0pq\"";
    if (stale) value += ", stale=true";
    r.header("WWW-Authenticate", value);
    return r;
}

// The text uses bare LF line ends, and headers appear as received, in order.
HTTPServerResponse HTTPServerResponse::echo(const HTTPServerRequest& request) {
    std::string text = request.method + " " + request.target + " " + request.version + "\n";
    for (const auto& [n, v] : request.headers) text += n + ": " + v + "\n";
    text += "\n" + request.body;
    return HTTPServerResponse::text(200, text);
}

// --- server ------------------------------------------------------------------------------

LoopbackHTTPServer::LoopbackHTTPServer(Options options) {
    // Unrouted paths get a plain 404 until setFallback replaces this.
    fallback_ = [](const HTTPServerRequest&) { return HTTPServerResponse::text(404, "not found"); };
    LoopbackTCPServer::Options tcp;
    tcp.tls = options.tls;
    tcp.certificate = options.certificate;
    // The callback captures this; the destructor stops the TCP server before the other members are
    // destroyed.
    server_ = std::make_unique<LoopbackTCPServer>([this](ServerConnection& c) { serve(c); }, tcp);
}

LoopbackHTTPServer::~LoopbackHTTPServer() {
    {
        std::lock_guard lock(mutex_);
        // Setting stopping_ under the lock and waking all waiters lets delayed or stalled sends
        // and serve loops return, so their connections can end when stop() runs.
        stopping_ = true;
        changed_.notify_all();
    }
    server_->stop();
}

std::string LoopbackHTTPServer::url(std::string_view path) const {
    return std::string(server_->usesTLS() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) +
           std::string(path);
}

void LoopbackHTTPServer::route(std::string path, HTTPRoute route) {
    std::lock_guard lock(mutex_);
    routes_[std::move(path)] = std::move(route);
}

void LoopbackHTTPServer::route(std::string path, HTTPServerResponse response) {
    // Each request gets its own copy of the fixed response.
    route(std::move(path), [response](const HTTPServerRequest&) { return response; });
}

void LoopbackHTTPServer::setFallback(HTTPRoute route) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(route);
}

std::vector<HTTPServerRequest> LoopbackHTTPServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackHTTPServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool LoopbackHTTPServer::waitForRequests(std::size_t count, double seconds) {
    std::unique_lock lock(mutex_);
    // Returns false if count is not reached within seconds of real time; serve notifies after
    // logging each request.
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return requests_.size() >= count; });
}

void LoopbackHTTPServer::releaseStalls() {
    std::lock_guard lock(mutex_);
    // send compares against the generation it captured when its request was logged, so any bump
    // after that frees it; stalls of requests logged later are not freed.
    ++stallGeneration_;
    changed_.notify_all();
}

void LoopbackHTTPServer::closeIdleConnections() {
    std::unique_lock lock(mutex_);
    // Works on a copy because serve threads erase from idle_ as their reads fail. The wait then
    // checks that each shut-down connection has left the set, giving up after 10 seconds.
    std::set<ServerConnection*> closing = idle_;
    for (ServerConnection* c : closing) c->shutdownFromAnyThread();
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
        return std::none_of(closing.begin(), closing.end(), [&](ServerConnection* c) { return idle_.count(c) > 0; });
    });
}

std::string LoopbackHTTPServer::gzip(const std::string& text) { return compress(text, 31); }

std::string LoopbackHTTPServer::zlibCompress(const std::string& text) { return compress(text, 15); }

bool LoopbackHTTPServer::hasBasicCredentials(const HTTPServerRequest& request, const std::string& user,
                                             const std::string& password, bool proxy) {
    auto value = request.header(proxy ? "Proxy-Authorization" : "Authorization");
    // The scheme word is matched case-sensitively; the rest is trimmed, decoded and compared with
    // user:password.
    if (!value || value->compare(0, 6, "Basic ") != 0) return false;
    return base64Decode(trim(value->substr(6))) == user + ":" + password;
}

bool LoopbackHTTPServer::hasDigestCredentials(const HTTPServerRequest& request, const std::string& user,
                                              const std::string& password, const std::string& realm,
                                              const std::string& nonce) {
    auto value = request.header("Authorization");
    if (!value || value->compare(0, 7, "Digest ") != 0) return false;
    auto p = digestParams(value->substr(7));
    // uri must equal the request target byte for byte, which for a proxied request is the absolute
    // form.
    if (p["username"] != user || p["realm"] != realm || p["nonce"] != nonce || p["uri"] != request.target) return false;
    std::string ha1 = md5Hex(user + ":" + realm + ":" + password);
    std::string ha2 = md5Hex(request.method + ":" + p["uri"]);
    // With a qop parameter the expected response hashes HA1:nonce:nc:cnonce:qop:HA2; without one
    // it hashes HA1:nonce:HA2, each hash in md5Hex form.
    std::string expected = p.count("qop") ? md5Hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" + p["cnonce"] + ":" +
                                                   p["qop"] + ":" + ha2)
                                          : md5Hex(ha1 + ":" + nonce + ":" + ha2);
    return p["response"] == expected;
}

void LoopbackHTTPServer::serve(ServerConnection& connection) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Marked idle while it waits for a head, so closeIdleConnections can shut it down.
            idle_.insert(&connection);
        }
        // The head may be up to 256 KiB; a failed or shut-down read ends the connection.
        auto head = connection.readUntil("\r\n\r\n", 256 * 1024);
        {
            std::lock_guard lock(mutex_);
            idle_.erase(&connection);
            // Notifies so closeIdleConnections sees the connection leave the set.
            changed_.notify_all();
        }
        if (!head) return;

        HTTPServerRequest request;
        request.connection = connection.index();
        request.secure = connection.isSecure();
        std::size_t lineEnd = head->find("\r\n");
        std::string line = head->substr(0, lineEnd);
        std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
        // The request line needs two different spaces: the method comes before the first, the
        // version after the last, and the target is everything between.
        if (s1 == std::string::npos || s2 == s1) return;
        request.method = line.substr(0, s1);
        request.target = line.substr(s1 + 1, s2 - s1 - 1);
        request.version = line.substr(s2 + 1);
        std::size_t pos = lineEnd + 2;
        while (pos < head->size()) {
            std::size_t end = head->find("\r\n", pos);
            // Stops at the blank line that ends the head; lines without a colon are skipped.
            if (end == pos || end == std::string::npos) break;
            std::string field = head->substr(pos, end - pos);
            auto colon = field.find(':');
            if (colon != std::string::npos)
                request.headers.emplace_back(field.substr(0, colon), trim(field.substr(colon + 1)));
            pos = end + 2;
        }
        std::string path = request.target;
        if (auto scheme = path.find("://"); scheme != std::string::npos) {
            auto slash = path.find('/', scheme + 3);
            path = slash == std::string::npos ? "/" : path.substr(slash);
        }
        auto q = path.find('?');
        request.path = path.substr(0, q);
        if (q != std::string::npos) request.query = path.substr(q + 1);

        // The interim 100 is written before the body is read, since such a client holds the body
        // back until it sees the 100.
        if (platform::asciiLowercase(request.header("Expect").value_or("")) == "100-continue")
            connection.write("HTTP/1.1 100 Continue\r\n\r\n");
        // Content-Length wins over Transfer-Encoding when both are present.
        if (auto length = request.header("Content-Length")) {
            auto body = connection.readExactly(std::stoul(*length));
            if (!body) return;
            request.body = *body;
        } else if (platform::asciiLowercase(request.header("Transfer-Encoding").value_or("")).find("chunked") != std::string::npos) {
            for (;;) {
                auto sizeLine = connection.readLine();
                if (!sizeLine) return;
                // Size lines are hex, and stoul stops at a ';', so chunk extensions are ignored.
                // After the zero chunk, trailer lines are read up to the empty line.
                std::size_t size = std::stoul(*sizeLine, nullptr, 16);
                if (size == 0) {
                    while (auto trailer = connection.readLine())
                        if (trailer->empty()) break;
                    break;
                }
                auto chunk = connection.readExactly(size);
                // The CRLF after each chunk's data is read and dropped.
                if (!chunk || !connection.readLine()) return;
                request.body += *chunk;
            }
        }

        HTTPRoute route;
        {
            std::lock_guard lock(mutex_);
            auto it = routes_.find(request.path);
            // The route is copied under the lock and called outside it, so a slow route blocks
            // neither logging nor other connections.
            route = it != routes_.end() ? it->second : fallback_;
        }
        HTTPServerResponse response = route(request);
        // The connection closes after this response if the response opts out of keep-alive, is
        // close-delimited, raw or cut. It also closes if the client sent Connection: close, or if
        // an HTTP/1.0 client did not ask for keep-alive.
        bool closeAfter = !response.keepAlive || response.framing == HTTPServerResponse::Framing::CloseDelimited ||
                          platform::asciiLowercase(request.header("Connection").value_or("")) == "close" ||
                          (request.version == "HTTP/1.0" &&
                           platform::asciiLowercase(request.header("Connection").value_or("")) != "keep-alive") ||
                          response.raw || response.closeAfter || response.resetAfter;
        std::size_t stallGeneration;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            // A test that saw this request may release the stalls at once: a release from
            // here on lets this response go, even before it reaches its stall.
            stallGeneration = stallGeneration_;
            // Idle from the moment the response goes out: a client that has read all of it
            // may ask for idle connections to be dropped before this thread gets back to
            // waiting for the next request.
            if (!closeAfter && !response.stallAfter) idle_.insert(&connection);
            changed_.notify_all();
        }
        // A failed or cut send removes the idle mark set above and ends the connection.
        if (!send(connection, response, request, stallGeneration)) {
            std::lock_guard lock(mutex_);
            idle_.erase(&connection);
            changed_.notify_all();
            return;
        }
        if (closeAfter) {
            connection.close();
            return;
        }
    }
}

bool LoopbackHTTPServer::send(ServerConnection& connection, const HTTPServerResponse& response,
                              const HTTPServerRequest& request, std::size_t stallGeneration) {
    // The delay comes before anything, interim responses included, and ends early when the server
    // stops.
    if (response.delaySeconds > 0) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::duration<double>(response.delaySeconds), [&] { return stopping_; });
    }
    for (const auto& interim : response.interim)
        if (!connection.write(interim)) return false;

    std::string head;
    std::string encodedBody;
    const std::string& body = response.sharedBody ? *response.sharedBody : response.body;
    const std::string* bodyToSend = &body;
    // A raw response is sent as its bytes alone, with no framing and no body.
    if (response.raw) {
        head = *response.raw;
        bodyToSend = &encodedBody;
    } else {
        head = "HTTP/1.1 " + std::to_string(response.status) + " " +
               (response.reason.empty() ? reasonFor(response.status) : response.reason) + "\r\n";
        bool hasLength = false;
        for (const auto& [n, v] : response.headers) {
            head += n + ": " + v + "\r\n";
            if (platform::asciiLowercase(n) == "content-length") hasLength = true;
        }
        // HEAD requests, 204 and 304 statuses and NoBody framing send headers only.
        bool noBody = response.framing == HTTPServerResponse::Framing::NoBody || request.method == "HEAD" ||
                      response.status == 204 || response.status == 304;
        switch (response.framing) {
            case HTTPServerResponse::Framing::ContentLength:
                // A Content-Length set by the route is kept and none is added; 204 and 304 get
                // none.
                if (!hasLength && response.status != 204 && response.status != 304)
                    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
                break;
            case HTTPServerResponse::Framing::Chunked: {
                head += "Transfer-Encoding: chunked\r\n";
                // chunkSize 0 sends the body as one chunk. Body abcde with chunkSize 2 goes as 2
                // ab, 2 cd, 1 e, then the 0 chunk, each line with its CRLF.
                std::size_t step = response.chunkSize ? response.chunkSize : std::max<std::size_t>(body.size(), 1);
                for (std::size_t i = 0; i < body.size(); i += step) {
                    std::size_t n = std::min(step, body.size() - i);
                    char size[32];
                    std::snprintf(size, sizeof size, "%zx\r\n", n);
                    encodedBody += size + body.substr(i, n) + "\r\n";
                }
                encodedBody += "0\r\n\r\n";
                bodyToSend = &encodedBody;
                break;
            }
            case HTTPServerResponse::Framing::CloseDelimited:
                head += "Connection: close\r\n";
                break;
            case HTTPServerResponse::Framing::NoBody:
                break;
        }
        // Close-delimited framing already added Connection: close, so it is not written twice.
        if (!response.keepAlive && response.framing != HTTPServerResponse::Framing::CloseDelimited)
            head += "Connection: close\r\n";
        head += "\r\n";
        if (noBody) bodyToSend = &encodedBody;  // empty
    }

    // Send head and body, stopping where the script says.
    std::size_t limit = std::string::npos;
    // The earliest cut wins, counting head bytes too. stallAfter 10 with closeAfter 50 stops at
    // byte 10 and stalls; closeAfter 5 with stallAfter 10 stops at byte 5 and closes.
    for (const auto& cut : {response.stallAfter, response.closeAfter, response.resetAfter})
        if (cut) limit = std::min(limit, *cut);
    std::size_t sent = 0;
    for (const std::string* part : std::initializer_list<const std::string*>{&head, bodyToSend}) {
        std::size_t offset = 0;
        while (offset < part->size() && sent < limit) {
            // Writes go out in pieces of at most 1 MiB.
            std::size_t n = std::min({part->size() - offset, limit - sent, std::size_t(1) << 20});
            if (!connection.write(std::string_view(*part).substr(offset, n))) return false;
            offset += n;
            sent += n;
        }
        if (sent >= limit) break;
    }
    // Either no cut was set, or the whole response was shorter than the cut, so all of it went
    // out.
    if (limit == std::string::npos || sent < limit) return true;
    if (response.stallAfter && *response.stallAfter == limit) {
        std::unique_lock lock(mutex_);
        // Waits until releaseStalls moves the generation past the one captured when the request
        // was logged, or until the server stops.
        changed_.wait(lock, [&] { return stopping_ || stallGeneration_ != stallGeneration; });
        if (stopping_) return false;
        lock.unlock();
        // Released: send the rest.
        std::size_t skip = limit;
        // Skips the bytes already sent across head and body, then writes the remainder of each
        // part.
        for (const std::string* part : std::initializer_list<const std::string*>{&head, bodyToSend}) {
            if (skip >= part->size()) {
                skip -= part->size();
                continue;
            }
            if (!connection.write(std::string_view(*part).substr(skip))) return false;
            skip = 0;
        }
        return true;
    }
    // When resetAfter and closeAfter share the limit, reset wins; returning false makes serve drop
    // the connection.
    if (response.resetAfter && *response.resetAfter == limit)
        connection.reset();
    else
        connection.close();
    return false;
}

}  // namespace testsupport
