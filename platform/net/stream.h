// Streams: the platform's byte streams. An InputStream is read in pieces (a read may
// return fewer bytes than asked, 0 at the end, -1 on error); an OutputStream is written
// in pieces (a write may take fewer bytes than offered). Memory and file streams here
// never block for long and need no run loop; socket streams (socket_stream.h) report
// events to their delegate on the run loop they are scheduled on.
//
//   auto body = platform::InputStream::inputStreamWithFileAtPath(path);
//   body->open();
//   std::uint8_t buf[16384];
//   for (long n; (n = body->read(buf, sizeof buf)) > 0;) send(buf, n);
//
// A stream is used by one thread at a time; close() of a socket stream may come from any.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/run_loop.h"

namespace platform {

enum class StreamEvent : unsigned {
    None = 0,
    OpenCompleted = 1,
    HasBytesAvailable = 2,
    HasSpaceAvailable = 4,
    ErrorOccurred = 8,
    EndEncountered = 16,
};

enum class StreamStatus { NotOpen = 0, Opening, Open, Reading, Writing, AtEnd, Closed, Error };

class Stream;

// Receives the events of streams scheduled on a run loop. Held weakly by the stream.
class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    virtual void streamHandleEvent(Stream& stream, StreamEvent event) {}
};

class Stream {
public:
    virtual ~Stream() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual StreamStatus streamStatus() const = 0;
    // Set once the status is Error.
    virtual Error streamError() const = 0;

    // Event delivery, for streams that produce events (socket streams). The delegate is
    // held weakly; the handler, when set, is called instead of it.
    void setDelegate(std::weak_ptr<StreamDelegate> delegate) { delegate_ = std::move(delegate); }
    void setEventHandler(std::function<void(Stream&, StreamEvent)> handler) { handler_ = std::move(handler); }
    virtual void scheduleInRunLoop(RunLoop& loop, const std::string& mode) {}
    virtual void removeFromRunLoop(RunLoop& loop, const std::string& mode) {}

protected:
    void sendEvent(StreamEvent event);

private:
    std::weak_ptr<StreamDelegate> delegate_;
    std::function<void(Stream&, StreamEvent)> handler_;
};

class InputStream : public Stream {
public:
    // More than 0: bytes read; -1: an error (streamError() says which); 0: the end, once
    // the status is AtEnd. A 0 while the stream is still open means "no bytes yet": the
    // stream sends HasBytesAvailable (to its handler or delegate) when there are some
    // again (a throttled body does that at the throttle's wake-up).
    virtual long read(std::uint8_t* buffer, std::size_t length) = 0;
    virtual bool hasBytesAvailable() const = 0;

    static std::shared_ptr<InputStream> inputStreamWithData(Data data);
    // Fails at open() (status Error) when the file cannot be read.
    static std::shared_ptr<InputStream> inputStreamWithFileAtPath(const std::string& path);
};

class OutputStream : public Stream {
public:
    // Bytes taken (may be fewer than offered), or -1 on an error.
    virtual long write(const std::uint8_t* buffer, std::size_t length) = 0;
    virtual bool hasSpaceAvailable() const = 0;

    // Creates or truncates the file at open(), or appends to it.
    static std::shared_ptr<OutputStream> outputStreamToFileAtPath(const std::string& path, bool append);
    static std::shared_ptr<OutputStream> outputStreamToMemory();
    // The bytes a memory stream holds (empty for other streams).
    virtual Data dataWrittenToMemory() const { return {}; }
};

}  // namespace platform
