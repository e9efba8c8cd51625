/*
 * Answers HTTP requests with the files under a root folder. The listener hands each connection to
 * handle(), which reads the request head up to a size limit, reads and drops any body through
 * discardRequestBody, and sends either a status reply or what respond() builds. respond() splits
 * the request line, turns the target into a path inside the root through relativePath, and sends
 * the file with a type chosen from its extension. Every reply carries Connection: close.
 */
#include "host/example_feed_server.h"

#include <cstring>
#include <optional>
#include <sstream>

#include "host/request_body.h"
#include "platform/foundation/file_system.h"

namespace {

// A head not ended within this many bytes drops the connection with no reply at all.
constexpr std::size_t kMaxHeadBytes = 16 * 1024;

// The body repeats the status, so 404 sends "404 Not Found\n" with a Content-Length of 14.
std::string statusResponse(int code, const char* reason) {
    std::string body = std::to_string(code) + " " + reason + "\n";
    std::ostringstream out;
    out << "HTTP/1.1 " << code << " " << reason << "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
        << body.size() << "\r\nConnection: close\r\n\r\n"
        << body;
    return out.str();
}

bool endsWith(const std::string& s, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The file path of a request path, or nullopt when it is not a plain name inside the root.
std::optional<std::string> relativePath(std::string target) {
    target = target.substr(0, target.find_first_of("?#"));
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // A '%' without two hex digits after it stays as it is. Decoding comes before the split,
        // so "%2F" acts as a separator and "%2E%2E" is refused as "..".
        if (target[i] == '%' && i + 2 < target.size() && hexDigit(target[i + 1]) >= 0 && hexDigit(target[i + 2]) >= 0) {
            decoded += char(hexDigit(target[i + 1]) * 16 + hexDigit(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i];
        }
    }
    if (decoded.empty() || decoded[0] != '/') return std::nullopt;
    std::string path;
    std::stringstream parts(decoded.substr(1));
    std::string part;
    // Empty parts from "//" or a trailing slash are skipped, so "/a//b/" gives "a/b". A target of
    // only slashes gives nullopt.
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        if (part == "." || part == ".." || part.find('\0') != std::string::npos) return std::nullopt;
        path += (path.empty() ? "" : "/") + part;
    }
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace

std::string exampleContentType(const std::string& name) {
    // The match is case-sensitive, so "X.XML" gets application/octet-stream.
    if (endsWith(name, ".xml")) return "application/xml; charset=utf-8";
    if (endsWith(name, ".rdf")) return "application/rdf+xml; charset=utf-8";
    if (endsWith(name, ".atom")) return "application/atom+xml; charset=utf-8";
    if (endsWith(name, ".html") || endsWith(name, ".php5")) return "text/html; charset=utf-8";
    if (endsWith(name, ".js")) return "text/javascript; charset=utf-8";
    if (endsWith(name, ".png")) return "image/png";
    if (endsWith(name, ".jpg") || endsWith(name, ".jpeg")) return "image/jpeg";
    if (endsWith(name, ".mp3")) return "audio/mpeg";
    if (endsWith(name, ".m4v") || endsWith(name, ".mp4")) return "video/mp4";
    return "application/octet-stream";
}

ExampleFeedServer::ExampleFeedServer(std::string root, int port, SSL_CTX* tls)
    : root_(std::move(root)), port_(port), listener_([this](LoopbackConnection& connection) { handle(connection); }, tls) {}

bool ExampleFeedServer::start(std::string* error) { return listener_.start(port_, error); }

void ExampleFeedServer::handle(LoopbackConnection& connection) const {
    std::string& received = connection.received;
    auto readMore = [&] { return connection.readMore(); };
    std::size_t headEnd;
    // The loop returns without a reply when the head grows past the limit or the peer stops
    // sending.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() >= kMaxHeadBytes || !readMore()) return;
    }
    std::string head = received.substr(0, headEnd + 4);
    // What follows the blank line stays in `received`, because it is the start of the body that
    // discardRequestBody reads.
    received.erase(0, headEnd + 4);
    std::string response;
    switch (discardRequestBody(head, received, readMore)) {
        case BodyReading::Done:
            response = respond(head);
            break;
        case BodyReading::TooLarge:
            response = statusResponse(413, "Content Too Large");
            break;
        case BodyReading::Malformed:
            response = statusResponse(400, "Bad Request");
            break;
        case BodyReading::Cut:
            // The body was cut off, so the connection closes unanswered.
            return;
    }
    connection.send(response);
}

std::string ExampleFeedServer::respond(const std::string& requestHead) const {
    std::istringstream line(requestHead.substr(0, requestHead.find("\r\n")));
    std::string method, target, version;
    line >> method >> target >> version;
    // A request line with fewer than three words leaves `version` empty, which fails here and gets
    // a 400.
    if (version.rfind("HTTP/", 0) != 0) return statusResponse(400, "Bad Request");
    // A POST gets the same answer as a GET, since its body was already dropped in handle.
    if (method != "GET" && method != "HEAD" && method != "POST") return statusResponse(405, "Method Not Allowed");
    auto relative = relativePath(target);
    bool isFolder = false;
    std::string path = relative ? platform::joinPath(root_, *relative) : std::string();
    // An existing folder is answered as 404 too.
    if (!relative || !platform::fileExists(path, &isFolder) || isFolder) return statusResponse(404, "Not Found");
    auto body = platform::readFileString(path);
    if (!body) return statusResponse(404, "Not Found");
    std::ostringstream out;
    out << "HTTP/1.1 200 OK\r\nContent-Type: " << exampleContentType(path) << "\r\nContent-Length: " << body->size()
        << "\r\nConnection: close\r\n\r\n";
    // HEAD keeps the Content-Length of the full body but sends no body.
    if (method != "HEAD") out << *body;
    return out.str();
}
