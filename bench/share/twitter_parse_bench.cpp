// A home timeline of 200 statuses (about 250 KB) through both families of Twitter
// response parsers and, on the same bytes, through their bare libxml2 peers: SAX with
// empty callbacks for the event-driven family, an xmlTextReaderRead loop with the same
// options for the streaming family. The ratios (ours / raw libxml2, lower is better) are
// printed after the table.
#include <benchmark/benchmark.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "src/share/twitter/rv_twitter_reply_parsing.h"

namespace {

// Built once on first use and shared by all four benchmarks, so ours and the raw peers parse
// identical bytes.
const platform::Data& timeline() {
    static platform::Data data = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<statuses type=\"array\">\n";
        for (int i = 0; i < 200; ++i) {
            std::string n = std::to_string(1000000 + i);
            // Ids run 1000000 to 1000199; users repeat every 40 statuses, so status 41 has the
            // same user as status 1; &amp;lt; decodes to the text &lt;, so entities are resolved
            // without adding markup, and the reply fields are empty elements.
            s += "<status>\n  <created_at>Wed Aug 27 13:08:45 +0000 2008</created_at>\n  <id>" + n +
                 "</id>\n  <text>Status number " + n +
                 " says something about the day, with a link http://127.0.0.1/x/" + n +
                 " &amp;lt;b&amp;gt; and more words to fill the line</text>\n"
                 "  <source>&lt;a href=\"http://127.0.0.1/client\"&gt;client&lt;/a&gt;</source>\n"
                 "  <truncated>false</truncated>\n  <in_reply_to_status_id></in_reply_to_status_id>\n"
                 "  <in_reply_to_user_id></in_reply_to_user_id>\n  <favorited>false</favorited>\n"
                 "  <in_reply_to_screen_name></in_reply_to_screen_name>\n  <user>\n    <id>" +
                 std::to_string(5000 + i % 40) + "</id>\n    <name>Reader " + std::to_string(i % 40) +
                 "</name>\n    <screen_name>reader" + std::to_string(i % 40) +
                 "</screen_name>\n    <location>Somewhere, Earth</location>\n"
                 "    <description>A person who writes short notes about many things, every day.</description>\n"
                 "    <profile_image_url>http://127.0.0.1/img/" + std::to_string(i % 40) +
                 "_normal.png</profile_image_url>\n    <url>http://127.0.0.1/</url>\n"
                 "    <protected>false</protected>\n    <followers_count>" + std::to_string(100 + i) +
                 "</followers_count>\n    <profile_background_color>9ae4e8</profile_background_color>\n"
                 "    <profile_text_color>000000</profile_text_color>\n    <friends_count>42</friends_count>\n"
                 "    <created_at>Tue Mar 20 10:01:01 +0000 2007</created_at>\n"
                 "    <favourites_count>3</favourites_count>\n    <utc_offset>0</utc_offset>\n"
                 "    <time_zone>London</time_zone>\n    <statuses_count>" + std::to_string(300 + i) +
                 "</statuses_count>\n    <following>true</following>\n  </user>\n</status>\n";
        }
        s += "</statuses>\n";
        return platform::dataFromString(s);
    }();
    return data;
}

// Keeps the object count of the latest successful parse; failures are ignored, so a parse that
// never succeeds leaves 0 and trips the check in run.
struct Sink : RVTwitterParserDelegate {
    std::size_t records = 0;
    void parsingSucceededForRequestOfResponseTypeWithParsedObjects(const std::string&, int,
                                                                  const platform::Value& objects) override {
        records = objects.count();
    }
    void parsingFailedForRequestOfResponseTypeWithError(const std::string&, int, const platform::Error&) override {}
};

void run(benchmark::State& state, RVTwitterParserFamily family) {
    auto sink = std::make_shared<Sink>();
    // Copied once, outside the timed loop.
    auto bytes = std::make_shared<const platform::Data>(timeline());  // shared, as the raw peers read in place
    // The check below assumes the sink has been called by the time parseTwitterReply returns.
    for (auto _ : state) parseTwitterReply(family, bytes, sink, "bench", 0, 0);
    // Checked once after the loop, on the count from the last successful iteration; 200 is one
    // object per status.
    if (sink->records != 200) state.SkipWithError("wrong number of records");
    state.SetBytesProcessed(std::int64_t(state.iterations() * timeline().size()));
}

void OursEventDriven(benchmark::State& state) { run(state, RVTwitterParserFamily::EventDriven); }
void OursStreaming(benchmark::State& state) { run(state, RVTwitterParserFamily::Streaming); }

void RawSAX(benchmark::State& state) {
    xmlSAXHandler sax;
    // Zeroing leaves every other callback null, so libxml2 calls nothing for them.
    std::memset(&sax, 0, sizeof sax);
    // Without XML_SAX2_MAGIC libxml2 treats the handler as SAX1 and ignores the namespace-aware
    // startElementNs and endElementNs callbacks.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                            const xmlChar**) {};
    sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
    // All callbacks are empty, so the time is libxml2's own tokenizing and decoding.
    sax.characters = [](void*, const xmlChar*, int) {};
    for (auto _ : state) {
        int rc = xmlSAXUserParseMemory(&sax, nullptr, reinterpret_cast<const char*>(timeline().data()),
                                       int(timeline().size()));
        // Keeps the call and its result from being optimized away.
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * timeline().size()));
}

void RawReader(benchmark::State& state) {
    // Silences error and warning output, drops blank text nodes, merges CDATA into text and
    // forbids network access; NOBLANKS also cuts the node count by removing the indentation text.
    const int options = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET;
    for (auto _ : state) {
        // A new reader per iteration, so its creation and freeing are timed too.
        xmlTextReaderPtr reader = xmlReaderForMemory(reinterpret_cast<const char*>(timeline().data()),
                                                     int(timeline().size()), nullptr, nullptr, options);
        int nodes = 0;
        while (xmlTextReaderRead(reader) == 1) ++nodes;
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * timeline().size()));
}

// Each of our parsers is listed next to its raw peer.
BENCHMARK(OursEventDriven)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSAX)->Unit(benchmark::kMillisecond);
BENCHMARK(OursStreaming)->Unit(benchmark::kMillisecond);
BENCHMARK(RawReader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Initializes libxml2 once, before any benchmark parses.
    xmlInitParser();
    bench::RatioReporter reporter;
    // Each benchmark runs five repetitions.
    if (!bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=5"})) return 1;
    // Reuses the cached timeline, so the size printed is that of the bytes parsed.
    std::printf("\ntimeline: %zu bytes, 200 statuses\n", timeline().size());
    reporter.printRatios("ratio (ours / raw libxml2, lower is better; goal 3x):",
                         {{"OursEventDriven", "RawSAX"}, {"OursStreaming", "RawReader"}});
    return 0;
}
