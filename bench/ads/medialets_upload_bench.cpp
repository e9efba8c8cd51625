// Building one Medialets upload of 10,000 queued events from 50 runs: grouping into runs,
// the Thrift records and their binary encoding, zlib compression, Base64 and the multipart
// body (the request the "v2m" form posts). Compared in the same run with zlib's compress
// alone on the same encoded bytes: the one step no upload can do without.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/analytics/mm_broadcaster.h"
#include "src/ads/medialets/analytics/thrift_wire.h"

namespace {

// 10,000 events spread over 50 runs, giving 200 events per run.
constexpr int kEvents = 10000;
constexpr int kRuns = 50;

std::vector<MedialetsTrackedEvent> queuedEvents() {
    std::vector<MedialetsTrackedEvent> events;
    for (int i = 0; i < kEvents; ++i) {
        MedialetsTrackedEvent e;
        // Event i belongs to run i / 200. For example, event 450 is in run 2 at position 50. Run
        // IDs and timestamps step by 3600 per run, and the timestamp also adds the position within
        // the run.
        const int run = i / (kEvents / kRuns);
        e.eventID = 800000000ull + std::uint64_t(i);
        e.runID = std::uint32_t(800000000 + run * 3600);
        e.runDuration = std::uint64_t(i % (kEvents / kRuns));
        e.eventType = "event " + std::to_string(i % 20);
        e.timestamp = platform::Date{1767225600.0 + run * 3600 + i % (kEvents / kRuns)};
        e.connStatus = "WiFiConnected";
        e.appVersion = "1.0";
        e.systemVersion = "3.1.3";
        e.stringValues = platform::Value::dictionary({{"MMAdSlot", "slot"}, {"label", "value " + std::to_string(i)}});
        e.numericValues = platform::Value::dictionary({{"count", i}});
        // Every fourth event carries one of seven ad IDs and a view-duration value.
        if (i % 4 == 0) {
            e.adID = "ad-" + std::to_string(i % 7);
            e.durationValues = platform::Value::dictionary({{"MMAdViewDuration", 2.5}});
        }
        events.push_back(std::move(e));
    }
    return events;
}

void OursUploadRequest(benchmark::State& state) {
    // Events are built once, outside the loop. Each pass builds the whole request from them.
    const auto events = queuedEvents();
    auto broadcaster = MMBroadcaster::sharedInstance();
    std::size_t bodyBytes = 0;
    for (auto _ : state) {
        auto request = broadcaster->V2M_URLRequestForEvents(events);
        // A null request records 0 bytes. The last body size is reported as body_bytes.
        bodyBytes = request ? request->httpBody().size() : 0;
        benchmark::DoNotOptimize(bodyBytes);
    }
    state.counters["body_bytes"] = double(bodyBytes);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(OursUploadRequest)->Unit(benchmark::kMillisecond);

void PeerZlibCompress(benchmark::State& state) {
    const auto events = queuedEvents();
    // The records and their encoding are produced once, outside the loop, so only compress is
    // timed, on the same bytes the upload compresses.
    const std::string encoded =
        medialets::serializeRecord(MMBroadcaster::sharedInstance()->broadcastDataForEvents(events));
    // compressBound sizes the buffer for the worst case, so compress never runs out of room.
    std::vector<Bytef> out(compressBound(uLong(encoded.size())));
    for (auto _ : state) {
        // Reset on every pass, because compress overwrites length with the compressed size.
        uLongf length = uLongf(out.size());
        int result = compress(out.data(), &length, reinterpret_cast<const Bytef*>(encoded.data()), uLong(encoded.size()));
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(length);
    }
    state.counters["encoded_bytes"] = double(encoded.size());
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(PeerZlibCompress)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/varnex-medialets-upload-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    std::string root = folder;
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});
    platform::createDirectory(platform::Sandbox::libraryDirectory());

    bench::RatioReporter reporter;
    // Five repetitions are passed in. The ratio is printed only when the benchmarks ran.
    bool ran = bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=5"});
    if (ran)
        reporter.printRatios("\nratio (our whole upload request / zlib compress alone, lower is better):",
                             {{"OursUploadRequest", "PeerZlibCompress"}});
    platform::removeItem(root);
    return ran ? 0 : 1;
}
