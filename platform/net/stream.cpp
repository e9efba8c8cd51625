/*
 * Implements the stream kinds the factories at the end return: an input stream over a byte buffer,
 * input and output streams over a file descriptor, and an output stream that collects into memory.
 * Each one keeps its own status, which moves from NotOpen to Open at open(), then to AtEnd, Closed
 * or Error. The file streams keep the errno-based error that put them into Error, and close() does
 * not overwrite that status. None of these classes calls sendEvent, so a delegate or handler set
 * on them gets no events. The factories return unopened streams, so the caller must call open()
 * before reading or writing.
 */
#include "platform/net/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/stream_errors.h"

namespace platform {

// The handler takes precedence over the delegate. When a handler is set the delegate is never
// called, even if the handler clears itself during the call.
void Stream::sendEvent(StreamEvent event) {
    if (handler_) {
        // The call runs on a local copy, so if the handler replaces or clears handler_ during the
        // call, the function object that is still running is not destroyed.
        auto handler = handler_;  // the handler may replace itself
        handler(*this, event);
        return;
    }
    // The delegate is held weakly. If it has already been destroyed, the event is dropped.
    if (auto d = delegate_.lock()) d->streamHandleEvent(*this, event);
}

namespace {

// Reads from a buffer it owns, tracking a read offset. It never fails, so streamError() is always
// empty.
class DataInputStream : public InputStream {
public:
    explicit DataInputStream(Data data) : data_(std::move(data)) {}
    void open() override {
        if (status_ == StreamStatus::NotOpen) status_ = StreamStatus::Open;
    }
    void close() override { status_ = StreamStatus::Closed; }
    StreamStatus streamStatus() const override { return status_; }
    Error streamError() const override { return {}; }
    // Reading is allowed only while Open or AtEnd. For example, with 10 bytes and offset_ 8, a
    // read of 4 copies 2 bytes, sets AtEnd and returns 2, and every later read returns 0. An empty
    // buffer reaches AtEnd on its first read.
    long read(std::uint8_t* buffer, std::size_t length) override {
        if (status_ != StreamStatus::Open && status_ != StreamStatus::AtEnd) return -1;
        std::size_t n = std::min(length, data_.size() - offset_);
        std::copy_n(data_.begin() + long(offset_), n, buffer);
        offset_ += n;
        if (offset_ == data_.size()) status_ = StreamStatus::AtEnd;
        return long(n);
    }
    bool hasBytesAvailable() const override { return offset_ < data_.size(); }

private:
    Data data_;
    std::size_t offset_ = 0;
    StreamStatus status_ = StreamStatus::NotOpen;
};

// Reads a file by path. The file is opened only in open(), and the destructor closes it.
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(std::string path) : path_(std::move(path)) {}
    ~FileInputStream() override { FileInputStream::close(); }
    // A second open(), or an open() after close or failure, does nothing. If the open fails, errno
    // is translated into the status Error.
    void open() override {
        if (status_ != StreamStatus::NotOpen) return;
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = posixError(errno);
            status_ = StreamStatus::Error;
            return;
        }
        status_ = StreamStatus::Open;
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        // A stream that failed keeps Error after close, so streamError() still explains the
        // failure.
        if (status_ != StreamStatus::Error) status_ = StreamStatus::Closed;
    }
    StreamStatus streamStatus() const override { return status_; }
    Error streamError() const override { return error_; }
    long read(std::uint8_t* buffer, std::size_t length) override {
        // Checking AtEnd before the descriptor means a stream that hit the end keeps returning 0,
        // and does not return -1 while its status is still AtEnd.
        if (status_ == StreamStatus::AtEnd) return 0;
        if (fd_ < 0) return -1;
        for (;;) {
            ssize_t n = ::read(fd_, buffer, length);
            if (n > 0) return long(n);
            if (n == 0) {
                status_ = StreamStatus::AtEnd;
                return 0;
            }
            // A read interrupted by a signal is retried. Any other failure puts the stream into
            // Error for good.
            if (errno == EINTR) continue;
            error_ = posixError(errno);
            status_ = StreamStatus::Error;
            return -1;
        }
    }
    // This only reports that the stream is Open; it does not say whether the file has bytes left.
    bool hasBytesAvailable() const override { return status_ == StreamStatus::Open; }

private:
    std::string path_;
    int fd_ = -1;
    StreamStatus status_ = StreamStatus::NotOpen;
    Error error_;
};

class FileOutputStream : public OutputStream {
public:
    FileOutputStream(std::string path, bool append) : path_(std::move(path)), append_(append) {}
    ~FileOutputStream() override { FileOutputStream::close(); }
    // append_ chooses between appending to the existing file and truncating it. A missing file is
    // created with mode 0644, which the process umask then reduces.
    void open() override {
        if (status_ != StreamStatus::NotOpen) return;
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC);
        fd_ = ::open(path_.c_str(), flags, 0644);
        if (fd_ < 0) {
            error_ = posixError(errno);
            status_ = StreamStatus::Error;
            return;
        }
        status_ = StreamStatus::Open;
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (status_ != StreamStatus::Error) status_ = StreamStatus::Closed;
    }
    StreamStatus streamStatus() const override { return status_; }
    Error streamError() const override { return error_; }
    // The result is the byte count ::write took, which may be fewer than offered. Interrupted
    // writes are retried and any other error latches Error.
    long write(const std::uint8_t* buffer, std::size_t length) override {
        if (fd_ < 0) return -1;
        for (;;) {
            ssize_t n = ::write(fd_, buffer, length);
            if (n >= 0) return long(n);
            if (errno == EINTR) continue;
            error_ = posixError(errno);
            status_ = StreamStatus::Error;
            return -1;
        }
    }
    bool hasSpaceAvailable() const override { return status_ == StreamStatus::Open; }

private:
    std::string path_;
    bool append_;
    int fd_ = -1;
    StreamStatus status_ = StreamStatus::NotOpen;
    Error error_;
};

// Keeps every byte written in a growing buffer. A write while Open always takes the full length,
// and a write in any other state returns -1.
class MemoryOutputStream : public OutputStream {
public:
    void open() override {
        if (status_ == StreamStatus::NotOpen) status_ = StreamStatus::Open;
    }
    void close() override { status_ = StreamStatus::Closed; }
    StreamStatus streamStatus() const override { return status_; }
    Error streamError() const override { return {}; }
    long write(const std::uint8_t* buffer, std::size_t length) override {
        if (status_ != StreamStatus::Open) return -1;
        data_.insert(data_.end(), buffer, buffer + length);
        return long(length);
    }
    bool hasSpaceAvailable() const override { return status_ == StreamStatus::Open; }
    // Returns the bytes collected so far. They remain readable after close().
    Data dataWrittenToMemory() const override { return data_; }

private:
    Data data_;
    StreamStatus status_ = StreamStatus::NotOpen;
};

}  // namespace

// None of these factories opens its stream; the caller must call open().
std::shared_ptr<InputStream> InputStream::inputStreamWithData(Data data) {
    return std::make_shared<DataInputStream>(std::move(data));
}

std::shared_ptr<InputStream> InputStream::inputStreamWithFileAtPath(const std::string& path) {
    return std::make_shared<FileInputStream>(path);
}

std::shared_ptr<OutputStream> OutputStream::outputStreamToFileAtPath(const std::string& path, bool append) {
    return std::make_shared<FileOutputStream>(path, append);
}

std::shared_ptr<OutputStream> OutputStream::outputStreamToMemory() { return std::make_shared<MemoryOutputStream>(); }

}  // namespace platform
