// RSS 2.0 feeds of 100, 1,000 and 10,000 items parsed end to end, bytes to Feed (the encoding chain, the
// document, the RSS parser and the post-processing of the entries it reads), compared in
// the same run with:
//   - raw libxml2: the same bytes, the same parser options, the XPath query ".//item" (whose
//     nodes ours finds by a walk of the tree) and the same reads of the channel links and of
//     the item fields;
//   - Python's feedparser (Debian python3-feedparser), run as a subprocess on the same bytes.
// Ratios are printed after the table for each size whose both sides ran (ours / peer; goals:
// within 1.3x of raw libxml2 at each size, and, at 1,000 items, at least 20x faster than
// feedparser, i.e. a ratio of 0.05 or less). Repetitions are interleaved at random and the ratios are of
// medians, so a change in the machine's load falls on both sides alike. Every side in this
// process runs with the same heap, one that keeps what is freed (bench::keepFreedMemoryInHeap).
//
// The application reads at most 100 items of a document; the raw side reads the same 100.
// feedparser always reads every item: that is the peer as it is used.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/support/heap_settings.h"
#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/concatenated.h"
#include "platform/foundation/log.h"
#include "src/app/feeds/feed_document_building.h"
#include "src/app/feeds/feed_parser.h"

namespace {

constexpr int kSizes[] = {100, 1000, 10000};
constexpr int kItemsRead = 100;
// The document model's own options: lenient, quiet, never the network, the tree keeping its own
// copies of names and text, and the caller's encoding over the declaration's.
constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NONET | XML_PARSE_NOERROR |
                              XML_PARSE_NODICT | XML_PARSE_IGNORE_ENC;

// The feed of `items` items, made once per size.
const platform::Data& feedBytes(int items) {
    static std::map<int, platform::Data> feeds;
    auto& data = feeds[items];
    if (data.empty()) data = [items] {
        std::string s =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:media=\"http://search.yahoo.com/mrss/\" xmlns:georss=\"http://www.georss.org/georss\">\n"
            "<channel>\n<title>Harbour News</title>\n<link>http://127.0.0.1/</link>\n"
            "<description>Stories from the harbour</description>\n";
        for (int i = 0; i < items; ++i) {
            std::string n = std::to_string(i);
            s += "<item>\n<title>Story " + n + ": ferries &amp;amp; tugs &amp;ndash; what&amp;#8217;s next</title>\n"
                 "<link>http://127.0.0.1/news/" + n + "</link>\n"
                 "<guid isPermaLink=\"false\">urn:story:" + n + "</guid>\n"
                 "<description><![CDATA[<p><img src=\"/img/" + n + ".jpg\" alt=\"\"> The harbour master said "
                 "on <b>Monday</b> that the ferry timetable for story " + n +
                 " changes next week, with more sailings in the evening.</p>]]></description>\n"
                 "<dc:creator>Reporter " + std::to_string(i % 17) + "</dc:creator>\n"
                 "<pubDate>Mon, 0" + std::to_string(1 + i % 9) + " Mar 2010 10:" + std::to_string(10 + i % 50) +
                 ":00 GMT</pubDate>\n"
                 "<category>harbour</category>\n"
                 "<media:thumbnail url=\"http://127.0.0.1/thumbs/" + n + ".jpg\" width=\"64\" height=\"48\"/>\n"
                 "<georss:point>51." + n + " -0.1" + n + "</georss:point>\n"
                 "</item>\n";
        }
        s += "</channel>\n</rss>\n";
        return platform::dataFromString(s);
    }();
    return data;
}

void OursBytesToFeed(benchmark::State& state) {
    const platform::Data& bytes = feedBytes(int(state.range(0)));
    std::size_t entries = 0;
    for (auto _ : state) {
        auto feed = FeedParser::createWithData(bytes)->startProcessingData();
        entries = feed ? feed->entries().size() : 0;
        benchmark::DoNotOptimize(feed);
    }
    state.counters["entries"] = double(entries);
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}

// The document alone (encoding chain and the XML model): where the time goes.
void OursDocumentOnly(benchmark::State& state) {
    const platform::Data& bytes = feedBytes(int(state.range(0)));
    for (auto _ : state) {
        auto doc = buildFeedDocument(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}

std::size_t readText(xmlNodePtr node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::size_t n = text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
    xmlFree(text);
    return n;
}

void RawLibXML2(benchmark::State& state) {
    const platform::Data& bytes = feedBytes(int(state.range(0)));
    std::size_t items = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()),
                                      nullptr, "utf-8", kParseOptions);
        std::size_t bytesRead = 0;
        xmlNodePtr root = xmlDocGetRootElement(doc);
        for (xmlNodePtr c = root ? root->children : nullptr; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "channel"))
                for (xmlNodePtr l = c->children; l; l = l->next)
                    if (l->type == XML_ELEMENT_NODE && xmlStrEqual(l->name, BAD_CAST "link")) bytesRead += readText(l);
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        context->node = reinterpret_cast<xmlNodePtr>(doc);
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST ".//item", context);
        items = 0;
        if (result && result->nodesetval) {
            int count = std::min(result->nodesetval->nodeNr, kItemsRead);
            for (int i = 0; i < count; ++i, ++items) {
                for (xmlNodePtr f = result->nodesetval->nodeTab[i]->children; f; f = f->next) {
                    if (f->type != XML_ELEMENT_NODE) continue;
                    if (xmlStrEqual(f->name, BAD_CAST "thumbnail")) {
                        xmlChar* url = xmlGetProp(f, BAD_CAST "url");
                        bytesRead += url ? std::strlen(reinterpret_cast<const char*>(url)) : 0;
                        xmlFree(url);
                    } else {
                        bytesRead += readText(f);
                    }
                }
            }
        }
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        xmlFreeDoc(doc);
        benchmark::DoNotOptimize(bytesRead);
    }
    state.counters["entries"] = double(items);
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}

BENCHMARK(OursBytesToFeed)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(OursDocumentOnly)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RawLibXML2)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Runs the feedparser peer on the same bytes; its milliseconds per parse, or a negative
// number when it could not run.
double feedparserMilliseconds(int items) {
    char path[] = "/tmp/feed_parse_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return -1;
    const platform::Data& bytes = feedBytes(items);
    bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    double ms = -1;
    if (written) {
        std::string command = std::string("/usr/bin/python3 '") + FEEDPARSER_PEER_SCRIPT + "' '" + path + "' 3";
        if (FILE* out = popen(command.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, out)) {
                std::printf("feedparser, %d items: %s", items, line);
                if (std::strncmp(line, "ms_per_parse ", 13) == 0) ms = std::atof(line + 13);
            }
            if (pclose(out) != 0) ms = -1;
        }
    }
    unlink(path);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    bench::keepFreedMemoryInHeap();
    platform::setLogToStderr(false);
    xmlInitParser();
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter,
                              {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"}))
        return 1;

    for (int items : kSizes) {
        std::string arg = platform::concatenated("/", std::to_string(items));
        double ours = reporter.seconds("OursBytesToFeed" + arg) * 1e3;
        if (ours <= 0) continue;  // filtered out: nothing to compare
        std::printf("\nRSS feed: %d items, %zu bytes; ours %.3f ms (%.1f ns per byte)\n", items, feedBytes(items).size(),
                    ours, ours * 1e6 / double(feedBytes(items).size()));
        if (double raw = reporter.seconds("RawLibXML2" + arg) * 1e3; raw > 0)
            std::printf("ratio ours / raw libxml2 + same XPath:   %6.2fx  (goal: 1.3x or less)\n", ours / raw);
        double peer = feedparserMilliseconds(items);
        if (peer > 0)
            std::printf("ratio ours / feedparser:                  %6.4f  (%.0fx faster; goal: 20x or more)\n", ours / peer,
                        peer / ours);
        else
            std::printf("feedparser peer did not run (is python3-feedparser installed?)\n");
    }
    return 0;
}
