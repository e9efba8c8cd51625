// Drives an HTTPReadStream on the test thread's run loop and records what it reports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/net/http_read_stream.h"

namespace nettest {

// Parses the text; on failure it records a test failure naming the text and returns a fixed
// fallback URL, so the caller gets a usable value instead of reading an empty optional.
inline platform::URL url(const std::string& text) {
    auto u = platform::URL::URLWithString(text);
    EXPECT_TRUE(u.has_value()) << text;
    return u ? *u : *platform::URL::URLWithString("http://invalid.invalid/");
}

// Builds a request for the parsed address with the given method, GET unless another is passed.
inline platform::HTTPMessage get(const std::string& address, const std::string& method = "GET") {
    return platform::HTTPMessage::createRequest(method, url(address));
}

// Holds what one run saw: events in delivery order, the body joined across reads, the ending
// flags, and the response header taken at the end.
struct StreamRecord {
    std::vector<platform::StreamEvent> events;
    std::string body;
    bool ended = false;
    bool failed = false;
    platform::Error error;
    std::optional<platform::HTTPMessage> header;
    // Checked only while the body is still empty, so it reflects the first read that returned
    // bytes.
    bool headerAtFirstBytes = false;

    bool done() const { return ended || failed; }
    int status() const { return header ? header->responseStatusCode() : 0; }
};

// Reads everything offered; the record lives as long as the caller keeps it.
inline void attach(const std::shared_ptr<platform::HTTPReadStream>& stream, StreamRecord& record,
                   std::size_t readSize = 64 * 1024) {
    // The handler holds the record by reference, so the stream must stop calling it before the
    // record goes away; run() clears the client for this reason.
    stream->setClient([&record, readSize](platform::HTTPReadStream& s, platform::StreamEvent e) {
        record.events.push_back(e);
        switch (e) {
            case platform::StreamEvent::HasBytesAvailable: {
                if (record.body.empty()) record.headerAtFirstBytes = s.responseHeader().has_value();
                std::vector<std::uint8_t> buf(readSize);
                long n;
                while ((n = s.read(buf.data(), buf.size())) > 0) record.body.append(reinterpret_cast<char*>(buf.data()), std::size_t(n));
                break;
            }
            case platform::StreamEvent::ErrorOccurred:
                record.failed = true;
                record.error = s.streamError();
                break;
            case platform::StreamEvent::EndEncountered:
                record.ended = true;
                record.header = s.responseHeader();
                break;
            default:
                break;
        }
    });
}

// Blocks on the current run loop for up to timeout seconds; a timeout is reported but the partial
// record is still returned.
inline StreamRecord run(const std::shared_ptr<platform::HTTPReadStream>& stream, double timeout = 20) {
    StreamRecord record;
    attach(stream, record);
    stream->scheduleInRunLoop(platform::RunLoop::current(), platform::kDefaultMode);
    stream->open();
    bool finished = platform::RunLoop::current().runUntil([&] { return record.done(); }, timeout);
    EXPECT_TRUE(finished) << "the stream neither ended nor failed";
    // Covers runs that failed or timed out, where the EndEncountered case never stored the header.
    if (!record.header) record.header = stream->responseHeader();
    // Detaches the handler before the local record is returned, so later events cannot touch it.
    stream->setClient(nullptr);
    return record;
}

}  // namespace nettest
