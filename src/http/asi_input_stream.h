// ASIInputStream: the stream a request's body is sent from. It wraps the platform's input
// stream on the body's data or file and stands wherever an input stream is expected (the
// read stream pulls the body from it); every read goes through the bandwidth account:
// while throttling is in force a read is cut to what the current window still allows,
// the owning request gets to take its stream out of the run loop, and the bytes read are
// counted. When the window allows nothing more the read answers "no bytes yet" (0 while
// open), so the upload stops at the limit; the request's throttle wake-up calls
// resumeAfterThrottling(), which tells the read stream to go on.
//
//   auto body = ASIInputStream::inputStreamWithFileAtPathRequest(path, request);
//   auto stream = platform::HTTPReadStream::createForStreamedHTTPRequest(message, body);
//
// Reads of all such streams are serialised by the class-wide `readLock` (taken before
// `bandwidthThrottlingLock`). The request is held weakly. Used on the request's thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/data.h"
#include "platform/net/stream.h"

class ASIHTTPRequest;

class ASIInputStream : public platform::InputStream {
public:
    static std::shared_ptr<ASIInputStream> inputStreamWithDataRequest(platform::Data data,
                                                                     std::weak_ptr<ASIHTTPRequest> request);
    static std::shared_ptr<ASIInputStream> inputStreamWithFileAtPathRequest(const std::string& path,
                                                                           std::weak_ptr<ASIHTTPRequest> request);

    ASIInputStream(std::shared_ptr<platform::InputStream> stream, std::weak_ptr<ASIHTTPRequest> request);

    long read(std::uint8_t* buffer, std::size_t length) override;

    // Passed straight to the wrapped stream.
    bool hasBytesAvailable() const override { return stream_->hasBytesAvailable(); }
    void open() override { stream_->open(); }
    void close() override { stream_->close(); }
    platform::StreamStatus streamStatus() const override { return stream_->streamStatus(); }
    platform::Error streamError() const override { return stream_->streamError(); }
    void scheduleInRunLoop(platform::RunLoop& loop, const std::string& mode) override {
        stream_->scheduleInRunLoop(loop, mode);
    }
    void removeFromRunLoop(platform::RunLoop& loop, const std::string& mode) override {
        stream_->removeFromRunLoop(loop, mode);
    }

    // Sends HasBytesAvailable when a read answered "no bytes yet".
    void resumeAfterThrottling();

    const std::shared_ptr<platform::InputStream>& stream() const { return stream_; }
    std::shared_ptr<ASIHTTPRequest> request() const { return request_.lock(); }

    static std::mutex& readLock();

private:
    std::shared_ptr<platform::InputStream> stream_;
    std::weak_ptr<ASIHTTPRequest> request_;
    bool waitingForThrottle_ = false;
};
