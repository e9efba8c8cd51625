#include "tests/support/net/loopback_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

#include "platform/foundation/ascii.h"

namespace testsupport {
namespace {

// Matches "localhost" exactly, or any text that starts with "127."; the comparison is
// case-sensitive.
bool isLoopbackHost(const std::string& host) { return host == "localhost" || host.rfind("127.", 0) == 0; }

// A blocking connection to 127.0.0.1:port, or -1.
int connectLoopback(int port) {
    // The socket is blocking, so connect waits for the listener's answer; a refused port gives -1
    // at once.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; a zero or failed
// send ends the loop with false, and short sends are resumed from where they stopped.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Copies bytes both ways until either side ends.
void relay(ServerConnection& client, int upstream, const std::string& alreadyRead) {
    // Bytes the client sent after the request head sit in the connection's buffer, which the raw
    // recv below never sees, so they must reach upstream first.
    if (!alreadyRead.empty() && !sendAll(upstream, alreadyRead)) return;
    char buffer[64 * 1024];
    for (;;) {
        pollfd fds[2] = {{client.fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
        // Blocks without a timeout; the server's stop shuts the client socket, which wakes this
        // poll.
        if (::poll(fds, 2, -1) <= 0) return;
        // POLLHUP and POLLERR are included so a closed side is read: recv then returns 0 or an
        // error and the relay ends.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(client.fd(), buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(upstream, std::string_view(buffer, std::size_t(n)))) return;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
            if (n <= 0 || !client.write(std::string_view(buffer, std::size_t(n)))) return;
        }
    }
}

bool splitHostPort(const std::string& authority, std::string& host, int& port) {
    auto colon = authority.rfind(':');
    if (colon == std::string::npos) return false;
    host = authority.substr(0, colon);
    port = std::atoi(authority.c_str() + colon + 1);
    return port > 0;
}

}  // namespace

// server_ is declared last, so options_, the mutex and the log vectors exist before the server
// starts threads that call serve, and the server's threads are joined before those members are
// destroyed.
LoopbackProxy::LoopbackProxy(Options options)
    : options_(std::move(options)), server_([this](ServerConnection& c) { serve(c); }) {}

std::vector<std::string> LoopbackProxy::requestLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LoopbackProxy::authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
}

// Both vectors grow under one lock, so entry i of requestLines and of authorizations describe the
// same request.
void LoopbackProxy::record(std::string line, std::string authorization) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    authorizations_.push_back(std::move(authorization));
}

void LoopbackProxy::serve(ServerConnection& client) {
    // At least one byte is read first, so buffered()[0] exists. A SOCKS5 greeting starts with
    // version byte 5, while an HTTP head starts with a method letter.
    if (!client.fill()) return;
    if (client.buffered()[0] == 5) return serveSOCKS(client);

    // Loops only after a 407, so the client can retry with credentials on the same connection;
    // every other path returns.
    for (;;) {
        auto head = client.readUntil("\r\n\r\n", 64 * 1024);
        if (!head) return;
        std::string line = head->substr(0, head->find("\r\n"));
        std::string authorization;
        std::size_t pos = head->find("\r\n") + 2;
        std::string forwardedHeaders;
        while (pos < head->size()) {
            std::size_t end = head->find("\r\n", pos);
            // An empty line (end == pos) marks the end of the header block.
            if (end == pos || end == std::string::npos) break;
            std::string field = head->substr(pos, end - pos);
            pos = end + 2;
            auto colon = field.find(':');
            std::string name = platform::asciiLowercase(field.substr(0, colon));
            // Proxy-Authorization and Proxy-Connection are dropped from forwardedHeaders, so the
            // upstream server never sees proxy-only fields.
            if (name == "proxy-authorization") {
                authorization = field.substr(colon + 1);
                while (!authorization.empty() && authorization[0] == ' ') authorization.erase(0, 1);
                continue;
            }
            if (name == "proxy-connection") continue;
            forwardedHeaders += field + "\r\n";
        }
        // Logged before the credential check, so a client that retries after a 407 leaves two
        // entries, the first with "" as its authorization.
        record(line, authorization);

        if (options_.requireCredentials) {
            std::string expected = options_.requireCredentials->first + ":" + options_.requireCredentials->second;
            // Base64 takes 4 characters per 3 bytes, rounded up, plus one for the NUL that
            // EVP_EncodeBlock writes. For "user:pass" (9 bytes) that is 12 + 1, and the resize
            // keeps the 12 characters.
            std::string encoded(4 * ((expected.size() + 2) / 3) + 1, '\0');
            encoded.resize(std::size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                                       reinterpret_cast<const unsigned char*>(expected.data()),
                                                       int(expected.size()))));
            if (authorization != "Basic " + encoded) {
                client.write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                             "Proxy-Authenticate: Basic realm=\"loopback proxy\"\r\n"
                             "Content-Length: 0\r\n\r\n");
                continue;
            }
        }

        std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
        std::string method = line.substr(0, s1);
        std::string target = line.substr(s1 + 1, s2 - s1 - 1);
        std::string host;
        int port = 0;
        // A CONNECT target is a bare "host:port" authority, so a missing port is refused with 403
        // rather than given a default.
        if (method == "CONNECT") {
            if (!splitHostPort(target, host, port) || !isLoopbackHost(host)) {
                client.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            int upstream = connectLoopback(port);
            if (upstream < 0) {
                client.write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            client.write("HTTP/1.1 200 Connection established\r\n\r\n");
            // The 200 reply goes out before tunnelling. Bytes the client pipelined behind the
            // CONNECT head, such as a TLS hello, are handed to relay.
            relay(client, upstream, client.takeBuffered());
            ::close(upstream);
            return;
        }
        // Absolute form: http://host:port/path
        if (target.compare(0, 7, "http://") != 0) {
            client.write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        std::size_t slash = target.find('/', 7);
        std::string authority = target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        if (!splitHostPort(authority, host, port)) {
            host = authority;
            port = 80;
        }
        if (!isLoopbackHost(host)) {
            client.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        int upstream = connectLoopback(port);
        if (upstream < 0) {
            client.write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        std::string path = slash == std::string::npos ? "/" : target.substr(slash);
        // line.substr(s2) keeps the protocol with its leading space, so the example request
        // becomes "GET /x HTTP/1.1" followed by the kept headers and the blank line.
        std::string rewritten = method + " " + path + line.substr(s2) + "\r\n" + forwardedHeaders + "\r\n";
        sendAll(upstream, rewritten);
        relay(client, upstream, client.takeBuffered());
        ::close(upstream);
        return;
    }
}

// Follows the SOCKS5 order: greeting, method list, method choice, then a connect request. The
// offered methods are read only to consume them, and the reply always selects the same method.
void LoopbackProxy::serveSOCKS(ServerConnection& client) {
    auto greeting = client.readExactly(2);
    if (!greeting) return;
    auto methods = client.readExactly(std::uint8_t((*greeting)[1]));
    if (!methods) return;
    client.write(std::string("\x05\x00", 2));
    auto request = client.readExactly(4);
    // Only command 1 is served; any other request closes the connection without a reply.
    if (!request || (*request)[1] != 1) return;
    std::string host;
    std::uint8_t type = std::uint8_t((*request)[3]);
    // Address type 1 carries four IPv4 bytes, formatted as dotted decimal; type 3 carries a length
    // byte and then a name.
    if (type == 1) {
        auto a = client.readExactly(4);
        if (!a) return;
        host = std::to_string(std::uint8_t((*a)[0])) + "." + std::to_string(std::uint8_t((*a)[1])) + "." +
               std::to_string(std::uint8_t((*a)[2])) + "." + std::to_string(std::uint8_t((*a)[3]));
    } else if (type == 3) {
        auto len = client.readExactly(1);
        if (!len) return;
        auto name = client.readExactly(std::uint8_t((*len)[0]));
        if (!name) return;
        host = *name;
    } else {
        return;
    }
    auto portBytes = client.readExactly(2);
    if (!portBytes) return;
    // The port is big-endian: bytes 0x1F 0x90 give 8080.
    int port = (std::uint8_t((*portBytes)[0]) << 8) | std::uint8_t((*portBytes)[1]);
    record("SOCKS5 " + host + ":" + std::to_string(port), "");
    // Fixed 10-byte SOCKS5 replies: reply 2 for a refused host, and a different code below for a
    // failed connect. The success reply is sent just before relaying.
    const std::string failure("\x05\x02\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    if (!isLoopbackHost(host)) {
        client.write(failure);
        return;
    }
    int upstream = connectLoopback(port);
    if (upstream < 0) {
        client.write(std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        return;
    }
    client.write(std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10));
    relay(client, upstream, client.takeBuffered());
    ::close(upstream);
}

}  // namespace testsupport
