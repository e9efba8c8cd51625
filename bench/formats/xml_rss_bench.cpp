// A 1 MB RSS document parsed and queried with five XPath expressions, through the XML
// document model and through libxml2 alone (same parser options, one XPath context), in
// the same run. The ratios (ours / raw libxml2, lower is better) are printed after the
// table; the difference is the cost of the document model's bounds on outside input (the
// looks before the read, the watch on what libxml2 keeps) and of its wrappers, made only for
// the nodes read (a count reads none). Both sides run with the
// same heap, one that keeps what is freed (bench::keepFreedMemoryInHeap).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdio>
#include <string>

#include "bench/support/heap_settings.h"
#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "src/formats/xml_document.h"

namespace {

constexpr std::size_t kTargetBytes = 1 << 20;
constexpr const char* kDC = "http://purl.org/dc/elements/1.1/";
constexpr const char* kMedia = "http://search.yahoo.com/mrss/";

const platform::Data& feed() {
    static platform::Data data = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" xmlns:dc=\"";
        s += kDC;
        s += "\" xmlns:media=\"";
        s += kMedia;
        s += "\">\n<channel>\n<title>Top stories</title>\n<link>http://127.0.0.1/</link>\n";
        for (int i = 0; s.size() < kTargetBytes; ++i) {
            std::string n = std::to_string(i);
            s += "<item>\n<title>Story " + n + ": markets &amp; weather</title>\n<link>http://127.0.0.1/a/" + n +
                 "</link>\n<guid isPermaLink=\"false\">urn:story:" + n +
                 "</guid>\n<description><![CDATA[<p>Body of story " + n +
                 " with <b>markup</b> and a longer paragraph of text that a feed usually carries.</p>]]></description>\n"
                 "<dc:creator>Reporter " + std::to_string(i % 17) + "</dc:creator>\n<pubDate>Mon, 0" +
                 std::to_string(1 + i % 9) + " Mar 2010 10:00:00 GMT</pubDate>\n<category>news</category>\n"
                 "<media:thumbnail url=\"http://127.0.0.1/img/" + n + ".jpg\" width=\"64\" height=\"48\"/>\n</item>\n";
        }
        s += "</channel>\n</rss>\n";
        return platform::dataFromString(s);
    }();
    return data;
}

constexpr const char* kQueries[] = {".//item", "/rss/channel/title", "//item/link", "//dc:creator",
                                    "//media:thumbnail/@url"};
// The document model's own options: lenient, quiet, never the network, the tree keeping its own
// copies of names and text, and the caller's encoding over the declaration's.
constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NONET | XML_PARSE_NOERROR |
                              XML_PARSE_NODICT | XML_PARSE_IGNORE_ENC;

void OursParse(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = CXMLDocument::createWithDataOptions(feed(), 0);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * feed().size()));
}

void RawParse(benchmark::State& state) {
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(feed().data()), int(feed().size()), nullptr,
                                      "utf-8", kParseOptions);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * feed().size()));
}

void OursParseAndQuery(benchmark::State& state) {
    const platform::Dictionary mappings{{"dc", kDC}, {"media", kMedia}};
    std::size_t found = 0;
    for (auto _ : state) {
        auto doc = CXMLDocument::createWithDataOptions(feed(), 0);
        found = 0;
        for (const char* q : kQueries) found += doc->nodesForXPathNamespaceMappings(q, mappings).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["nodes"] = double(found);
    state.SetBytesProcessed(std::int64_t(state.iterations() * feed().size()));
}

void RawParseAndQuery(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(feed().data()), int(feed().size()), nullptr,
                                      "utf-8", kParseOptions);
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        xmlXPathRegisterNs(context, BAD_CAST "dc", BAD_CAST kDC);
        xmlXPathRegisterNs(context, BAD_CAST "media", BAD_CAST kMedia);
        found = 0;
        for (const char* q : kQueries) {
            context->node = reinterpret_cast<xmlNodePtr>(doc);
            xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST q, context);
            if (result && result->nodesetval) found += std::size_t(result->nodesetval->nodeNr);
            xmlXPathFreeObject(result);
        }
        xmlXPathFreeContext(context);
        xmlFreeDoc(doc);
        benchmark::DoNotOptimize(found);
    }
    state.counters["nodes"] = double(found);
    state.SetBytesProcessed(std::int64_t(state.iterations() * feed().size()));
}

BENCHMARK(OursParse)->Unit(benchmark::kMillisecond);
BENCHMARK(RawParse)->Unit(benchmark::kMillisecond);
BENCHMARK(OursParseAndQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(RawParseAndQuery)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::keepFreedMemoryInHeap();
    xmlInitParser();
    // Repetitions interleaved at random, so a change in the machine's load falls on both
    // sides alike; ratios are of medians.
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter,
                              {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"}))
        return 1;

    std::printf("\nRSS document: %zu bytes\n", feed().size());
    reporter.printRatios("ratio (ours / raw libxml2, lower is better; goal 1.15x):",
                         {{"OursParse", "RawParse"}, {"OursParseAndQuery", "RawParseAndQuery"}});
    return 0;
}
