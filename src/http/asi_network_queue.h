// ASINetworkQueue: an operation queue for a batch of ASIHTTPRequests. It starts suspended
// (nothing runs until go()), runs at most 4 requests at a time, tells its delegate when
// each request starts, receives its headers, finishes or fails (through selectors the
// caller chooses) and when the last one is done, can cancel the rest on the first failure,
// and adds up the upload and download progress of all its requests for two progress
// delegates. With showAccurateProgress it asks for each GET's size first with a HEAD
// request, so the download total is known before the bodies arrive.
//
//   auto queue = ASINetworkQueue::queue();
//   queue->setDelegate(downloader);                       // held weakly
//   queue->setQueueDidFinishSelector(ASINetworkQueue::QueueSelector::method(&Downloader::allDone));
//   queue->setDownloadProgressDelegate(progressBar);
//   for (auto& url : urls) queue->addOperation(ASIHTTPRequest::requestWithURL(url));
//   queue->go();
//
// Each request added gets the queue as its `queue` and reports to it on the main thread,
// where the queue's callbacks run. Requests may be added from any thread: the counters
// are atomic, and resetting a request's progress delegate is posted to the main thread,
// never waited for (done at once on the main thread). A queue destroyed while still suspended cancels the requests it never ran
// rather than starting them; one destroyed while running waits for its requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/foundation/operation_queue.h"
#include "platform/foundation/value.h"
#include "src/http/asi_http_request.h"
#include "src/http/asi_http_request_delegate.h"

class ASINetworkQueue : public platform::OperationQueue,
                        public ASIHTTPRequestDelegate,
                        public ASIProgressDelegate,
                        public std::enable_shared_from_this<ASINetworkQueue> {
public:
    // A delegate method taking the queue (the "queue finished" selector).
    using QueueSelector = ASISelector<const std::shared_ptr<ASINetworkQueue>&>;

    static constexpr int kMaxConcurrentRequests = 4;

    ASINetworkQueue();  // init: 4 at a time, cancel-on-failure, suspended
    ~ASINetworkQueue() override;
    static std::shared_ptr<ASINetworkQueue> queue();

    // Resumes the queue.
    void go();
    // Only ASIHTTPRequests: anything else raises "AttemptToAddInvalidRequest" and is not added.
    void addOperation(std::shared_ptr<platform::Operation> operation);
    // A HEAD request run first (priority 10) to learn a request's size; not counted.
    void addHEADOperation(std::shared_ptr<platform::Operation> operation);
    // Zeroes the byte counters, then cancels every request (each reports its cancellation).
    void cancelAllOperations();
    // Cancels everything, forgets the delegates and selectors, and suspends the queue.
    void reset();
    // A new suspended queue with this one's delegates, selectors (but the header one),
    // flags and a copy of userInfo.
    std::shared_ptr<ASINetworkQueue> copyWithZone() const;

    // --- what the requests report (main thread) ------------------------------------------

    void requestStarted(const std::shared_ptr<ASIHTTPRequest>& request) override;
    void requestReceivedResponseHeaders(const std::shared_ptr<ASIHTTPRequest>& request) override;
    void requestFinished(const std::shared_ptr<ASIHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<ASIHTTPRequest>& request) override;
    void authenticationNeededForRequest(const std::shared_ptr<ASIHTTPRequest>& request) override;
    void proxyAuthenticationNeededForRequest(const std::shared_ptr<ASIHTTPRequest>& request) override;
    // A request asks its queue for credentials only when the queue's delegate can answer.
    bool implementsAuthenticationNeededForRequest() const override;
    bool implementsProxyAuthenticationNeededForRequest() const override;

    void requestDidSendBytes(const std::shared_ptr<ASIHTTPRequest>& request, std::int64_t bytes) override;
    void requestDidReceiveBytes(const std::shared_ptr<ASIHTTPRequest>& request, std::int64_t bytes) override;
    void requestIncrementUploadSizeBy(const std::shared_ptr<ASIHTTPRequest>& request, std::int64_t bytes) override;
    void requestIncrementDownloadSizeBy(const std::shared_ptr<ASIHTTPRequest>& request, std::int64_t bytes) override;

    // --- properties ----------------------------------------------------------------------

    std::shared_ptr<ASIHTTPRequestDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ASIHTTPRequestDelegate> delegate) { delegate_ = std::move(delegate); }
    const ASIRequestSelector& requestDidStartSelector() const { return requestDidStartSelector_; }
    void setRequestDidStartSelector(ASIRequestSelector s) { requestDidStartSelector_ = std::move(s); }
    const ASIRequestSelector& requestDidReceiveResponseHeadersSelector() const {
        return requestDidReceiveResponseHeadersSelector_;
    }
    void setRequestDidReceiveResponseHeadersSelector(ASIRequestSelector s) {
        requestDidReceiveResponseHeadersSelector_ = std::move(s);
    }
    const ASIRequestSelector& requestDidFinishSelector() const { return requestDidFinishSelector_; }
    void setRequestDidFinishSelector(ASIRequestSelector s) { requestDidFinishSelector_ = std::move(s); }
    const ASIRequestSelector& requestDidFailSelector() const { return requestDidFailSelector_; }
    void setRequestDidFailSelector(ASIRequestSelector s) { requestDidFailSelector_ = std::move(s); }
    const QueueSelector& queueDidFinishSelector() const { return queueDidFinishSelector_; }
    void setQueueDidFinishSelector(QueueSelector s) { queueDidFinishSelector_ = std::move(s); }

    std::shared_ptr<ASIProgressDelegate> uploadProgressDelegate() const { return uploadProgressDelegate_.lock(); }
    // Stores the delegate and sets its progress to 0.
    void setUploadProgressDelegate(std::weak_ptr<ASIProgressDelegate> delegate);
    std::shared_ptr<ASIProgressDelegate> downloadProgressDelegate() const { return downloadProgressDelegate_.lock(); }
    void setDownloadProgressDelegate(std::weak_ptr<ASIProgressDelegate> delegate);

    bool shouldCancelAllRequestsOnFailure() const { return shouldCancelAllRequestsOnFailure_; }
    void setShouldCancelAllRequestsOnFailure(bool on) { shouldCancelAllRequestsOnFailure_ = on; }
    bool showAccurateProgress() const { return showAccurateProgress_; }
    void setShowAccurateProgress(bool on) { showAccurateProgress_ = on; }
    int requestsCount() const { return requestsCount_; }
    std::uint64_t bytesUploadedSoFar() const { return bytesUploadedSoFar_; }
    std::uint64_t totalBytesToUpload() const { return totalBytesToUpload_; }
    std::uint64_t bytesDownloadedSoFar() const { return bytesDownloadedSoFar_; }
    std::uint64_t totalBytesToDownload() const { return totalBytesToDownload_; }
    const platform::Value& userInfo() const { return userInfo_; }
    void setUserInfo(platform::Value info) { userInfo_ = std::move(info); }

private:
    static void resetProgressDelegate(const std::weak_ptr<ASIProgressDelegate>& delegate);
    static std::shared_ptr<ASIHTTPRequest> asRequest(const std::shared_ptr<platform::Operation>& operation);
    void performOnDelegate(const ASIRequestSelector& selector, const std::shared_ptr<ASIHTTPRequest>& request);
    void requestEnded(int requestsLeft);

    std::weak_ptr<ASIHTTPRequestDelegate> delegate_;
    ASIRequestSelector requestDidStartSelector_;
    ASIRequestSelector requestDidReceiveResponseHeadersSelector_;
    ASIRequestSelector requestDidFinishSelector_;
    ASIRequestSelector requestDidFailSelector_;
    QueueSelector queueDidFinishSelector_;
    std::weak_ptr<ASIProgressDelegate> uploadProgressDelegate_;
    std::weak_ptr<ASIProgressDelegate> downloadProgressDelegate_;
    bool shouldCancelAllRequestsOnFailure_ = true;
    bool showAccurateProgress_ = false;
    std::atomic<int> requestsCount_{0};
    std::atomic<std::uint64_t> bytesUploadedSoFar_{0};
    std::atomic<std::uint64_t> totalBytesToUpload_{0};
    std::atomic<std::uint64_t> bytesDownloadedSoFar_{0};
    std::atomic<std::uint64_t> totalBytesToDownload_{0};
    platform::Value userInfo_;
};
