// Replies past the download limit (platform/net/download_limit.h, or a road's own larger
// one), for the roads that keep a body a peer chose: one that streams more than the limit
// and never ends, and one that announces more than the limit at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/net/download_limit.h"
#include "tests/support/net/loopback_http_server.h"

struct OversizedReply {
    const char* name;
    testsupport::HTTPServerResponse response;
};

inline OversizedReply endlessReply(std::size_t limit = platform::kDownloadLimitBytes) {
    testsupport::HTTPServerResponse response;
    response.sharedBody = std::make_shared<const std::string>(limit + (512 << 10), '\0');
    response.framing = testsupport::HTTPServerResponse::Framing::Chunked;
    response.chunkSize = 64 << 10;
    response.stallAfter = response.sharedBody->size();  // the end never comes
    return {"Endless", response};
}

inline OversizedReply announcedReply() {
    return {"Announced", testsupport::HTTPServerResponse::text(200, "ID3").header("Content-Length", "104857600")};
}

inline std::string oversizedReplyName(const testing::TestParamInfo<OversizedReply>& info) { return info.param.name; }
