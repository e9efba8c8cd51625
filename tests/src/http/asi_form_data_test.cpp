// Form posts as the loopback server receives them, byte for byte: URL-encoded fields,
// multipart fields and file parts (from memory and from disk), the temporary body file,
// a boundary that occurs in the data, names that try to break their header line, and a
// file part naming a missing file.
#include <sys/stat.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/pointer_cast.h"
#include "src/http/asi_form_data_request.h"
#include "src/http/asi_network_queue.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// The default multipart boundary. Expected bodies are spelled with it, and a later test checks
// that it is replaced when the data contains it.
const std::string B = kASIFormDataBoundary;

// Builds bytes from the view's full length, so embedded NULs are kept. The 10-byte jpeg text below
// depends on this.
platform::Data bytes(std::string_view s) { return platform::Data(s.begin(), s.end()); }

class ASIFormData : public asitest::ASITest {
protected:
    ASIFormData() { server.route("/form", HTTPServerResponse::text(200, "ok")); }

    std::shared_ptr<ASIFormDataRequest> makeRequest() {
        auto request = ASIFormDataRequest::requestWithURL(asitest::url(server.url("/form")));
        // Each form request opens its own connection to the loopback server.
        request->setShouldAttemptPersistentConnection(false);
        return request;
    }

    // Sends the request and answers what the server received.
    HTTPServerRequest send(const std::shared_ptr<ASIFormDataRequest>& request) {
        request->startSynchronous();
        EXPECT_FALSE(request->error().isSet()) << request->error().localizedDescription();
        // Gives the last request the server received. If nothing arrived, it gives an empty
        // request after the failed expectation, so the caller's checks fail instead of crashing.
        auto received = server.requests();
        EXPECT_FALSE(received.empty());
        return received.empty() ? HTTPServerRequest{} : received.back();
    }

    std::string writeDocument(const std::string& name, const std::string& contents) {
        std::string path = platform::joinPath(home.home(), "Documents/" + name);
        // The file is written under the test home's Documents folder. The write's result is not
        // checked here.
        platform::writeFileAtomically(path, contents);
        return path;
    }

    LoopbackHTTPServer server;
};

// Fields are listed as (value, key) to match addPostValue's argument order. A blank becomes %20,
// not '+'. Every reserved character is escaped, and UTF-8 is escaped byte by byte: é becomes
// %C3%A9. Numbers are written by their description, and an empty value gives "e=". Content-Length
// matches the body's byte count.
TEST_F(ASIFormData, URLEncodedFieldsAreEscapedAndJoined) {
    struct Case {
        std::string name;
        std::vector<std::pair<platform::Value, std::string>> fields;  // value, key
        std::string body;
    };
    const std::vector<Case> cases = {
        {"blank and ampersand", {{"1 2", "a"}, {"x&y", "b"}}, "a=1%202&b=x%26y"},
        {"every reserved character",
         {{":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`", "r"}},
         "r=%3A%2F%3F%23%5B%5D%40%21%24%20%26%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B%7D%7C%5C%5E%7E%60"},
        {"unreserved characters stay", {{"A-z_0.9", "k"}}, "k=A-z_0.9"},
        {"UTF-8", {{"caf\u00e9", "m\u00f8"}}, "m%C3%B8=caf%C3%A9"},
        {"numbers by their description", {{42, "n"}, {1.5, "x"}}, "n=42&x=1.5"},
        {"empty value", {{"", "e"}}, "e="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = makeRequest();
        for (const auto& [value, key] : c.fields) request->addPostValue(value, key);
        auto received = send(request);
        EXPECT_EQ(received.method, "POST");
        EXPECT_EQ(received.body, c.body);
        EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(received.header("Content-Length"), std::to_string(c.body.size()));
    }
}

TEST_F(ASIFormData, SettingAValueReplacesEveryFieldOfThatKeyAtTheEnd) {
    auto request = makeRequest();
    request->addPostValue("1", "a");
    request->addPostValue("2", "b");
    request->addPostValue("3", "a");
    // setPostValue drops both "a" fields and appends a single one at the end, giving "b=2&a=4"
    // rather than keeping the first position of "a".
    request->setPostValue("4", "a");
    EXPECT_EQ(send(request).body, "b=2&a=4");
}

TEST_F(ASIFormData, MultipartBodiesAreBuiltPartByPart) {
    // An explicit length keeps the NUL. The CRLF and "--x" inside it test that binary data is sent
    // unchanged within its part.
    const std::string jpeg("\xFF\xD8\x00\r\n--x\xFF\xD9", 10);
    struct Case {
        std::string name;
        std::function<void(ASIFormDataRequest&)> fill;
        std::string body;
    };
    // Each part is "--B", CRLF, its headers, a blank line, the data and CRLF. The body ends with
    // "--B--" and CRLF. A part with data but no file name gets filename "file", and an empty
    // content type falls back to application/octet-stream.
    const std::vector<Case> cases = {
        {"one field",
         [](ASIFormDataRequest& r) { r.addPostValue("value", "f"); },
         "--" + B + "\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nvalue\r\n--" + B + "--\r\n"},
        {"two fields",
         [](ASIFormDataRequest& r) {
             r.addPostValue("1", "a");
             r.addPostValue("two words", "b");
         },
         "--" + B + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + B +
             "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\ntwo words\r\n--" + B + "--\r\n"},
        {"a field and a photo",
         [&](ASIFormDataRequest& r) {
             r.addPostValue("Hello", "subject");
             r.setDataWithFileNameAndContentTypeForKey(bytes(jpeg), "photo.jpg", "image/jpeg", "photo");
         },
         "--" + B + "\r\nContent-Disposition: form-data; name=\"subject\"\r\n\r\nHello\r\n--" + B +
             "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"photo.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
             jpeg + "\r\n--" + B + "--\r\n"},
        {"two data parts with the defaults",
         [](ASIFormDataRequest& r) {
             r.addDataForKey(bytes("one"), "p");
             r.addDataWithFileNameAndContentTypeForKey(bytes("two"), "t.bin", "", "q");
         },
         "--" + B +
             "\r\nContent-Disposition: form-data; name=\"p\"; filename=\"file\"\r\nContent-Type: application/octet-stream\r\n\r\none\r\n--" +
             B + "\r\nContent-Disposition: form-data; name=\"q\"; filename=\"t.bin\"\r\nContent-Type: application/octet-stream\r\n\r\ntwo\r\n--" +
             B + "--\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = makeRequest();
        request->setPostFormat(ASIFormDataRequest::kMultipartFormDataPostFormat);
        c.fill(*request);
        auto received = send(request);
        EXPECT_EQ(received.body, c.body);
        EXPECT_EQ(received.header("Content-Type"), "multipart/form-data; charset=utf-8; boundary=" + B);
    }
}

TEST_F(ASIFormData, AFilePartTurnsAURLEncodedPostIntoMultipartSentFromATemporaryFile) {
    std::string path = writeDocument("notes.txt", "line one\nline two\n");
    auto request = makeRequest();
    request->addPostValue("v", "k");
    request->addFileForKey(path, "upload");
    // Adding a file switches the post to multipart, and building the body writes it to a temporary
    // file that is streamed from disk.
    request->buildPostBody();

    EXPECT_EQ(request->postFormat(), ASIFormDataRequest::kMultipartFormDataPostFormat);
    ASSERT_TRUE(request->shouldStreamPostDataFromDisk());
    std::string bodyFile = request->postBodyFilePath();
    ASSERT_TRUE(platform::fileExists(bodyFile));
    struct stat st {};
    ::stat(bodyFile.c_str(), &st);
    // The temporary body file can be read and written only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto received = send(request);
    // The file part's Content-Type is the type the request derives from the file's path.
    std::string type = *ASIHTTPRequest::mimeTypeForFileAtPath(path);
    EXPECT_EQ(received.body, "--" + B + "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--" + B +
                                 "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"notes.txt\"\r\nContent-Type: " +
                                 type + "\r\n\r\nline one\nline two\n\r\n--" + B + "--\r\n");
    EXPECT_FALSE(platform::fileExists(bodyFile));  // the request removes the file it made
}

TEST_F(ASIFormData, ABoundaryThatOccursInTheDataIsReplaced) {
    // In a field, in memory, and in a large file across the edge of a read chunk.
    std::string big(300000, 'z');
    // The default boundary is written to start 5 bytes before offset 262144, so it straddles that
    // offset inside the file.
    big.replace(262144 - 5, B.size(), B);
    std::string path = writeDocument("big.bin", big);
    struct Case {
        std::string name;
        std::function<void(ASIFormDataRequest&)> fill;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"field", [&](ASIFormDataRequest& r) { r.addPostValue("before--" + B + "--after", "f"); }, "before--" + B + "--after"},
        {"data", [&](ASIFormDataRequest& r) { r.addDataForKey(bytes("\r\n--" + B + "--\r\n"), "d"); }, "\r\n--" + B + "--\r\n"},
        {"file", [&](ASIFormDataRequest& r) { r.addFileWithFileNameAndContentTypeForKey(path, "big.bin", "application/x-test", "f"); }, big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = makeRequest();
        request->setPostFormat(ASIFormDataRequest::kMultipartFormDataPostFormat);
        c.fill(*request);
        auto received = send(request);
        std::string type = received.header("Content-Type").value_or("");
        std::string prefix = "multipart/form-data; charset=utf-8; boundary=";
        ASSERT_EQ(type.substr(0, prefix.size()), prefix);
        std::string boundary = type.substr(prefix.size());
        // Finding the boundary in the data makes the request choose another one, announced in the
        // Content-Type.
        EXPECT_NE(boundary, B);
        // The data is whole between the only delimiters there are.
        std::string delimiter = "--" + boundary;
        EXPECT_EQ(received.body.substr(0, delimiter.size() + 2), delimiter + "\r\n");
        // The body must end with CRLF, the delimiter, "--" and a final CRLF, which is 6 bytes
        // beyond the delimiter itself.
        EXPECT_EQ(received.body.substr(received.body.size() - delimiter.size() - 6), "\r\n" + delimiter + "--\r\n");
        // Each case has a single part, so its data starts right after the first blank line, which
        // ends that part's headers.
        auto first = received.body.find("\r\n\r\n") + 4;
        EXPECT_EQ(received.body.substr(first, c.data.size()), c.data);
        // Searching from just past the opening delimiter has to land on the closing one, 4 bytes
        // ("--" and CRLF) before the end. Any other match would mean the delimiter also occurs in
        // the data.
        EXPECT_EQ(received.body.find(delimiter, delimiter.size()), received.body.size() - delimiter.size() - 4);
    }
}

// Quotes, CR and LF in a field name, a file name or a content type are escaped as %22, %0D and
// %0A. No injected text can begin a header line of its own.
TEST_F(ASIFormData, NamesCannotBreakOutOfTheirHeaderLine) {
    auto request = makeRequest();
    request->setPostFormat(ASIFormDataRequest::kMultipartFormDataPostFormat);
    request->addPostValue("v", "a\"b\r\nX-Injected: 1");
    request->addDataWithFileNameAndContentTypeForKey(bytes("d"), "evil\".txt\r\n", "text/plain", "f");
    request->addDataWithFileNameAndContentTypeForKey(bytes("e"), "e.txt", "text/plain; charset=\"a\"\r\nX-Injected: 2", "g");
    auto body = send(request).body;
    EXPECT_NE(body.find("name=\"a%22b%0D%0AX-Injected: 1\"\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("filename=\"evil%22.txt%0D%0A\"\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("Content-Type: text/plain; charset=\"a\"%0D%0AX-Injected: 2\r\n\r\ne"), std::string::npos) << body;
    EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos);
}

TEST_F(ASIFormData, AFilePartNamingNoFileFailsTheRequestWithoutSendingIt) {
    std::string folder = platform::joinPath(home.home(), "Documents");
    // Both a missing file and a folder count as "no file".
    for (const std::string& path : {platform::joinPath(folder, "missing.jpg"), folder}) {
        SCOPED_TRACE(path);
        auto request = makeRequest();
        request->addFileForKey(path, "photo");
        // The error is set as soon as the file part is added, before the request starts.
        EXPECT_EQ(request->error().code, asi_error::kInternalErrorWhileBuildingRequest);
        EXPECT_EQ(request->error().localizedDescription(), "No file exists at " + path);
        // Starting the request then only completes it with that error. The server count below
        // stays at 0.
        request->startSynchronous();
        EXPECT_TRUE(request->complete());
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ASIFormData, AMissingFileIsReportedToTheDelegateAndQueueSetAfterIt) {
    auto delegate = std::make_shared<asitest::RecordingDelegate>();
    bool queueFinished = false;
    struct QueueEnd : asitest::RecordingDelegate {
        bool* flag;
        // Sets the test's local flag through the pointer. The test waits for the flag before it
        // returns.
        void queueDone(const std::shared_ptr<ASINetworkQueue>&) { *flag = true; }
    };
    auto queueDelegate = std::make_shared<QueueEnd>();
    queueDelegate->flag = &queueFinished;
    auto queue = ASINetworkQueue::queue();
    queue->setDelegate(queueDelegate);
    queue->setQueueDidFinishSelector(ASINetworkQueue::QueueSelector::method(&QueueEnd::queueDone));

    auto request = makeRequest();
    std::string path = platform::joinPath(home.home(), "Documents/missing.jpg");
    // The failure is recorded before any delegate or queue is attached. It must still reach the
    // delegate, once, as "failed" when the queue runs the request.
    request->addFileForKey(path, "photo");  // fails here, before anyone listens
    request->setDelegate(delegate);
    queue->addOperation(request);
    queue->go();
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return queueFinished; }, 30));
    asitest::settle();
    EXPECT_EQ(delegate->sequence(), (std::vector<std::string>{"failed"}));
    EXPECT_EQ(delegate->error.localizedDescription(), "No file exists at " + path);
    // The failed request leaves the queue, and the queue still reports that it finished.
    EXPECT_EQ(queue->requestsCount(), 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ASIFormData, ACopySendsTheSameForm) {
    auto request = makeRequest();
    request->setPostFormat(ASIFormDataRequest::kMultipartFormDataPostFormat);
    request->addPostValue("1", "a");
    request->addDataForKey(bytes("zz"), "d");
    request->setRequestMethod("PUT");
    // The copy carries the method, the fields, the data parts and the post format. Both bodies and
    // Content-Types, boundary included, come out identical.
    auto copy = platform::pointerCast<ASIFormDataRequest>(request->copyWithZone());
    auto original = send(request);
    auto copied = send(copy);
    EXPECT_EQ(copied.method, "PUT");
    EXPECT_EQ(copied.body, original.body);
    EXPECT_EQ(copied.header("Content-Type"), original.header("Content-Type"));
}

}  // namespace
