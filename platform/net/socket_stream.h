// Socket streams: the input and output halves of one TCP connection, with events on the
// run loop they are scheduled on, and TLS 1.2 or later either from the start or switched
// on in place (STARTTLS): setting SSL settings on an open pair upgrades the connection,
// and writes made meanwhile wait until the handshake is done; input received in the clear
// and not yet read is dropped at the switch. The certificate chain and
// host name are checked unless the settings turn validation off.
//
//   std::shared_ptr<platform::SocketInputStream> in;
//   std::shared_ptr<platform::SocketOutputStream> out;
//   platform::SocketStream::getStreamsToHostNamed("127.0.0.1", 2525, &in, &out);
//   in->setDelegate(self); out->setDelegate(self);
//   in->scheduleInRunLoop(platform::RunLoop::current(), platform::kCommonModes); ...
//   in->open(); out->open();
//   ...after "220 go ahead": in->setSSLSettings({}); then keep writing as before.
//
// Input events: OpenCompleted, HasBytesAvailable, EndEncountered, ErrorOccurred.
// Output events: OpenCompleted, HasSpaceAvailable, ErrorOccurred.
// A failure, of a read or of a write (a write then returns -1), reaches both halves as
// ErrorOccurred on the next pass of the loop, after the input received before it was
// offered: a peer that answers and resets is heard, then the reset.
//
// Both halves are used on the thread of the loop they are scheduled on (the same loop).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/stream.h"

namespace platform {

namespace net_detail {
class SocketCore;
}

struct SSLSettings {
    bool validatesCertificateChain = true;
    // The name checked against the certificate (and sent as SNI); the host by default.
    std::optional<std::string> peerName;
};

class SocketInputStream : public InputStream {
public:
    explicit SocketInputStream(std::shared_ptr<net_detail::SocketCore> core) : core_(std::move(core)) {}
    ~SocketInputStream() override;
    void open() override;
    void close() override;
    StreamStatus streamStatus() const override;
    Error streamError() const override;
    long read(std::uint8_t* buffer, std::size_t length) override;
    bool hasBytesAvailable() const override;
    void scheduleInRunLoop(RunLoop& loop, const std::string& mode) override;
    void removeFromRunLoop(RunLoop& loop, const std::string& mode) override;
    // Switches the connection to TLS (both halves): at once when open, else when connected.
    void setSSLSettings(const SSLSettings& settings);
    bool isSecure() const;

    void deliver(StreamEvent event) { sendEvent(event); }

private:
    std::shared_ptr<net_detail::SocketCore> core_;
};

class SocketOutputStream : public OutputStream {
public:
    explicit SocketOutputStream(std::shared_ptr<net_detail::SocketCore> core) : core_(std::move(core)) {}
    ~SocketOutputStream() override;
    void open() override;
    void close() override;
    // Closes both halves and resets the connection: bytes written and not yet sent are
    // dropped, and the peer sees a reset instead of an end.
    void closeWithReset();
    // Bytes written and not yet taken by the peer (waiting here, or in the socket without
    // the peer's acknowledgement): a count that falls shows a slow peer still reading.
    std::size_t unsentByteCount() const;
    StreamStatus streamStatus() const override;
    Error streamError() const override;
    long write(const std::uint8_t* buffer, std::size_t length) override;
    bool hasSpaceAvailable() const override;
    void scheduleInRunLoop(RunLoop& loop, const std::string& mode) override;
    void removeFromRunLoop(RunLoop& loop, const std::string& mode) override;
    void setSSLSettings(const SSLSettings& settings);
    bool isSecure() const;

    void deliver(StreamEvent event) { sendEvent(event); }

private:
    std::shared_ptr<net_detail::SocketCore> core_;
};

class SocketStream {
public:
    // A pair to host:port, not yet open. Either out-argument may be null (that half is
    // not made).
    static void getStreamsToHostNamed(const std::string& host, int port, std::shared_ptr<SocketInputStream>* input,
                                      std::shared_ptr<SocketOutputStream>* output);
};

}  // namespace platform
