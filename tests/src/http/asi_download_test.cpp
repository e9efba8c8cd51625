// Downloads into a file: through a private temporary file, resumed with a Range request
// (the partial file grows only by a 206 that continues it), started over when the server
// sends everything again, and an empty body is an empty file.
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using asitest::RecordingDelegate;
using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Returns the text before the last '/'. If there is no '/', rfind gives npos and substr(0, npos)
// returns the whole string.
std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

class ASIDownloads : public asitest::ASITest {
protected:
    // The body is a 100000-byte pattern. "/file" honours resume ranges, while "/whole" always
    // sends everything with a 200.
    ASIDownloads() : body(asitest::pattern(100000)) {
        // Honours "Range: bytes=N-" with a 206, as a resuming server does.
        server.route("/file", [this](const HTTPServerRequest& r) {
            auto range = r.header("Range");
            // Only the "bytes=N-" form counts as a range. Anything else gets the full body with a
            // 200.
            if (!range || range->rfind("bytes=", 0) != 0) return HTTPServerResponse::text(200, body);
            // stoul reads the digits after the six characters of "bytes=" and stops at the '-'.
            // For "bytes=30000-" this gives 30000, a 70000-byte 206 body and "bytes
            // 30000-99999/100000".
            std::size_t from = std::stoul(range->substr(6));
            HTTPServerResponse partial = HTTPServerResponse::text(206, body.substr(from));
            partial.header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                                                std::to_string(body.size()));
            return partial;
        });
        server.route("/whole", HTTPServerResponse::text(200, body));
        // The destination and the partial file lie in different folders, so reaching the
        // destination takes a move out of the temporary location.
        destination = platform::joinPath(home.home(), "Documents/file.bin");
        partial = platform::joinPath(home.home(), "Library/Caches/file.part");
    }

    std::string body;
    std::string destination;
    std::string partial;
    LoopbackHTTPServer server;
};

TEST_F(ASIDownloads, GoThroughAPrivateTemporaryFileIntoTheDestination) {
    HTTPServerResponse stalled = HTTPServerResponse::text(200, body);
    // The server pauses after 30000 bytes, which holds the request in the middle of its body until
    // it is cancelled.
    stalled.stallAfter = 30000;
    server.route("/stalled", stalled);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/stalled")));
    request->setDelegate(delegate);
    request->setDownloadDestinationPath(destination);
    request->setAllowResumeForFileDownloads(true);  // so that cancelling keeps the part
    request->startAsynchronous();
    // The test waits for the headers and lets delivery settle, so the temporary file exists when
    // the cancel lands.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return delegate->count("headers") == 1; }, 30));
    asitest::settle();
    request->cancel();
    // The stall is released only after the cancel, so the server is not left waiting once the test
    // moves on.
    server.releaseStalls();

    std::string temporary = request->temporaryFileDownloadPath();
    ASSERT_FALSE(temporary.empty());
    // The request picked its own temporary file in the sandbox temporary folder, readable only by
    // its owner. The destination is not written until a download completes.
    EXPECT_EQ(directoryOf(temporary), platform::Sandbox::temporaryDirectory());
    EXPECT_EQ(asitest::modeOf(temporary), 0600u);
    EXPECT_FALSE(platform::fileExists(destination));

    auto whole = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/whole")));
    whole->setDownloadDestinationPath(destination);
    whole->startSynchronous();
    ASSERT_FALSE(whole->error().isSet()) << whole->error().description();
    EXPECT_EQ(platform::readFileString(destination), body);
    // A download to a file keeps no copy of the body in memory.
    EXPECT_FALSE(whole->rawResponseData().has_value());
}

TEST_F(ASIDownloads, AResumedDownloadAsksForTheRestAndAppendsIt) {
    // The existing 30000-byte part makes the resume ask for "bytes=30000-". The 206 that continues
    // it is appended, and the finished file replaces the part at the destination.
    ASSERT_TRUE(platform::writeFileAtomically(partial, body.substr(0, 30000)));
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/file")));
    request->setDownloadDestinationPath(destination);
    request->setTemporaryFileDownloadPath(partial);
    request->setAllowResumeForFileDownloads(true);
    request->startSynchronous();

    ASSERT_FALSE(request->error().isSet()) << request->error().description();
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=30000-");
    EXPECT_EQ(request->partialDownloadSize(), 30000u);
    EXPECT_EQ(request->responseStatusCode(), 206);
    EXPECT_EQ(platform::readFileString(destination), body);
    EXPECT_FALSE(platform::fileExists(partial));
}

TEST_F(ASIDownloads, AResumeAnsweredInFullStartsTheFileOver) {
    ASSERT_TRUE(platform::writeFileAtomically(partial, body.substr(0, 30000)));
    // "/whole" ignores the Range and sends all 100000 bytes with a 200. The destination equals the
    // body, not 30000 + 100000 bytes, so the old part was discarded rather than appended to.
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/whole")));
    request->setDownloadDestinationPath(destination);
    request->setTemporaryFileDownloadPath(partial);
    request->setAllowResumeForFileDownloads(true);
    request->startSynchronous();

    ASSERT_FALSE(request->error().isSet());
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=30000-");
    EXPECT_EQ(platform::readFileString(destination), body);
}

TEST_F(ASIDownloads, WithoutResumeAnOldPartIsReplaced) {
    // Without allowResume, no Range is sent and the stale bytes are not kept in front of the new
    // body.
    ASSERT_TRUE(platform::writeFileAtomically(partial, std::string("stale bytes")));
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/file")));
    request->setDownloadDestinationPath(destination);
    request->setTemporaryFileDownloadPath(partial);
    request->startSynchronous();
    EXPECT_FALSE(server.requests()[0].header("Range").has_value());
    EXPECT_EQ(platform::readFileString(destination), body);
}

// Every answer to a resume but a continuing 206 or a "whole already" 416 leaves the
// partial file as it was, puts nothing at the destination, and keeps the answer in memory.
struct ResumeAnswer {
    const char* name;
    int status;
    std::string contentRange;  // empty: none
    bool completes;            // the destination ends as the whole file
};

// Runs the shared fixture once for each ResumeAnswer below.
class ASIResumeAnswers : public ASIDownloads, public ::testing::WithParamInterface<ResumeAnswer> {};

TEST_P(ASIResumeAnswers, TouchThePartialFileOnlyWhenTheyContinueIt) {
    const ResumeAnswer& c = GetParam();
    // Every 206 here starts at byte 20000, which never continues a 30000-byte part. Other statuses
    // send a small page instead.
    HTTPServerResponse answer = HTTPServerResponse::text(c.status, c.status == 206 ? body.substr(20000) : "page");
    if (!c.contentRange.empty()) answer.header("Content-Range", c.contentRange);
    server.route("/answer", answer);
    std::string part = body.substr(0, 30000);
    ASSERT_TRUE(platform::writeFileAtomically(partial, part));
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/answer")));
    request->setDownloadDestinationPath(destination);
    request->setTemporaryFileDownloadPath(partial);
    request->setAllowResumeForFileDownloads(true);
    request->startSynchronous();

    EXPECT_FALSE(request->error().isSet()) << request->error().description();
    EXPECT_EQ(request->responseStatusCode(), c.status);
    if (c.completes) {
        EXPECT_EQ(platform::readFileString(destination), part);
        EXPECT_FALSE(platform::fileExists(partial));
    } else {
        EXPECT_FALSE(platform::fileExists(destination));
        EXPECT_EQ(platform::readFileString(partial), part);
        EXPECT_EQ(request->responseString(), c.status == 206 ? body.substr(20000) : "page");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ASIResumeAnswers,
    ::testing::Values(ResumeAnswer{"whole_already", 416, "bytes */30000", true},
                      ResumeAnswer{"unsatisfiable_other_length", 416, "bytes */100000", false},
                      ResumeAnswer{"unsatisfiable_without_range", 416, "", false},
                      ResumeAnswer{"range_from_elsewhere", 206, "bytes 20000-99999/100000", false},
                      ResumeAnswer{"range_missing", 206, "", false},
                      ResumeAnswer{"not_found", 404, "", false},
                      ResumeAnswer{"server_error", 500, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ASIDownloads, AnEmptyBodyReplacesTheDestinationWithAnEmptyFile) {
    HTTPServerResponse noContent = HTTPServerResponse::text(204, "");
    // The 204 is sent with NoBody framing, while "/empty" is a 200 with a zero-length body. Both
    // paths must behave the same way.
    noContent.framing = HTTPServerResponse::Framing::NoBody;
    server.route("/empty", HTTPServerResponse::text(200, ""));
    server.route("/no-content", noContent);
    for (const char* path : {"/empty", "/no-content"}) {
        // The destination is refilled before each path, so each must truncate an existing file
        // rather than leave it as it was.
        ASSERT_TRUE(platform::writeFileAtomically(destination, std::string("old content")));
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url(path)));
        request->setDownloadDestinationPath(destination);
        request->startSynchronous();
        EXPECT_FALSE(request->error().isSet()) << path << ": " << request->error().description();
        EXPECT_EQ(platform::readFileString(destination), "") << path;
        // With no body, no temporary download file is recorded.
        EXPECT_TRUE(request->temporaryFileDownloadPath().empty()) << path;
    }
}

TEST_F(ASIDownloads, ABodyReplacesAnOlderDestination) {
    // A complete body overwrites the older destination file instead of failing because the file
    // already exists.
    ASSERT_TRUE(platform::writeFileAtomically(destination, std::string("old content")));
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/whole")));
    request->setDownloadDestinationPath(destination);
    request->startSynchronous();
    ASSERT_FALSE(request->error().isSet()) << request->error().description();
    EXPECT_EQ(platform::readFileString(destination), body);
}

}  // namespace
