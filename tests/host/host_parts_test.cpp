// The host's parts: its command line, its script lines, the example feed server and mail sink.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/example_feed_server.h"
#include "host/example_mail_sink.h"
#include "host/host_options.h"
#include "host/host_script.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/strings.h"
#include "tests/host/host_run.h"

namespace {

// Each option is given once, and every field it sets is checked. An empty argument list must also
// parse: it is not an error, and it leaves the bundle empty and the script unset.
TEST(HostOptions, EveryOption) {
    std::string error;
    // The script value "-" is kept as given. "52.52,-13.4" splits at the comma into a latitude and
    // longitude pair, so a negative second number must parse.
    auto o = parseHostOptions({"--bundle", "b", "--home", "h", "--run-for", "2.5", "--script", "-", "--offline", "--location",
                               "52.52,-13.4", "--ad-type", "millennial"},
                              &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->bundle, "b");
    EXPECT_EQ(o->home, "h");
    EXPECT_EQ(o->runFor, 2.5);
    EXPECT_EQ(o->script, "-");
    EXPECT_TRUE(o->offline);
    ASSERT_TRUE(o->location);
    EXPECT_DOUBLE_EQ(o->location->first, 52.52);
    EXPECT_DOUBLE_EQ(o->location->second, -13.4);
    EXPECT_EQ(o->adType, "millennial");

    // `error` is reused from the first parse. It only matters if this parse fails, and the ASSERT
    // stops the test before it is printed.
    auto none = parseHostOptions({}, &error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->bundle.empty());
    EXPECT_FALSE(none->script);
}

TEST(HostOptions, BadArgumentsSayWhat) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case must fail with a message that contains the given text. Only a leading part of the
    // message is matched, so for --run-for and --location the rest of the wording can change. A
    // missing value at the end, a trailing "x", an exponent form, a first coordinate of 91, a
    // single coordinate, letters and an unknown flag are all refused.
    for (const Case& c : {Case{{"--bundle"}, "--bundle needs a value"}, Case{{"--ad-type"}, "--ad-type needs a value"}, Case{{"--run-for", "-1"}, "--run-for needs"},
                          Case{{"--run-for", "1x"}, "--run-for needs"}, Case{{"--run-for", "1e9"}, "--run-for needs"}, Case{{"--location", "52.5"}, "--location needs"},
                          Case{{"--location", "91,0"}, "--location needs"}, Case{{"--location", "a,b"}, "--location needs"},
                          Case{{"--fast"}, "unknown argument \"--fast\""}}) {
        std::string error;
        EXPECT_FALSE(parseHostOptions(c.args, &error));
        // The message is printed on failure so the wording that was actually produced shows up.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Every line of the usage text, split on newlines, must fit in 100 columns. The text must also
// describe --ad-type and name the millennial network.
TEST(HostOptions, UsageLinesFitAHundredColumns) {
    std::string usage = hostUsage();
    for (const std::string& line : platform::split(usage, "\n")) EXPECT_LE(line.size(), 100u) << line;
    EXPECT_NE(usage.find("--ad-type NAME runs the app"), std::string::npos);
    EXPECT_NE(usage.find("millennial"), std::string::npos);
}

// XDG_CACHE_HOME points at a scratch folder, so the default home is that folder followed by
// "/varnex/" and a name. For the example bundle the name is "com.example.varnex.daily". For a path
// the test never creates, it is the last path component, with the trailing slash ignored. These
// checks use EXPECT rather than ASSERT so the unsetenv line always runs.
TEST(HostOptions, DefaultHomeIsUnderTheCacheFolderByBundleIdentifier) {
    ScratchFolder scratch;
    ::setenv("XDG_CACHE_HOME", scratch.path().c_str(), 1);
    EXPECT_EQ(defaultHomeFor(VARNEX_EXAMPLE_BUNDLE_DIR), scratch.path() + "/varnex/com.example.varnex.daily");
    EXPECT_EQ(defaultHomeFor(scratch.file("my bundle/")), scratch.path() + "/varnex/my bundle");
    ::unsetenv("XDG_CACHE_HOME");
}

TEST(HostScript, Lines) {
    struct Case {
        const char* line;
        // A null verb means no command. `error` then tells a blank or comment line (no error)
        // apart from a refused one.
        const char* verb;  // null: nothing to do or an error
        std::vector<std::string> args;
        bool error;
    };
    // A lone tap number gets a leading "0", as in "tap 4" becoming {"0", "4"}, while "tap ad"
    // stays a word. "type" trims the outer blanks and keeps the inner ones. "customize" takes its
    // last word as a number. "wait" accepts plain decimals up to 86400 inclusive and refuses
    // exponents, hex, negatives, inf, nan and a lone dot.
    const Case cases[] = {
        {"", nullptr, {}, false},
        {"   # a comment", nullptr, {}, false},
        {"tab World News", "tab", {"World News"}, false},
        {"tab 3", "tab", {"3"}, false},
        {"tap 4", "tap", {"0", "4"}, false},
        {"tap 1, 2", "tap", {"1", "2"}, false},
        {"tap ad", "tap", {"ad"}, false},
        {"back", "back", {}, false},
        {"pull", "pull", {}, false},
        {"wait 1.5", "wait", {"1.5"}, false},
        {"screen  ", "screen", {}, false},
        {"customize Send a Tip 2", "customize", {"Send a Tip", "2"}, false},
        {"type  Hello, newsdesk!  ", "type", {"Hello, newsdesk!"}, false},
        {"press Send a Tip", "press", {"Send a Tip"}, false},
        {"type", nullptr, {}, true},
        {"press ", nullptr, {}, true},
        {"swipe left", "swipe", {"left"}, false},
        {"swipe right", "swipe", {"right"}, false},
        {"swipe up", nullptr, {}, true},
        {"swipe", nullptr, {}, true},
        {"rotate left", "rotate", {"left"}, false},
        {"rotate portrait", "rotate", {"portrait"}, false},
        {"rotate", nullptr, {}, true},
        {"rotate upside", nullptr, {}, true},
        {"callout", "callout", {}, false},
        {"callout Market hall reopens", "callout", {"Market hall reopens"}, false},
        {"tab", nullptr, {}, true},
        {"tap first", nullptr, {}, true},
        {"tap -1", nullptr, {}, true},
        {"tap 1e3", nullptr, {}, true},
        {"tap 0x1", nullptr, {}, true},
        {"tap 2, 1.0", nullptr, {}, true},
        {"wait", nullptr, {}, true},
        {"wait .5", "wait", {".5"}, false},
        {"wait 86400", "wait", {"86400"}, false},
        {"wait 86400.5", nullptr, {}, true},
        {"wait inf", nullptr, {}, true},
        {"wait nan", nullptr, {}, true},
        {"wait 1e9", nullptr, {}, true},
        {"wait 0x10", nullptr, {}, true},
        {"wait -1", nullptr, {}, true},
        {"wait .", nullptr, {}, true},
        {"customize Photos 1e1", nullptr, {}, true},
        {"back now", nullptr, {}, true},
        {"customize Photos", nullptr, {}, true},
        {"dance", nullptr, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        auto command = parseScriptLine(c.line, &error);
        // An error message is written exactly when the case expects one. This holds for refused
        // lines only, never for blanks or comments.
        EXPECT_EQ(!error.empty(), c.error) << error;
        if (!c.verb) {
            EXPECT_FALSE(command);
            continue;
        }
        // ASSERT here, because the verb and argument checks below would dereference an empty
        // result.
        ASSERT_TRUE(command);
        EXPECT_EQ(command->verb, c.verb);
        EXPECT_EQ(command->args, c.args);
        // --help names every command the script takes.
        EXPECT_NE(hostUsage().find(c.verb), std::string::npos);
    }
    // "tap ad" must appear in the help as a whole phrase, not only the verb "tap".
    EXPECT_NE(hostUsage().find("tap ad"), std::string::npos);
}

// Sends the whole request in one call and collects everything until the server closes the
// connection. Each server must therefore close after its answer, or this blocks. A failed connect
// is recorded as a test failure, but the send and read still run on that socket.
std::string get(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::send(fd, request.data(), request.size(), 0);
    std::string answer;
    char buffer[4096];
    // The loop stops on 0, when the peer closed, or on -1, a receive error. What arrived before
    // either stays in `answer`.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, std::size_t(n));
    ::close(fd);
    return answer;
}

TEST(ExampleFeedServer, ServesTheFeedsFolderOverLoopback) {
    // Port 0 lets start() bind a free port, which port() then reports.
    ExampleFeedServer server(std::string(VARNEX_EXAMPLE_BUNDLE_DIR) + "/feeds", 0);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    ASSERT_GT(server.port(), 0);
    auto feed = platform::readFileString(std::string(VARNEX_EXAMPLE_BUNDLE_DIR) + "/feeds/top_stories.xml");
    ASSERT_TRUE(feed);

    // The query string does not affect which file is served. The body must equal the file byte for
    // byte, and Content-Length must be its size.
    std::string ok = get(server.port(), "GET /top_stories.xml?lat=1&lng=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(ok.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << ok.substr(0, 200);
    EXPECT_NE(ok.find("Content-Type: application/xml; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(ok.find("Content-Length: " + std::to_string(feed->size()) + "\r\n"), std::string::npos);
    // The body is everything after the first blank line, which is four bytes long.
    EXPECT_EQ(ok.substr(ok.find("\r\n\r\n") + 4), *feed);

    // An HTTP/1.0 request with no Host header is served too. The .jpg name gets an image/jpeg
    // type.
    std::string photo = get(server.port(), "GET /photos/photo1.jpg HTTP/1.0\r\n\r\n");
    EXPECT_NE(photo.find("Content-Type: image/jpeg"), std::string::npos);

    struct Case {
        const char* request;
        const char* status;
    };
    // A path leading out of the feeds folder gets 404, whether written plainly or percent-encoded.
    // So do a folder and a missing file. PUT gets 405, and a request line that does not parse gets
    // 400.
    for (const Case& c : {Case{"GET /../global.plist HTTP/1.1\r\n\r\n", "404"}, Case{"GET /%2E%2E/Info.plist HTTP/1.1\r\n\r\n", "404"},
                          Case{"GET /photos HTTP/1.1\r\n\r\n", "404"}, Case{"GET /missing.xml HTTP/1.1\r\n\r\n", "404"},
                          Case{"PUT /tips HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "405"}, Case{"nonsense\r\n\r\n", "400"}}) {
        std::string answer = get(server.port(), c.request);
        // Characters 9 to 11 are the status code after "HTTP/1.x ".
        EXPECT_EQ(answer.substr(9, 3), c.status) << c.request;
    }
    // HEAD sends the headers with the .rdf type and an empty body.
    std::string head = get(server.port(), "HEAD /world_news.rdf HTTP/1.1\r\n\r\n");
    EXPECT_NE(head.find("application/rdf+xml"), std::string::npos);
    EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "");
    server.stop();
}

TEST(ExampleFeedServer, PostIsAnsweredAsTheGetOfItsPathOnceItsBodyIsRead) {
    ExampleFeedServer server(std::string(VARNEX_EXAMPLE_BUNDLE_DIR) + "/feeds", 0);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    auto tips = platform::readFileString(std::string(VARNEX_EXAMPLE_BUNDLE_DIR) + "/feeds/tips");
    ASSERT_TRUE(tips);
    // A 200000-byte body, sent with a lowercase header name, must be read in full before the
    // answer.
    std::string big(200000, 'x');
    struct Case {
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"POST /tips HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "200"},
        {"POST /tips HTTP/1.1\r\ncontent-length: " + std::to_string(big.size()) + "\r\n\r\n" + big, "200"},
        {"POST /tips?x=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;n=v\r\nhello\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n",
         "200"},
        {"POST /missing HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "404"},
        {"POST /tips HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", "413"},
        {"POST /tips HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", "400"},
        {"POST /tips HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "400"},
        {"POST /tips HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", "400"},
    };
    for (const Case& c : cases) {
        std::string answer = get(server.port(), c.request);
        // At least 12 bytes are required before substr(9, 3) is taken.
        ASSERT_GE(answer.size(), 12u) << c.request.substr(0, 80);
        EXPECT_EQ(answer.substr(9, 3), c.status) << c.request.substr(0, 80);
        if (std::string(c.status) == "200") {
            // Every 200 answer carries the tips file, whatever body was posted.
            EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), *tips);
        }
    }
    server.stop();
}

TEST(ExampleMailSink, KeepsEachMessageUnstuffedAndAnswersAsARelay) {
    ScratchFolder scratch;
    ExampleMailSink sink(scratch.file("mail"), 0);
    std::string error;
    ASSERT_TRUE(sink.start(&error)) << error;
    // A whole conversation at once: a LOGIN login, a message refused before MAIL, one reset,
    // then two messages, the first with lines that start with a dot.
    std::string answer = get(sink.port(),
                             "EHLO client\r\nAUTH LOGIN\r\ndXNlcg==\r\ncGFzcw==\r\nRCPT TO:<a@example.com>\r\n"
                             "MAIL FROM:<x@example.com>\r\nRSET\r\nDATA\r\n"
                             "MAIL FROM:<me@example.com>\r\nRCPT TO:<a@example.com>\r\nRCPT TO: b@example.com\r\nDATA\r\n"
                             "Subject: dots\r\n\r\n..leading dot\r\n.\r\n"
                             "MAIL FROM:<me@example.com>\r\nRCPT TO:<a@example.com>\r\nDATA\r\n..\r\nsecond\r\n.\r\n"
                             "VRFY a\r\nQUIT\r\n");
    std::vector<std::string> codes;
    for (const std::string& line : platform::split(answer, "\r\n"))
        if (line.size() > 3 && line[3] == ' ') codes.push_back(line.substr(0, 3));
    // The replies, in order: greeting, EHLO, two LOGIN prompts, auth accepted, then 503 for RCPT
    // before MAIL. Next come MAIL and RSET, then 503 for DATA after the reset. The first message
    // gets MAIL, two RCPT (one without angle brackets), 354 and 250. The second gets MAIL, RCPT,
    // 354 and 250. Finally 502 for VRFY and 221 for QUIT.
    EXPECT_EQ(codes, (std::vector<std::string>{"220", "250", "334", "334", "235", "503", "250", "250", "503", "250", "250",
                                               "250", "354", "250", "250", "250", "354", "250", "502", "221"}))
        << answer;
    // EHLO offers PLAIN and LOGIN but never STARTTLS.
    EXPECT_NE(answer.find("250-AUTH PLAIN LOGIN\r\n"), std::string::npos);
    EXPECT_EQ(answer.find("STARTTLS"), std::string::npos);
    // Messages are numbered from 1. A doubled leading dot is stored as one, and the terminating
    // dot line is not stored.
    EXPECT_EQ(platform::readFileString(scratch.file("mail/message-1.eml")), "Subject: dots\r\n\r\n.leading dot\r\n");
    EXPECT_EQ(platform::readFileString(scratch.file("mail/message-2.eml")), ".\r\nsecond\r\n");
    sink.stop();

    // A sink started again on the same folder keeps what the last one took.
    ExampleMailSink next(scratch.file("mail"), 0);
    // A second sink on the same folder numbers its first message 3 and leaves message 1 as it was.
    ASSERT_TRUE(next.start(&error)) << error;
    get(next.port(), "HELO c\r\nMAIL FROM:<m@e>\r\nRCPT TO:<a@e>\r\nDATA\r\nthird\r\n.\r\nQUIT\r\n");
    EXPECT_EQ(platform::readFileString(scratch.file("mail/message-3.eml")), "third\r\n");
    EXPECT_EQ(platform::readFileString(scratch.file("mail/message-1.eml")), "Subject: dots\r\n\r\n.leading dot\r\n");
}

}  // namespace
