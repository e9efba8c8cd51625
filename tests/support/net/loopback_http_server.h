// LoopbackHTTPServer: the HTTP/1.1 (and HTTPS) peer of the network tests, on 127.0.0.1.
// Routes are scripted by path: a fixed response or a function of the request. A response
// can be framed by Content-Length, chunked or by closing, gzip-encoded (valid or corrupt),
// a redirect, a Basic or Digest challenge, carry Set-Cookie fields, and misbehave on cue:
// stall after some bytes until the test releases it, close or reset after some bytes, or
// send raw bytes of the test's choosing. Every request is logged (method, target, headers,
// body, connection number); connections are kept alive and counted, and idle ones can be
// dropped on demand.
//
//   testsupport::LoopbackHTTPServer server;                       // or ({.tls = true})
//   server.route("/feed", testsupport::HTTPServerResponse::text(200, "<rss/>"));
//   server.route("/slow", [](const auto& req) { auto r = HTTPServerResponse::text(200, "abc");
//                                               r.stallAfter = 10; return r; });
//   auto url = server.url("/feed");                                 // "http://127.0.0.1:<port>/feed"
//
// Routes are set before requests arrive; everything else may be called from the test
// thread while the server's threads serve.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/net/loopback_tcp_server.h"

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HTTPServerRequest {
    std::string method;
    std::string target;   // as sent: origin-form, or absolute-form through a proxy
    std::string path;     // target without the query
    std::string query;
    std::string version;
    HeaderList headers;
    std::string body;     // de-chunked
    std::size_t connection = 0;  // the server's connection number
    bool secure = false;

    std::optional<std::string> header(std::string_view name) const;
};

struct HTTPServerResponse {
    enum class Framing { ContentLength, Chunked, CloseDelimited, NoBody };

    int status = 200;
    std::string reason;  // the standard phrase when empty
    HeaderList headers;
    std::string body;
    std::shared_ptr<const std::string> sharedBody;  // used instead of `body` when set (large bodies)
    Framing framing = Framing::ContentLength;
    std::size_t chunkSize = 0;  // 0: one chunk
    bool keepAlive = true;      // false: "Connection: close" and close after
    std::vector<std::string> interim;  // interim responses sent first ("HTTP/1.1 100 Continue\r\n\r\n")
    std::optional<std::string> raw;    // sent as it stands instead of all of the above

    // Misbehaviour, counted in bytes of the whole response as sent (head included).
    std::optional<std::size_t> stallAfter;  // then wait until releaseStalls() (or the server stops)
    std::optional<std::size_t> closeAfter;  // then close
    std::optional<std::size_t> resetAfter;  // then reset
    double delaySeconds = 0;                // real delay before anything is sent

    HTTPServerResponse& header(std::string name, std::string value);

    static HTTPServerResponse text(int status, std::string body, std::string contentType = "text/plain");
    static HTTPServerResponse redirect(int status, std::string location);
    static HTTPServerResponse gzipped(std::string body);       // Content-Encoding: gzip
    static HTTPServerResponse deflated(std::string body);      // Content-Encoding: deflate (zlib)
    static HTTPServerResponse corruptGzip();                   // announced gzip, broken inside
    static HTTPServerResponse basicChallenge(std::string realm);
    static HTTPServerResponse digestChallenge(std::string realm, std::string nonce, bool stale = false);
    // The request as text: "<method> <target> <version>", the header lines, a blank line, the body.
    static HTTPServerResponse echo(const HTTPServerRequest& request);
};

using HTTPRoute = std::function<HTTPServerResponse(const HTTPServerRequest&)>;

class LoopbackHTTPServer {
public:
    struct Options {
        bool tls = false;
        const TestCertificate* certificate = nullptr;  // the shared test certificate when null
    };

    LoopbackHTTPServer() : LoopbackHTTPServer(Options{}) {}
    explicit LoopbackHTTPServer(Options options);
    ~LoopbackHTTPServer();

    int port() const { return server_->port(); }
    // "http://127.0.0.1:<port><path>" (https with TLS).
    std::string url(std::string_view path = "/") const;

    void route(std::string path, HTTPRoute route);
    void route(std::string path, HTTPServerResponse response);
    // For paths without a route (default: 404).
    void setFallback(HTTPRoute route);

    std::vector<HTTPServerRequest> requests() const;
    std::size_t requestCount() const;
    // Waits (real time, generous) until `count` requests have arrived.
    bool waitForRequests(std::size_t count, double seconds = 10);
    std::size_t connectionCount() const { return server_->connectionCount(); }
    std::size_t failedHandshakes() const { return server_->failedHandshakes(); }

    // Lets every stalled response whose request was recorded before this call go on.
    void releaseStalls();
    // Closes every kept-alive connection that waits for its next request, and waits until
    // they are closed.
    void closeIdleConnections();

    // gzip of `text` (a gzip wrapper, as servers send).
    static std::string gzip(const std::string& text);
    static std::string zlibCompress(const std::string& text);
    static bool hasBasicCredentials(const HTTPServerRequest& request, const std::string& user,
                                    const std::string& password, bool proxy = false);
    // Checks an "Authorization: Digest …" answer against the password (MD5, qop auth or none).
    static bool hasDigestCredentials(const HTTPServerRequest& request, const std::string& user,
                                     const std::string& password, const std::string& realm, const std::string& nonce);

private:
    void serve(ServerConnection& connection);
    bool send(ServerConnection& connection, const HTTPServerResponse& response, const HTTPServerRequest& request,
              std::size_t stallGeneration);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, HTTPRoute> routes_;
    HTTPRoute fallback_;
    std::vector<HTTPServerRequest> requests_;
    std::set<ServerConnection*> idle_;
    std::size_t stallGeneration_ = 0;
    bool stopping_ = false;
    std::unique_ptr<LoopbackTCPServer> server_;
};

}  // namespace testsupport
