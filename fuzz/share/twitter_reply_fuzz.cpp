// Fuzzes the Twitter response parsers of both families through the dispatch by response
// type the engine uses: the first byte picks the family and the response type, the rest
// is the reply. Every parse must end in exactly one report.
//   cmake --preset fuzz && cmake --build build/fuzz --target twitter_reply_fuzz
//   build/fuzz/fuzz/share/twitter_reply_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "src/share/twitter/rv_twitter_reply_parsing.h"

namespace {

struct Counter : RVTwitterParserDelegate {
    int reports = 0;
    void parsingSucceededForRequestOfResponseTypeWithParsedObjects(const std::string&, int,
                                                                  const platform::Value& objects) override {
        ++reports;
        objects.description();
    }
    void parsingFailedForRequestOfResponseTypeWithError(const std::string&, int, const platform::Error&) override {
        ++reports;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    auto family = (bytes[0] & 0x80) ? RVTwitterParserFamily::Streaming : RVTwitterParserFamily::EventDriven;
    int responseType = (bytes[0] & 0x7f) % 9;
    auto counter = std::make_shared<Counter>();
    bool parsed = parseTwitterReply(family, platform::Data(bytes + 1, bytes + size), counter, "fuzz", 0, responseType);
    // A streaming reader that cannot be made reports nothing; every other parse reports once.
    if (counter->reports > 1 || (parsed && family == RVTwitterParserFamily::EventDriven && counter->reports != 1))
        __builtin_trap();
    return 0;
}
