#include "host/example_mail_sink.h"

#include <cstdlib>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"

namespace {

constexpr std::size_t kMaxLineBytes = 4096;
constexpr std::size_t kMaxMessageBytes = 64u << 20;

// The next command line, without its line end; nullopt when the connection ended, went
// quiet or sent a line past the limit.
std::optional<std::string> readLine(LoopbackConnection& connection) {
    std::size_t end;
    while ((end = connection.received.find('\n')) == std::string::npos) {
        if (connection.received.size() > kMaxLineBytes || !connection.readMore()) return std::nullopt;
    }
    if (end > kMaxLineBytes) return std::nullopt;
    std::string line = connection.received.substr(0, end);
    connection.received.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The message after DATA's go-ahead, up to the line holding only a dot, dot-unstuffed and
// with its line ends as sent; nullopt when the connection ended first or it grew too large.
std::optional<std::string> readMessage(LoopbackConnection& connection) {
    // The message is read as if a line end came before it, so that a terminator on its
    // first line and a stuffed dot at its start read like any others.
    std::string text = "\r\n" + std::move(connection.received);
    connection.received.clear();
    std::size_t searched = 0;
    std::size_t end;
    while ((end = text.find("\r\n.\r\n", searched)) == std::string::npos) {
        if (text.size() > kMaxMessageBytes) return std::nullopt;
        searched = text.size() < 4 ? 0 : text.size() - 4;
        if (!connection.readMore()) return std::nullopt;
        text += connection.received;
        connection.received.clear();
    }
    connection.received = text.substr(end + 5);
    text.resize(end + 2);
    return platform::replaceOccurrences(text, "\r\n..", "\r\n.").substr(2);
}

// The address of "MAIL FROM:<a>" or "RCPT TO:<a>" (what stands between the brackets, or
// after the colon without them).
std::string addressIn(const std::string& line) {
    std::size_t colon = line.find(':');
    std::string rest = platform::trimWhitespace(colon == std::string::npos ? "" : line.substr(colon + 1));
    std::size_t open = rest.find('<'), close = rest.find('>');
    if (open != std::string::npos && close != std::string::npos && close > open) return rest.substr(open + 1, close - open - 1);
    return rest.substr(0, rest.find(' '));
}

}  // namespace

ExampleMailSink::ExampleMailSink(std::string folder, int port) : folder_(std::move(folder)), port_(port) {}

bool ExampleMailSink::start(std::string* error) { return listener_.start(port_, error); }

void ExampleMailSink::handle(LoopbackConnection& connection) {
    if (!connection.send("220 127.0.0.1 varnex example mail sink\r\n")) return;
    std::optional<std::string> from;
    std::vector<std::string> to;
    while (auto line = readLine(connection)) {
        auto words = platform::split(*line, " ");
        std::string verb = platform::uppercase(words.empty() ? "" : words[0]);
        std::string reply;
        if (verb == "EHLO") {
            reply = "250-127.0.0.1\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n";
        } else if (verb == "HELO") {
            reply = "250 127.0.0.1\r\n";
        } else if (verb == "AUTH") {
            // Any login is taken; what the client answers to each challenge is read and dropped.
            std::string mechanism = platform::uppercase(words.size() > 1 ? words[1] : "");
            bool initialResponse = words.size() > 2;
            std::vector<const char*> challenges;
            if (mechanism == "PLAIN" && !initialResponse) challenges = {"334 \r\n"};
            if (mechanism == "LOGIN" && !initialResponse) challenges = {"334 VXNlcm5hbWU6\r\n"};  // "Username:"
            if (mechanism == "LOGIN") challenges.push_back("334 UGFzc3dvcmQ6\r\n");             // "Password:"
            if (mechanism != "PLAIN" && mechanism != "LOGIN") {
                reply = "504 5.5.4 Unrecognized authentication type\r\n";
            } else {
                for (const char* challenge : challenges)
                    if (!connection.send(challenge) || !readLine(connection)) return;
                reply = "235 2.7.0 Authentication successful\r\n";
            }
        } else if (verb == "MAIL") {
            from = addressIn(*line);
            to.clear();
            reply = "250 2.1.0 OK\r\n";
        } else if (verb == "RCPT") {
            if (!from) {
                reply = "503 5.5.1 MAIL first\r\n";
            } else {
                to.push_back(addressIn(*line));
                reply = "250 2.1.5 OK\r\n";
            }
        } else if (verb == "DATA") {
            if (to.empty()) {
                reply = "503 5.5.1 RCPT first\r\n";
            } else {
                if (!connection.send("354 End data with <CR><LF>.<CR><LF>\r\n")) return;
                auto message = readMessage(connection);
                if (!message) return;
                std::string path = keep(*message);
                if (path.empty()) {
                    reply = "451 4.3.0 The message could not be kept\r\n";
                } else {
                    platform::log("Example mail sink: kept a message from <%@> to <%@> in %@", *from,
                                  platform::join(to, ">, <"), path);
                    reply = "250 2.0.0 Kept\r\n";
                }
                from.reset();
                to.clear();
            }
        } else if (verb == "RSET") {
            from.reset();
            to.clear();
            reply = "250 2.0.0 OK\r\n";
        } else if (verb == "NOOP") {
            reply = "250 2.0.0 OK\r\n";
        } else if (verb == "QUIT") {
            connection.send("221 2.0.0 Bye\r\n");
            return;
        } else {
            reply = "502 5.5.2 Command not implemented\r\n";
        }
        if (!connection.send(reply)) return;
    }
}

std::string ExampleMailSink::keep(const std::string& message) {
    if (!platform::fileExists(folder_) && !platform::createDirectory(folder_)) return "";
    // Messages of earlier runs in the same folder stay.
    std::string path;
    do path = platform::joinPath(folder_, "message-" + std::to_string(++kept_) + ".eml");
    while (platform::fileExists(path));
    return platform::writeFileAtomically(path, message) ? path : "";
}

bool startAskedMailSink(const std::string& home, std::ostream& err, std::unique_ptr<ExampleMailSink>& sink) {
    std::string port = platform::Settings::value(kExampleMailSinkPortSetting);
    if (port.empty()) return true;
    int number = std::atoi(port.c_str());
    auto started = std::make_unique<ExampleMailSink>(platform::joinPath(home, "example_mail"), number);
    std::string why;
    if (number <= 0 || number >= 65536 || !started->start(&why)) {
        err << "varnex: the example mail sink cannot listen on 127.0.0.1:" << port << " ("
            << (why.empty() ? "not a port number" : why) << "); not starting the app\n";
        return false;
    }
    sink = std::move(started);
    return true;
}
