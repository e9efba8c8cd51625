/*
 * Parses an HTTP/1.x response incrementally as bytes arrive: feed() runs a state machine from the
 * status line through headers to a body framed by length, chunks or connection close, passing body
 * bytes to a callback and returning how many bytes it consumed. takeLine() assembles lines across
 * calls in line_ and enforces the line and head size limits. finishHead() chooses framing and
 * keep-alive from the finished head; endOfInput() decides whether the end of the connection
 * completes or truncates the response. The first failure sticks in error_ and stops further
 * parsing.
 */
#include "platform/net/detail/http_response_parser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/foundation/ascii.h"
#include "platform/net/stream_errors.h"

namespace platform::net_detail {
namespace {

// Letters, digits and the listed symbols: the characters accepted in a header field name.
bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Whether a comma-separated header value holds `token` (case-insensitive).
bool hasToken(const std::string& value, const std::string& token) {
    // Empty pieces are compared too: an empty value yields one empty piece, "a,,b" yields "a", ""
    // and "b", and a value ending in a comma yields a final empty piece.
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        if (asciiLowercase(trimSpacesAndTabs(value.substr(start, comma - start))) == token) return true;
        start = comma + 1;
    }
    return false;
}

}  // namespace

void HTTPResponseParser::fail(long code, const std::string& description) {
    // The first failure wins; later calls keep its error.
    if (state_ == State::Error) return;
    state_ = State::Error;
    // Only a lost connection is reported in the CFNetwork domain; every parse failure goes to the
    // HTTP stream domain.
    error_ = Error::withDescription(code == cfnetwork_error::kNetworkConnectionLost ? kCFNetworkErrorDomain
                                                                                    : kHTTPStreamErrorDomain,
                                    code, description);
}

bool HTTPResponseParser::takeLine(const std::uint8_t* data, std::size_t length, std::size_t& used,
                                  std::string& line) {
    const void* nl = std::memchr(data + used, '\n', length - used);
    // Without a newline the rest of the input is taken and kept in line_ for the next call.
    std::size_t end = nl ? std::size_t(static_cast<const std::uint8_t*>(nl) - data) : length;
    std::size_t take = end - used;
    // The cap covers the whole line accumulated across calls, not only this piece.
    if (line_.size() + take > kMaxLineLength) {
        fail(http_stream_error::kParseFailure, "A line of the response is too long.");
        return false;
    }
    line_.append(reinterpret_cast<const char*>(data + used), take);
    used = nl ? end + 1 : end;
    // Only status, header and trailer lines count toward kMaxHeadLength; chunk-size lines and the
    // line after chunk data do not. Example: "HTTP/1.1 200 OK\r\n" adds 17.
    if (state_ == State::StatusLine || state_ == State::Headers || state_ == State::Trailers) {
        headBytes_ += take + (nl ? 1 : 0);
        if (headBytes_ > kMaxHeadLength) {
            fail(http_stream_error::kParseFailure, "The response header is too long.");
            return false;
        }
    }
    if (!nl) return false;
    // One trailing CR is dropped, so both CRLF and a bare LF end a line.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    line = std::move(line_);
    line_.clear();
    return true;
}

std::size_t HTTPResponseParser::feed(const std::uint8_t* data, std::size_t length,
                                     const std::function<void(const std::uint8_t*, std::size_t)>& body) {
    std::size_t used = 0;
    if (length > 0) receivedAnything_ = true;
    // Stops at Done or Error even with bytes left, which the return value reports; when takeLine()
    // takes all input without a newline, used reaches length and the loop ends.
    while (used < length && state_ != State::Done && state_ != State::Error) {
        std::string line;
        switch (state_) {
            case State::StatusLine:
                // Tolerate blank lines before a response (left over from a previous one).
                if (!takeLine(data, length, used, line)) break;
                if (!line.empty()) parseStatusLine(line);
                break;
            case State::Headers:
                if (!takeLine(data, length, used, line)) break;
                if (line.empty())
                    finishHead();
                else
                    parseHeaderLine(line);
                break;
            case State::Body: {
                std::size_t take = length - used;
                // An identity body stops at the declared length; a close-delimited body takes
                // everything until endOfInput().
                if (framing_ == Framing::Identity) take = std::size_t(std::min<std::uint64_t>(take, remaining_));
                if (take > 0) body(data + used, take);
                used += take;
                if (framing_ == Framing::Identity) {
                    remaining_ -= take;
                    if (remaining_ == 0) state_ = State::Done;
                }
                break;
            }
            case State::ChunkSize:
                if (!takeLine(data, length, used, line)) break;
                parseChunkSize(line);
                break;
            case State::ChunkData: {
                // Always positive here: remaining_ is non-zero in this state and input is left.
                std::size_t take = std::size_t(std::min<std::uint64_t>(length - used, remaining_));
                body(data + used, take);
                used += take;
                remaining_ -= take;
                if (remaining_ == 0) state_ = State::ChunkDataEnd;
                break;
            }
            case State::ChunkDataEnd:
                if (!takeLine(data, length, used, line)) break;
                // The CRLF after each chunk's data must arrive as an empty line.
                if (!line.empty()) {
                    fail(http_stream_error::kParseFailure, "A chunk of the response is malformed.");
                    break;
                }
                state_ = State::ChunkSize;
                break;
            case State::Trailers:
                if (!takeLine(data, length, used, line)) break;
                // Trailer fields are read and discarded; the empty line ends the response.
                if (line.empty()) state_ = State::Done;
                break;
            default:
                break;
        }
    }
    return used;
}

void HTTPResponseParser::parseStatusLine(const std::string& line) {
    // HTTP/1.x SP 3DIGIT [SP reason]
    if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0 || !std::isdigit(static_cast<unsigned char>(line[5])) ||
        line[6] != '.' || !std::isdigit(static_cast<unsigned char>(line[7])) || line[8] != ' ' ||
        !std::isdigit(static_cast<unsigned char>(line[9])) || !std::isdigit(static_cast<unsigned char>(line[10])) ||
        !std::isdigit(static_cast<unsigned char>(line[11])) || (line.size() > 12 && line[12] != ' ')) {
        fail(http_stream_error::kParseFailure, "The response's status line is malformed.");
        return;
    }
    // atoi stops at the space after the three digits, giving 404 for the example above; "099" is
    // rejected below.
    int status = std::atoi(line.c_str() + 9);
    if (status < 100) {
        fail(http_stream_error::kParseFailure, "The response's status code is invalid.");
        return;
    }
    // The reason starts at 13; "HTTP/1.1 200 " gives an empty reason.
    std::string reason = line.size() > 13 ? line.substr(13) : std::string();
    pending_ = HTTPMessage::createResponse(status, "", line.substr(0, 8));
    pending_.reason_ = reason;  // as sent, even when empty
    state_ = State::Headers;
}

void HTTPResponseParser::parseHeaderLine(const std::string& line) {
    // feed() passes only non-empty lines, so line[0] exists.
    if (line[0] == ' ' || line[0] == '\t') {
        // An obsolete folded continuation of the previous field.
        auto& fields = pending_.fields_;
        if (fields.empty()) {
            fail(http_stream_error::kParseFailure, "The response header is malformed.");
            return;
        }
        // A folded line joins the last field's value with one space and does not count as a new
        // field.
        fields.back().second += ' ';
        fields.back().second += trimSpacesAndTabs(line);
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !std::all_of(line.begin(), line.begin() + long(colon), isTokenChar)) {
        fail(http_stream_error::kParseFailure, "The response header is malformed.");
        return;
    }
    // Checked before adding, so at most kMaxFieldCount fields are accepted.
    if (pending_.headerFields().size() >= kMaxFieldCount) {
        fail(http_stream_error::kParseFailure, "The response has too many header fields.");
        return;
    }
    pending_.addHeaderFieldValue(line.substr(0, colon), trimSpacesAndTabs(line.substr(colon + 1)));
}

void HTTPResponseParser::finishHead() {
    int status = pending_.responseStatusCode();
    // headBytes_ is not reset here, so interim heads and the final head share one size limit.
    if (status >= 100 && status < 200 && status != 101) {
        // Interim response: the real one follows.
        pending_ = HTTPMessage();
        state_ = State::StatusLine;
        return;
    }
    pending_.setHeaderComplete(true);

    std::string connection = asciiLowercase(pending_.headerFieldValue("Connection").value_or(""));
    // A version string that sorts after kHTTPVersion1_1 is treated like 1.1.
    bool http11 = pending_.version() == kHTTPVersion1_1 || pending_.version() > std::string(kHTTPVersion1_1);
    // HTTP/1.1 stays open unless "close" is listed; older versions close unless "keep-alive" is.
    // Example: "Keep-Alive, Upgrade" on 1.0 keeps the connection, since the value was lowercased.
    keepAlive_ = http11 ? !hasToken(connection, "close") : hasToken(connection, "keep-alive");

    auto transferEncoding = pending_.headerFieldValue("Transfer-Encoding");
    auto contentLengths = pending_.headerFieldValues("Content-Length");
    // No body after a HEAD request or for 204, 304 and 1xx, whatever the length fields say; 101
    // hands the connection over, so it is never reused.
    if (requestIsHead_ || status == 204 || status == 304 || status == 101 || (status >= 100 && status < 200)) {
        framing_ = Framing::None;
        if (status == 101) keepAlive_ = false;
    } else if (transferEncoding) {
        std::string te = asciiLowercase(*transferEncoding);
        auto lastComma = te.rfind(',');
        // Only the last coding decides: "gzip, chunked" is chunked, while "chunked, gzip" is read
        // until the connection closes.
        std::string last = trimSpacesAndTabs(lastComma == std::string::npos ? te : te.substr(lastComma + 1));
        if (last == "chunked") {
            framing_ = Framing::Chunked;
        } else {
            framing_ = Framing::CloseDelimited;
            keepAlive_ = false;
        }
        // A length alongside a transfer coding is ignored, and the connection not trusted.
        if (!contentLengths.empty()) keepAlive_ = false;
    } else if (!contentLengths.empty()) {
        std::optional<std::uint64_t> length;
        for (const std::string& v : contentLengths) {
            std::string t = trimSpacesAndTabs(v);
            // At most 18 digits keeps the value below 10^18, within uint64_t and stoull. Every
            // field must agree: "10" twice is accepted, "10" and "12" fail.
            if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), ::isdigit)) {
                fail(http_stream_error::kParseFailure, "The response's Content-Length is invalid.");
                return;
            }
            std::uint64_t n = std::stoull(t);
            if (length && *length != n) {
                fail(http_stream_error::kParseFailure, "The response has conflicting Content-Length fields.");
                return;
            }
            length = n;
        }
        framing_ = Framing::Identity;
        remaining_ = *length;
    } else {
        framing_ = Framing::CloseDelimited;
        keepAlive_ = false;
    }

    header_ = std::move(pending_);
    pending_ = HTTPMessage();
    switch (framing_) {
        case Framing::None: state_ = State::Done; break;
        // A zero length completes the response at once, without waiting for body bytes.
        case Framing::Identity: state_ = remaining_ == 0 ? State::Done : State::Body; break;
        case Framing::Chunked: state_ = State::ChunkSize; break;
        case Framing::CloseDelimited: state_ = State::Body; break;
    }
}

void HTTPResponseParser::parseChunkSize(const std::string& line) {
    std::string t = trimSpacesAndTabs(line);
    std::size_t i = 0;
    std::uint64_t size = 0;
    while (i < t.size() && std::isxdigit(static_cast<unsigned char>(t[i]))) {
        // Checked before multiplying: a size up to 2^56, times 16 plus 15, still fits in 64 bits.
        if (size > (std::uint64_t(1) << 56)) {
            fail(http_stream_error::kParseFailure, "A chunk size of the response is too large.");
            return;
        }
        char c = char(std::tolower(static_cast<unsigned char>(t[i])));
        size = size * 16 + std::uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
        ++i;
    }
    // At least one hex digit, followed only by an extension after ';' or blanks: "1a;name=x" gives
    // 26, "1g" fails.
    if (i == 0 || (i < t.size() && t[i] != ';' && t[i] != ' ' && t[i] != '\t')) {
        fail(http_stream_error::kParseFailure, "A chunk size of the response is malformed.");
        return;
    }
    if (size == 0) {
        state_ = State::Trailers;
        // The trailer section gets its own head budget, counted from zero.
        headBytes_ = 0;
        return;
    }
    remaining_ = size;
    state_ = State::ChunkData;
}

void HTTPResponseParser::endOfInput() {
    if (state_ == State::Done || state_ == State::Error) return;
    // A close-delimited body ends only with the connection, so this is its normal end.
    if (state_ == State::Body && framing_ == Framing::CloseDelimited) {
        state_ = State::Done;
        return;
    }
    // Any other unfinished state means the response was cut short; fail() files this under the
    // CFNetwork domain.
    truncated_ = true;
    fail(cfnetwork_error::kNetworkConnectionLost, "The network connection was lost.");
}

bool HTTPResponseParser::connectionReusable() const {
    // Error states give false, and so does a close-delimited body, which needs the close to end.
    return state_ == State::Done && keepAlive_ && framing_ != Framing::CloseDelimited;
}

}  // namespace platform::net_detail
