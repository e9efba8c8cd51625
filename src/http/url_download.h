// URLDownload: fetches one address in the background and hands the bytes to a target on
// the main thread, together with the downloader itself and a tag the caller chose.
// Thumbnails, photos, the install ping and the link shortener use it. Every download goes
// through one shared queue that runs them one at a time (downloadQueue); a screen that
// goes away cancels everything still queued there.
//
//   URLDownload::initWithURLSenderSelectorTag(thumbnailAddress, dataSource,
//                                             &FeedDataSource::updateItemWithImageDataUrldownloadTag,
//                                             std::any(request));
//   ...
//   void FeedDataSource::updateItemWithImageDataUrldownloadTag(const platform::Data& data,
//                                                             const std::shared_ptr<URLDownload>& download,
//                                                             const std::any& tag);
//
// A download runs until the server is done, however long that takes, and gives up after
// 10 seconds in which nothing arrives; its connection is closed either way. Only http and
// https addresses are fetched (addresses from feeds must not read local files). Blanks and
// other characters a URL cannot hold are percent-escaped (UTF-8); "%XX" escapes already in
// the address are kept as they are. The body is delivered whatever the HTTP status was; a
// failure (no connection, silence, a refused address) is logged and goes to the target's
// failure selector when the caller gave one (with the downloader and the tag, on the main
// thread), else the target hears nothing. A cancelled download reports nothing.
//
// Ownership: the queued operation keeps its downloader until the download ends, so a
// caller need not keep it; the downloader keeps its target only weakly (a target that is
// gone is simply not called). A failed downloader is released with its operation.
//
// Threads: create on any thread; the download runs on the queue's thread; the target is
// called on the main thread while the queue's thread waits for it, on the account
// (work_account.h) of the main-thread work that created the download (starters_account.h),
// or on none.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/operation_queue.h"
#include "platform/net/url_connection.h"
#include "src/http/starters_account.h"

class URLDownload;

// The queued operation that runs one download: it calls its downloader's startDownload
// with the address. Cancelling it cancels the download's connection first.
class URLDownloadOperation : public platform::Operation {
public:
    URLDownloadOperation(std::shared_ptr<URLDownload> target, std::string address);

    void main() override;
    void cancel() override;

    // The running connection (not retained), or null.
    std::shared_ptr<platform::URLConnection> urlConnection() const;
    // Records the connection about to start; false (the connection must not start) when
    // the operation was cancelled meanwhile.
    bool adoptConnection(const std::shared_ptr<platform::URLConnection>& connection);
    void forgetConnection();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<URLDownload> target_;  // held until the operation runs or is cancelled
    std::string address_;
    std::weak_ptr<platform::URLConnection> urlConnection_;
};

class URLDownload : public platform::URLConnectionDelegate, public std::enable_shared_from_this<URLDownload> {
public:
    using Selector = std::function<void(const platform::Data& data, const std::shared_ptr<URLDownload>& downloader,
                                        const std::any& tag)>;
    using FailureSelector = std::function<void(const std::shared_ptr<URLDownload>& downloader, const std::any& tag)>;

    static constexpr double kTimeoutInterval = 10;

    // initWithURL:sender:selector:tag: — queues the download at once. `selector` (and
    // `failure`, when given) run only while `sender` is alive.
    static std::shared_ptr<URLDownload> initWithURLSenderSelectorTag(std::string address, std::weak_ptr<void> sender,
                                                                     Selector selector, std::any tag,
                                                                     FailureSelector failure = {});
    template <class T>
    static std::shared_ptr<URLDownload> initWithURLSenderSelectorTag(
        std::string address, const std::shared_ptr<T>& sender,
        void (T::*selector)(const platform::Data&, const std::shared_ptr<URLDownload>&, const std::any&), std::any tag,
        void (T::*failure)(const std::shared_ptr<URLDownload>&, const std::any&) = nullptr) {
        std::weak_ptr<T> weak = sender;
        FailureSelector onFailure;
        if (failure)
            onFailure = [weak, failure](const std::shared_ptr<URLDownload>& d, const std::any& t) {
                if (auto target = weak.lock()) ((*target).*failure)(d, t);
            };
        return initWithURLSenderSelectorTag(
            std::move(address), std::weak_ptr<void>(sender),
            [weak, selector](const platform::Data& data, const std::shared_ptr<URLDownload>& d, const std::any& t) {
                if (auto target = weak.lock()) ((*target).*selector)(data, d, t);
            },
            std::move(tag), std::move(onFailure));
    }

    // The shared queue of width 1 that runs every download.
    static platform::OperationQueue& downloadQueue();

    // Whether an address would be fetched: an http or https URL once escaped.
    static bool canDownloadAddress(std::string_view address);
    // The address as requested: escaped for a URL, existing "%XX" escapes kept. Nothing
    // when it cannot be written in UTF-8.
    static std::optional<std::string> escapedAddress(std::string_view address);

    // Runs on the queue's thread (called by the operation): the whole download.
    void startDownload(const std::string& address);

    // The body received so far; read it in the target's callback (the queue's thread
    // writes it while the download runs).
    const platform::Data& urlData() const { return urlData_; }
    const std::any& objectIdentifier() const { return objectIdentifier_; }
    // Null once the download was delivered (or the operation is gone).
    std::shared_ptr<URLDownloadOperation> operation() const { return operation_.lock(); }

    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

    URLDownload(std::weak_ptr<void> sender, Selector selector, std::any tag, FailureSelector failure = {});

private:
    void deliver();
    void reportFailure();
    // Runs `task` on the main thread, on the starter's account, and waits for it.
    void callOnMainThread(std::function<void()> task);

    std::weak_ptr<void> requestedObject_;
    Selector notificationSelector_;
    FailureSelector failureSelector_;
    std::any objectIdentifier_;
    platform::Data urlData_;
    std::shared_ptr<platform::URLConnection> downloadConnection_;
    std::weak_ptr<URLDownloadOperation> operation_;
    std::string address_;
    std::atomic<bool> ended_{false};
    StartersAccount starter_;  // set before the download is queued
};
