// A 1 MB JSON document (ad-reply-like objects) read and written through our reader and
// writer and through RapidJSON's DOM, in the same run. The ratios (ours / RapidJSON, lower
// is better) are printed after the table.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "src/formats/json_data_serializer.h"
#include "src/formats/json_deserializer.h"

namespace {

constexpr std::size_t kTargetBytes = 1 << 20;

const platform::Data& json() {
    static platform::Data data = [] {
        std::string s = "{\"status\":\"ok\",\"version\":3,\"ads\":[";
        for (int i = 0; s.size() < kTargetBytes; ++i) {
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
        return platform::dataFromString(s);
    }();
    return data;
}

void OursRead(benchmark::State& state) {
    CJSONDeserializer reader;
    for (auto _ : state) {
        auto value = reader.deserialize(json());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * json().size()));
}

void RapidJSONRead(benchmark::State& state) {
    std::string text(json().begin(), json().end());
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * json().size()));
}

void OursWrite(benchmark::State& state) {
    auto value = *CJSONDeserializer().deserialize(json());
    CJSONDataSerializer writer;
    for (auto _ : state) {
        auto bytes = writer.serializeObject(value);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * json().size()));
}

void RapidJSONWrite(benchmark::State& state) {
    std::string text(json().begin(), json().end());
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetSize());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * json().size()));
}

BENCHMARK(OursRead)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJSONRead)->Unit(benchmark::kMillisecond);
BENCHMARK(OursWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJSONWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Repetitions interleaved at random, so a change in the machine's load (or in the state
    // of the heap one side leaves behind) falls on both sides alike; ratios are of medians.
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter,
                              {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"}))
        return 1;

    std::printf("\nJSON document: %zu bytes\n", json().size());
    reporter.printRatios("ratio (ours / RapidJSON, lower is better; read goal 2x):",
                         {{"OursRead", "RapidJSONRead"}, {"OursWrite", "RapidJSONWrite"}});
    return 0;
}
