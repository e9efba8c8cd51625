// gzip: asked for by default, kept compressed as received and inflated on request, or
// inflated into a download file; corrupt bodies are errors, never data.
#include <sys/stat.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using asitest::RecordingDelegate;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Every test shares one 200000-byte body; /gz serves it gzip-encoded and /corrupt serves a body
// that cannot be inflated, so each test picks its case by path alone.
class ASIGzip : public asitest::ASITest {
protected:
    ASIGzip() : body(asitest::pattern(200000)) {
        server.route("/gz", HTTPServerResponse::gzipped(body));
        server.route("/corrupt", HTTPServerResponse::corruptGzip());
    }

    // Lists the sandbox's temporary directory so a test can check that a download left no partial
    // file behind; a directory that cannot be read counts as empty.
    std::vector<std::string> temporaryFiles() const {
        return platform::contentsOfDirectory(platform::Sandbox::temporaryDirectory()).value_or(std::vector<std::string>{});
    }

    std::string body;
    LoopbackHTTPServer server;
};

TEST_F(ASIGzip, ABodyInMemoryStaysCompressedUntilAskedFor) {
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/gz")));
    request->startSynchronous();
    ASSERT_FALSE(request->error().isSet());
    // The test never turns compression on, so this header comes from the request's default
    // setting.
    EXPECT_EQ(server.requests()[0].header("Accept-Encoding"), "gzip");
    EXPECT_TRUE(request->isResponseCompressed());
    // rawResponseData keeps the bytes exactly as sent, which is why it matches the server's own
    // gzip of the body, while responseData and responseString hand back the inflated text.
    EXPECT_EQ(asitest::text(request->rawResponseData()), LoopbackHTTPServer::gzip(body));
    EXPECT_EQ(asitest::text(request->responseData()), body);
    EXPECT_EQ(request->responseString(), body);
}

TEST_F(ASIGzip, ABodyIntoAFileIsInflatedIntoTheDestination) {
    std::string destination = platform::joinPath(home.home(), "Documents/page.html");
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/gz")));
    request->setDownloadDestinationPath(destination);
    request->startSynchronous();
    ASSERT_FALSE(request->error().isSet()) << request->error().description();
    EXPECT_EQ(platform::readFileString(destination), body);
    // Once the inflated file is in its destination, the request reports no temporary path, and the
    // temporary directory must also be empty.
    EXPECT_EQ(request->temporaryFileDownloadPath(), "");
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(ASIGzip, ACorruptBodyInMemoryGivesNoData) {
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/corrupt")));
    request->startSynchronous();
    // A corrupt body is not a transport error: the request reports no error and keeps the raw
    // bytes, and only the inflated views come back empty.
    EXPECT_FALSE(request->error().isSet());
    EXPECT_TRUE(request->rawResponseData().has_value());
    EXPECT_FALSE(request->responseData().has_value());
    EXPECT_FALSE(request->responseString().has_value());
}

TEST_F(ASIGzip, ACorruptBodyIntoAFileFailsAndLeavesNoFiles) {
    std::string destination = platform::joinPath(home.home(), "Documents/page.html");
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/corrupt")));
    request->setDelegate(delegate);
    request->setDownloadDestinationPath(destination);
    request->startSynchronous();
    // The headers arrive before the body is inflated, so the delegate sees them, then a failure
    // where a finish would be.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "headers", "failed"}));
    EXPECT_EQ(request->error().code, asi_error::kFileManagement);
    // rfind with a start position of 0 only matches at the front, so this checks that the
    // description begins with the prefix.
    EXPECT_EQ(request->error().localizedDescription().rfind("Decompression of ", 0), 0u);
    EXPECT_FALSE(platform::fileExists(destination));
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(ASIGzip, NotAskedForWhenTurnedOff) {
    // Only the outgoing header is checked, so it does not matter which route answers.
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/corrupt")));
    request->setAllowCompressedResponse(false);
    request->startSynchronous();
    EXPECT_FALSE(server.requests()[0].header("Accept-Encoding").has_value());
}

// --- the compression helpers ----------------------------------------------------------------

TEST(ASICompression, RoundTripsThroughGzipOfAnySize) {
    // The sizes run from empty and one byte up to several megabytes, so both helpers see empty
    // input and input far larger than the rest.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(20), std::size_t(70000), std::size_t(3000000)}) {
        platform::Data data = platform::dataFromString(asitest::pattern(n));
        auto compressed = ASIHTTPRequest::compressData(data);
        ASSERT_TRUE(compressed) << n;
        // Empty input skips the header check and only has to round-trip.
        if (n > 0) {
            EXPECT_EQ((*compressed)[0], 0x1f) << n;  // a gzip wrapper
            EXPECT_EQ((*compressed)[1], 0x8b) << n;
        }
        EXPECT_EQ(ASIHTTPRequest::uncompressZippedData(*compressed), data) << n;
    }
}

TEST(ASICompression, InflatesZlibToo) {
    std::string text = asitest::pattern(5000);
    // uncompressZippedData inflates a zlib stream as well as a gzip one, so one call covers both
    // wrappers.
    EXPECT_EQ(asitest::text(ASIHTTPRequest::uncompressZippedData(platform::dataFromString(LoopbackHTTPServer::zlibCompress(text)))),
              text);
}

TEST(ASICompression, CorruptOrCutShortDataGivesNothing) {
    std::string gz = LoopbackHTTPServer::gzip(asitest::pattern(5000));
    // Half of a valid stream must give no result at all, not a partial body.
    EXPECT_FALSE(ASIHTTPRequest::uncompressZippedData(platform::dataFromString(gz.substr(0, gz.size() / 2))));
    EXPECT_FALSE(ASIHTTPRequest::uncompressZippedData(platform::dataFromString("not gzip at all")));
    // One byte of input must still make room to inflate into.
    EXPECT_FALSE(ASIHTTPRequest::uncompressZippedData(platform::Data{0x1f}));
}

TEST_F(ASIGzip, FileHelpersRoundTripAndReportCorruption) {
    std::string dir = home.home();
    std::string plain = platform::joinPath(dir, "plain"), packed = platform::joinPath(dir, "packed"),
                back = platform::joinPath(dir, "back"), cut = platform::joinPath(dir, "cut");
    std::string text = asitest::pattern(100000);
    ASSERT_TRUE(platform::writeFileAtomically(plain, text));
    // Both file helpers return 0 on success; the packed file is then inflated to a third path and
    // compared with the original text.
    EXPECT_EQ(ASIHTTPRequest::compressDataFromFileToFile(plain, packed), 0);
    EXPECT_EQ(ASIHTTPRequest::uncompressZippedDataFromFileToFile(packed, back), 0);
    EXPECT_EQ(platform::readFileString(back), text);

    // The first 200 bytes of the packed file form a cut-short stream; it and plain text both give
    // -3, which differs from -1 for a source that does not exist and 1 for a destination in a
    // directory that does not exist.
    std::string half = platform::readFileString(packed)->substr(0, 200);
    ASSERT_TRUE(platform::writeFileAtomically(cut, half));
    EXPECT_EQ(ASIHTTPRequest::uncompressZippedDataFromFileToFile(cut, back), -3);
    ASSERT_TRUE(platform::writeFileAtomically(cut, std::string("garbage garbage garbage")));
    EXPECT_EQ(ASIHTTPRequest::uncompressZippedDataFromFileToFile(cut, back), -3);
    EXPECT_EQ(ASIHTTPRequest::uncompressZippedDataFromFileToFile(platform::joinPath(dir, "missing"), back), -1);
    EXPECT_EQ(ASIHTTPRequest::uncompressZippedDataFromFileToFile(packed, platform::joinPath(dir, "no/such/dir/x")), 1);
}

}  // namespace
