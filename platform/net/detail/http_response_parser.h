// HTTPResponseParser: reads one HTTP/1.x response from the bytes a connection delivers,
// incrementally: status line, header fields, then an identity, chunked or
// close-delimited body. Interim 1xx responses are skipped. Responses to HEAD and the
// statuses 204 and 304 have no body.
//
// Every line and the whole head are bounded, chunk sizes are checked for overflow, and
// anything malformed ends in an error rather than a guess: the peer is outside input.
//
// Single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/net/http_message.h"

namespace platform::net_detail {

class HTTPResponseParser {
public:
    static constexpr std::size_t kMaxLineLength = 16 * 1024;
    static constexpr std::size_t kMaxHeadLength = 256 * 1024;
    static constexpr std::size_t kMaxFieldCount = 512;

    enum class Framing { None, Identity, Chunked, CloseDelimited };

    explicit HTTPResponseParser(bool requestIsHead = false) : requestIsHead_(requestIsHead) {}

    // Consumes `length` bytes (all of them unless the response ends or an error occurs);
    // answers how many were used. Body bytes go to `body`.
    std::size_t feed(const std::uint8_t* data, std::size_t length,
                     const std::function<void(const std::uint8_t*, std::size_t)>& body);
    // The connection closed: ends a close-delimited body, anything else is truncated.
    void endOfInput();

    bool hasHeader() const { return header_.has_value(); }
    const std::optional<HTTPMessage>& header() const { return header_; }
    bool isComplete() const { return state_ == State::Done; }
    bool hasError() const { return state_ == State::Error; }
    const Error& error() const { return error_; }
    // Whether the response was cut short by the end of input (as opposed to malformed).
    bool wasTruncated() const { return truncated_; }
    // Whether any byte of a response has arrived.
    bool receivedAnything() const { return receivedAnything_; }
    Framing framing() const { return framing_; }
    // Whether the connection may carry another request once this response is complete.
    bool connectionReusable() const;

private:
    enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done, Error };

    bool takeLine(const std::uint8_t* data, std::size_t length, std::size_t& used, std::string& line);
    void parseStatusLine(const std::string& line);
    void parseHeaderLine(const std::string& line);
    void finishHead();
    void parseChunkSize(const std::string& line);
    void fail(long code, const std::string& description);

    bool requestIsHead_;
    State state_ = State::StatusLine;
    std::string line_;
    std::size_t headBytes_ = 0;
    std::optional<HTTPMessage> header_;
    HTTPMessage pending_;
    Framing framing_ = Framing::None;
    std::uint64_t remaining_ = 0;
    bool keepAlive_ = false;
    bool truncated_ = false;
    bool receivedAnything_ = false;
    Error error_;
};

}  // namespace platform::net_detail
