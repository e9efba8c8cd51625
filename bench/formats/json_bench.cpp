// JSON documents of ad-reply-like objects (100 KB, 1 MB and 10 MB) read and written through
// our reader and writer and through RapidJSON's DOM, in the same run. After the table: the
// ratios (ours / RapidJSON, lower is better) at each size, each side's cost per byte at
// 1 MB and 10 MB against its cost at 100 KB (linear reading stays near 1.00x), and the peak
// memory of one read on each side (measured in a fresh process each: the growth of its peak
// resident set over what it held before reading).
//
// The heap keeps what is freed, for both sides (bench::keepFreedMemoryInHeap): a heap that
// had handed the last read's memory back to the system made the next 10 MB read 8 to 20
// times slower, on either side and at random, which measured the heap rather than the reader.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/support/fresh_copy.h"
#include "bench/support/heap_settings.h"
#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "src/formats/json_data_serializer.h"
#include "src/formats/json_deserializer.h"

namespace {

constexpr std::int64_t kSizes[] = {100 << 10, 1 << 20, 10 << 20};

// The document of about `bytes` bytes, made once.
const platform::Data& json(std::int64_t bytes) {
    static std::map<std::int64_t, platform::Data> made;
    auto& data = made[bytes];
    if (data.empty()) {
        std::string s = "{\"status\":\"ok\",\"version\":3,\"ads\":[";
        for (int i = 0; s.size() < std::size_t(bytes); ++i) {
            std::string n = std::to_string(i);
            if (i) s += ",";
            s += "{\"id\":\"ad-" + n + "\",\"type\":\"banner\",\"width\":320,\"height\":50,\"price\":" +
                 std::to_string(i % 100) + ".25,\"animated\":" + (i % 2 ? "true" : "false") +
                 ",\"refresh\":null,\"text\":\"Caf\\u00e9 offer " + n +
                 " \\/ \\\"today\\\"\",\"url\":\"http:\\/\\/127.0.0.1\\/click?id=" + n +
                 "\",\"tags\":[\"news\",\"sport\",\"weather\"],\"pixels\":[1,2,3,4,5,6,7,8],"
                 "\"meta\":{\"campaign\":\"spring\",\"slot\":" + std::to_string(i % 7) + ",\"ratio\":0.125}}";
        }
        s += "]}";
        data = platform::dataFromString(s);
    }
    return data;
}

void oursReadOnce(const platform::Data& data) {
    auto value = CJSONDeserializer().deserialize(data);
    benchmark::DoNotOptimize(value);
}

void rapidJSONReadOnce(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(doc.HasParseError());
}

void OursRead(benchmark::State& state) {
    const auto& data = json(state.range(0));
    for (auto _ : state) oursReadOnce(data);
    state.SetBytesProcessed(std::int64_t(state.iterations() * data.size()));
}

void RapidJSONRead(benchmark::State& state) {
    const auto& data = json(state.range(0));
    std::string text(data.begin(), data.end());
    for (auto _ : state) rapidJSONReadOnce(text);
    state.SetBytesProcessed(std::int64_t(state.iterations() * data.size()));
}

void OursWrite(benchmark::State& state) {
    const auto& data = json(1 << 20);
    auto value = *CJSONDeserializer().deserialize(data);
    CJSONDataSerializer writer;
    for (auto _ : state) {
        auto bytes = writer.serializeObject(value);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * data.size()));
}

void RapidJSONWrite(benchmark::State& state) {
    const auto& data = json(1 << 20);
    std::string text(data.begin(), data.end());
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetSize());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * data.size()));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
    for (auto size : kSizes) b->Arg(size);
}

BENCHMARK(OursRead)->Apply(sizes);
BENCHMARK(RapidJSONRead)->Apply(sizes);
BENCHMARK(OursWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJSONWrite)->Unit(benchmark::kMillisecond);

// A line "Name:   123 kB" of /proc/self/status, in kilobytes; -1 when missing.
long statusKB(const char* name) {
    long kb = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        std::size_t length = std::strlen(name);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, name, length) == 0) kb = std::atol(line + length);
        std::fclose(f);
    }
    return kb;
}

// Run as "json_bench --peak_child ours|rapidjson BYTES" (a fresh process, so no heap another
// read left behind is reused): prints by how many kilobytes one read raises the peak
// resident set over what the process held just before it.
int peakChild(const std::string& side, std::int64_t size) {
    const auto& data = json(size);
    std::string text(data.begin(), data.end());  // both children hold the same
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (!clear || std::fputs("5", clear) < 0 || std::fclose(clear) != 0) return 1;  // resets the peak
    long before = statusKB("VmRSS:");
    if (side == "ours") oursReadOnce(data);
    else rapidJSONReadOnce(text);
    long peak = statusKB("VmHWM:");
    if (before < 0 || peak < 0) return 1;
    std::printf("%ld\n", peak - before);
    return 0;
}

long peakGrowthKB(const char* side, std::int64_t size) {
    return bench::numberFromFreshCopy(std::string("--peak_child ").append(side).append(" ").append(std::to_string(size)));
}

void printPeakMemory() {
    std::printf("peak memory of one read (growth of the peak resident set, ours / RapidJSON; goal <= 1.5x):\n");
    for (auto size : kSizes) {
        long ours = peakGrowthKB("ours", size), peer = peakGrowthKB("rapidjson", size);
        if (ours <= 0 || peer <= 0) continue;
        std::printf("  %8zu bytes: %7.1f MB / %7.1f MB  %5.2fx\n", json(size).size(), ours / 1024.0, peer / 1024.0,
                    double(ours) / double(peer));
    }
}

// A side's cost per byte at each size against its cost at the smallest.
void printScaling(const bench::RatioReporter& reporter, const char* side) {
    auto perByte = [&](std::int64_t size) {
        return reporter.seconds(std::string(side) + "/" + std::to_string(size)) / double(json(size).size());
    };
    double base = perByte(kSizes[0]);
    if (base <= 0) return;
    std::printf("  %-14s", side);
    for (auto size : kSizes) {
        double cost = perByte(size);
        if (cost > 0) std::printf("  %5.0f KB: %5.2fx", double(json(size).size()) / 1024, cost / base);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    bench::keepFreedMemoryInHeap();
    if (argc == 4 && std::string(argv[1]) == "--peak_child") return peakChild(argv[2], std::atoll(argv[3]));
    // Repetitions interleaved at random, so a change in the machine's load (or in the state
    // of the heap one side leaves behind) falls on both sides alike; ratios are of medians.
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter,
                              {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"}))
        return 1;

    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto size : kSizes)
        pairs.emplace_back("OursRead/" + std::to_string(size), "RapidJSONRead/" + std::to_string(size));
    pairs.emplace_back("OursWrite", "RapidJSONWrite");
    reporter.printRatios("\nratio (ours / RapidJSON, lower is better; read goal 2x at every size):", pairs);
    std::printf("cost per byte against the 100 KB document's (goal: ours within 1.15x):\n");
    printScaling(reporter, "OursRead");
    printScaling(reporter, "RapidJSONRead");
    printPeakMemory();
    return 0;
}
