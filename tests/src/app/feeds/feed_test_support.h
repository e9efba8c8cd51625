// Helpers of the feed parser tests: parse a document end to end (bytes to Feed, as a
// download's body is parsed), read a fixture file, and look at entries.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/file_system.h"
#include "src/app/model/feed.h"
#include "src/app/feeds/feed_parser.h"
#include "tests/support/source_path.h"

namespace feed_test {

inline std::shared_ptr<Feed> parseBytes(const std::string& bytes) {
    return FeedParser::createWithData(platform::dataFromString(bytes))->startProcessingData();
}

// A file of tests/src/app/feeds/fixtures.
inline std::string fixture(const std::string& name) {
    std::string path = sourcePath("tests/src/app/feeds/fixtures/" + name);
    auto data = platform::readFile(path, nullptr);
    EXPECT_TRUE(data) << path;
    return data ? platform::stringFromData(*data) : std::string();
}

inline std::string text(const std::optional<std::string>& value) { return value.value_or("<none>"); }

// An RSS 2.0 document with the given channel extras and items (already written as XML).
inline std::string rss(const std::string& items, const std::string& channelExtras = "<link>http://example.com/</link>",
                       const std::string& namespaces = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"" + namespaces +
           ">\n<channel>\n<title>News</title>\n" + channelExtras + "\n" + items + "\n</channel>\n</rss>\n";
}

}  // namespace feed_test
