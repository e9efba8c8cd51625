// Upload and download progress of single requests against the loopback server: byte-
// accurate sequences, the one-step sequence of a request whose size is unknown, and a
// restarted upload taking back what it had reported.
#include <algorithm>

#include "platform/foundation/format.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using asitest::RecordingDelegate;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Every progress message, in order, as "<message> <amount>" (setProgress as "progress <f>").
class ProgressRecorder : public ASIProgressDelegate {
public:
    void setProgress(float progress) override {
        note("progress", progress);
        values.push_back(progress);
    }
    void requestDidSendBytes(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t bytes) override { note("sent", bytes); }
    void requestDidReceiveBytes(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t bytes) override { note("received", bytes); }
    void requestIncrementUploadSizeBy(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t bytes) override {
        note("upload size", bytes);
    }
    void requestIncrementDownloadSizeBy(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t bytes) override {
        note("download size", bytes);
    }

    // The sum of the amounts of one message.
    double total(const std::string& message) const {
        double sum = 0;
        for (const auto& [m, amount] : messages)
            if (m == message) sum += amount;
        return sum;
    }
    std::vector<std::string> sequence() const {
        std::vector<std::string> out;
        for (const auto& [m, amount] : messages) out.push_back(m + " " + platform::format("%g", amount));
        return out;
    }

    std::vector<std::pair<std::string, double>> messages;
    std::vector<float> values;
    bool allOnMainThread = true;

private:
    void note(const std::string& message, double amount) {
        if (!platform::RunLoop::isMainThread()) allOnMainThread = false;
        messages.emplace_back(message, amount);
    }
};

class ASIProgress : public asitest::ASITest {
protected:
    std::shared_ptr<ASIHTTPRequest> makeRequest(const std::string& path) {
        auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url(path)));
        request->setUploadProgressDelegate(upload);
        request->setDownloadProgressDelegate(download);
        request->setDelegate(delegate);
        return request;
    }

    void run(const std::shared_ptr<ASIHTTPRequest>& request) {
        request->startAsynchronous();
        ASSERT_TRUE(asitest::waitUntilDone(*delegate));
        asitest::settle();
        ASSERT_TRUE(delegate->finished()) << delegate->error.localizedDescription();
    }

    static bool nonDecreasing(const std::vector<float>& values) {
        return std::is_sorted(values.begin(), values.end());
    }

    LoopbackHTTPServer server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<ProgressRecorder> upload = std::make_shared<ProgressRecorder>();
    std::shared_ptr<ProgressRecorder> download = std::make_shared<ProgressRecorder>();
};

TEST_F(ASIProgress, AccurateDownloadProgressCountsEveryByteOnce) {
    server.route("/body", HTTPServerResponse::text(200, asitest::pattern(300000)));
    run(makeRequest("/body"));
    EXPECT_EQ(download->messages.front(), (std::pair<std::string, double>{"progress", 0}));
    EXPECT_EQ(download->total("download size"), 300000);
    EXPECT_EQ(download->total("received"), 300000);
    EXPECT_TRUE(nonDecreasing(download->values));
    EXPECT_FLOAT_EQ(download->values.back(), 1.0f);
    EXPECT_TRUE(download->allOnMainThread);
}

TEST_F(ASIProgress, ADownloadOfUnknownLengthAdvancesOneStepWhenItCompletes) {
    auto chunked = HTTPServerResponse::text(200, asitest::pattern(5000));
    chunked.framing = HTTPServerResponse::Framing::Chunked;
    server.route("/chunked", chunked);
    auto request = makeRequest("/chunked");
    run(request);
    EXPECT_FALSE(request->showAccurateProgress());
    // The total of one step, the step, and a whole bar (a total of 0 is complete, not NaN).
    EXPECT_EQ(download->sequence(),
              (std::vector<std::string>{"progress 0", "download size 1", "received 1", "progress 1"}));
}

TEST_F(ASIProgress, AccurateUploadProgressCountsTheBody) {
    server.route("/post", HTTPServerResponse::text(200, "ok"));
    auto request = makeRequest("/post");
    request->appendPostData(platform::Data(200000, 'u'));
    run(request);
    // (Bytes the connection took in one gulp while the body was still going out are left
    // out of both the total and the count.)
    EXPECT_GT(upload->total("sent"), 0);
    EXPECT_EQ(upload->total("sent"), upload->total("upload size"));
    EXPECT_TRUE(nonDecreasing(upload->values));
    EXPECT_FLOAT_EQ(upload->values.back(), 1.0f);
}

TEST_F(ASIProgress, SimpleUploadProgressIsOneStep) {
    server.route("/post", HTTPServerResponse::text(200, "ok"));
    auto request = makeRequest("/post");
    request->setShowAccurateProgress(false);
    request->appendPostData(platform::Data(5000, 'u'));
    run(request);
    EXPECT_EQ(upload->sequence(), (std::vector<std::string>{"upload size 1", "progress 0", "sent 1", "progress 1"}));
    EXPECT_EQ(download->total("received"), 1);
}

TEST_F(ASIProgress, ARestartedUploadFirstTakesBackWhatItReported) {
    // A 307 sends the same body again to the new address.
    server.route("/old", HTTPServerResponse::redirect(307, "/new"));
    server.route("/new", HTTPServerResponse::text(200, "ok"));
    auto request = makeRequest("/old");
    request->appendPostData(platform::Data(3000, 'u'));
    run(request);
    ASSERT_EQ(server.requestCount(), 2u);
    // Byte counts as they went out, a run of reports of the same kind taken together.
    std::vector<std::pair<std::string, double>> runs;
    for (const auto& [message, amount] : upload->messages) {
        if (message == "progress") continue;
        if (!runs.empty() && runs.back().first == message && (runs.back().second < 0) == (amount < 0))
            runs.back().second += amount;
        else
            runs.emplace_back(message, amount);
    }
    std::vector<std::string> amounts;
    for (const auto& [message, amount] : runs) amounts.push_back(message + " " + platform::format("%g", amount));
    EXPECT_EQ(amounts, (std::vector<std::string>{"upload size 3000", "sent 3000", "sent -3000", "upload size 3000",
                                                 "sent 3000"}));
}

}  // namespace
