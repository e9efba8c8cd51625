/*
 * Reads and discards an HTTP request body according to its framing. discardRequestBody checks
 * Transfer-Encoding first and falls back to Content-Length. headerValue scans the head line by
 * line; takeLine and skip consume `received`, calling readMore only when the buffered bytes run
 * short. parseNumber caps what it reads, so oversized bodies come back as TooLarge before any of
 * the body is read.
 */
#include "host/request_body.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

namespace {

// 64 MiB, 67108864 bytes.
constexpr std::uint64_t kMaxBodyBytes = 64ull * 1024 * 1024;

std::string lowercase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trimmed(const std::string& s) {
    auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The value of header `name` (lower case), if the head has it.
std::optional<std::string> headerValue(const std::string& head, const std::string& name) {
    // Starting at the first CRLF skips the request line; each pass steps over a CRLF to the next
    // header line.
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
        start += 2;
        std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos) break;
        std::string line = head.substr(start, end - start);
        auto colon = line.find(':');
        // Names are compared case-insensitively after trimming, and the first matching header
        // wins.
        if (colon != std::string::npos && lowercase(trimmed(line.substr(0, colon))) == name)
            return trimmed(line.substr(colon + 1));
        start = end;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parseNumber(const std::string& text, int base) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        // Hex letters count only in base 16, so "1A" in base 16 gives 1*16+10 = 26, while in base
        // 10 it is rejected.
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                        ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                        : -1;
        if (digit < 0) return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        // Stopping as soon as the value passes the limit keeps a long digit string from wrapping
        // the uint64 and still reads as too large.
        if (value > kMaxBodyBytes) return kMaxBodyBytes + 1;
    }
    return value;
}

// Drops `count` bytes, reading as needed.
bool skip(std::uint64_t count, std::string& received, const std::function<bool()>& readMore) {
    for (;;) {
        std::uint64_t now = std::min<std::uint64_t>(count, received.size());
        received.erase(0, std::size_t(now));
        count -= now;
        if (count == 0) return true;
        if (!readMore()) return false;
    }
}

// The next line (without CR LF), reading as needed; nullopt when the connection ends.
std::optional<std::string> takeLine(std::string& received, const std::function<bool()>& readMore) {
    for (;;) {
        auto end = received.find("\r\n");
        if (end != std::string::npos) {
            std::string line = received.substr(0, end);
            received.erase(0, end + 2);
            return line;
        }
        // A line that grows past 4096 bytes without CRLF ends the reading like a closed
        // connection.
        if (received.size() > 4096 || !readMore()) return std::nullopt;
    }
}

}  // namespace

BodyReading discardRequestBody(const std::string& head, std::string& received, const std::function<bool()>& readMore) {
    auto coding = headerValue(head, "transfer-encoding");
    // "identity" falls through to Content-Length; any other coding but exactly "chunked" is
    // Malformed.
    if (coding && lowercase(*coding) != "identity") {
        if (lowercase(*coding) != "chunked") return BodyReading::Malformed;
        std::uint64_t total = 0;
        for (;;) {
            auto sizeLine = takeLine(received, readMore);
            if (!sizeLine) return BodyReading::Cut;
            // Chunk extensions after ';' are dropped, so "1a;x=y" is a 26-byte chunk.
            auto size = parseNumber(trimmed(sizeLine->substr(0, sizeLine->find(';'))), 16);
            if (!size) return BodyReading::Malformed;
            // The total over all chunks is held to the same limit as a single Content-Length.
            total += *size;
            if (total > kMaxBodyBytes) return BodyReading::TooLarge;
            if (*size == 0) break;
            if (!skip(*size, received, readMore)) return BodyReading::Cut;
            auto end = takeLine(received, readMore);
            if (!end) return BodyReading::Cut;
            // Each chunk's data must be followed directly by CRLF, which reads as an empty line.
            if (!end->empty()) return BodyReading::Malformed;
        }
        // Trailers, up to the blank line.
        for (;;) {
            auto trailer = takeLine(received, readMore);
            if (!trailer) return BodyReading::Cut;
            if (trailer->empty()) return BodyReading::Done;
        }
    }
    auto length = headerValue(head, "content-length");
    // With neither framing header there is no body, and nothing is consumed.
    if (!length) return BodyReading::Done;
    auto count = parseNumber(*length, 10);
    if (!count) return BodyReading::Malformed;
    if (*count > kMaxBodyBytes) return BodyReading::TooLarge;
    return skip(*count, received, readMore) ? BodyReading::Done : BodyReading::Cut;
}
