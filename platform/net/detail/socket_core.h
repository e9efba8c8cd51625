// SocketCore: the connection behind a pair of socket streams: buffers in both
// directions, the transport, the TLS switch, and the events of each half.
//
// Loop thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/detail/loop_handle.h"
#include "platform/net/detail/transport.h"
#include "platform/net/socket_stream.h"

namespace platform::net_detail {

class SocketCore : public std::enable_shared_from_this<SocketCore> {
public:
    SocketCore(std::string host, int port);
    ~SocketCore();

    SocketInputStream* input = nullptr;    // the halves, cleared when they go
    SocketOutputStream* output = nullptr;

    void open(bool inputSide);
    void close(bool inputSide);
    void reset();
    std::size_t unsentByteCount() const;
    void schedule(bool inputSide, RunLoop& loop, const std::string& mode);
    void unschedule(bool inputSide, const std::string& mode);
    void setSSLSettings(const SSLSettings& settings);

    StreamStatus status(bool inputSide) const;
    Error error() const { return error_; }
    long read(std::uint8_t* buffer, std::size_t length);
    bool hasBytesAvailable() const { return in_.size() > inStart_; }
    long write(const std::uint8_t* buffer, std::size_t length);
    bool hasSpaceAvailable() const;
    bool isSecure() const { return transport_ && transport_->isSecure() && !handshaking_; }

private:
    struct Side {
        bool opened = false;
        bool closed = false;
        bool openSent = false;
        bool endSent = false;
        bool errorSent = false;
        std::vector<std::string> modes;
    };

    void startConnecting();
    void beginTLS();
    void onOpened();
    void onFailed(const Error& error);
    void onReadable();
    // Reads what the transport holds now, up to the buffer's limit, stopping at the end or
    // an error.
    void takeInput();
    void onWritable();
    void flush();
    void updateInterest();
    void reschedule();
    void deliver();
    void post();

    std::string host_;
    int port_;
    std::shared_ptr<Transport> transport_;
    std::shared_ptr<LoopHandle> loop_;
    Side inSide_, outSide_;
    bool tcpUp_ = false;
    bool tlsStarted_ = false;
    bool connected_ = false;  // usable: TCP up and any TLS asked for at the start done
    bool handshaking_ = false;
    bool eof_ = false;
    bool failed_ = false;
    bool outputFull_ = false;
    bool spaceSignalPending_ = false;
    bool posted_ = false;
    bool delivering_ = false;
    Error error_;
    std::optional<SSLSettings> pendingTLS_;
    std::vector<std::uint8_t> in_;
    std::size_t inStart_ = 0;
    std::string out_;
};

}  // namespace platform::net_detail
