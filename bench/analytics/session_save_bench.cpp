// One save of an analytics session holding 1,000 events of 10 parameters each: what every
// logged event costs the main thread (the session writes itself whole to its device file).
// Compared in the same run with libplist building the same tree (the session's fields, its
// events as dictionaries) and writing it as a binary property list to a file, once through
// the same atomic write (temporary file, fsync, rename) and once as a plain write.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/sandbox.h"
#include "src/analytics/flurry_event.h"
#include "src/analytics/flurry_session.h"

namespace {

constexpr int kEvents = 1000;
constexpr int kParameters = 10;

// Ten distinct parameters per event, parameter0 to parameter9, with values numbered event * 10 +
// i: event 3 holds "value 30" to "value 39".
platform::Value eventParameters(int event) {
    platform::Value p = platform::Value::dictionary();
    for (int i = 0; i < kParameters; ++i)
        p.mutableDictionary().set("parameter" + std::to_string(i), "value " + std::to_string(event * kParameters + i));
    return p;
}

// Built once on first use and shared by every benchmark, so SessionSave saves the same 1,000
// events each time and the tree holds the same values.
std::shared_ptr<FlurrySession> session() {
    static auto s = [] {
        auto s = FlurrySession::createActiveFlurrySession("BENCHKEY0123456789AB");
        // Names repeat every 50 events; every third event, 334 in all, is timed.
        for (int i = 0; i < kEvents; ++i) s->recordEventWithParametersTimed("event " + std::to_string(i % 50), eventParameters(i), i % 3 == 0);
        return s;
    }();
    return s;
}

// The seconds since the reference date are truncated to 32 bits, with microseconds 0; a missing
// date gives 0.
plist_t dateNode(const std::optional<platform::Date>& d) {
    return plist_new_date(std::int32_t(d ? d->timeIntervalSinceReferenceDate() : 0), 0);
}

// The session as libplist nodes: the same fields, values and nesting, without the archive's
// object table.
plist_t sessionTree() {
    auto s = session();
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "startTime", dateNode(s->startTime()));
    plist_dict_set_item(root, "pauseIntervalMillis", plist_new_uint(0));
    plist_t counts = plist_new_dict();
    for (const auto& [name, count] : s->eventCounts().asDictionary())
        plist_dict_set_item(counts, name.c_str(), plist_new_uint(std::uint64_t(count.asInteger())));
    plist_dict_set_item(root, "eventCounts", counts);
    plist_t log = plist_new_array();
    for (const auto& event : s->eventLog()) {
        plist_t e = plist_new_dict();
        plist_dict_set_item(e, "name", plist_new_string(event->name().c_str()));
        plist_dict_set_item(e, "started", dateNode(event->started()));
        plist_dict_set_item(e, "timed", plist_new_bool(event->timed()));
        plist_t parameters = plist_new_dict();
        for (const auto& [key, value] : event->parameters().asDictionary())
            plist_dict_set_item(parameters, key.c_str(), plist_new_string(value.asString().c_str()));
        plist_dict_set_item(e, "parameters", parameters);
        plist_dict_set_item(e, "automaticallyEnded", plist_new_bool(false));
        plist_array_append_item(log, e);
    }
    plist_dict_set_item(root, "eventLog", log);
    plist_dict_set_item(root, "eventLogComplete", plist_new_bool(true));
    plist_dict_set_item(root, "errors", plist_new_array());
    plist_dict_set_item(root, "totalErrorCount", plist_new_uint(0));
    plist_dict_set_item(root, "adLog", plist_new_array());
    plist_dict_set_item(root, "latitude", plist_new_real(0));
    plist_dict_set_item(root, "longitude", plist_new_real(0));
    plist_dict_set_item(root, "accuracy", plist_new_real(0));
    plist_dict_set_item(root, "crashed", plist_new_bool(false));
    plist_dict_set_item(root, "apiKey", plist_new_string(s->apiKey().c_str()));
    plist_dict_set_item(root, "appVersion", plist_new_string(s->appVersion().value_or("").c_str()));
    plist_dict_set_item(root, "pageViewCount", plist_new_uint(0));
    plist_dict_set_item(root, "locale", plist_new_string(s->locale().c_str()));
    plist_dict_set_item(root, "timeZone", plist_new_string(s->timeZone().c_str()));
    plist_dict_set_item(root, "internetAvailable", plist_new_bool(true));
    // -1 converted to unsigned gives 2^64 - 1.
    plist_dict_set_item(root, "gender", plist_new_uint(std::uint64_t(-1)));
    return root;
}

// Every peer write replaces the same file in the library directory.
std::string peerPath() { return platform::joinPath(platform::Sandbox::libraryDirectory(), "peer.plist"); }

void SessionSave(benchmark::State& state) {
    auto s = session();
    // Each save writes the whole session, so its cost grows with the log.
    for (auto _ : state) s->saveToDisk();
    // Items are events, so the rate reads as events saved per second.
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(SessionSave)->Unit(benchmark::kMillisecond);

// Builds the tree, writes the bytes with `write`.
template <class Write>
void peerSave(benchmark::State& state, Write&& write) {
    for (auto _ : state) {
        plist_t tree = sessionTree();
        char* out = nullptr;
        std::uint32_t length = 0;
        // libplist allocates out, and it is released with plist_to_bin_free.
        plist_to_bin(tree, &out, &length);
        // The view points into out, so write must be done with it before the free below.
        write(std::string_view(out, length));
        plist_to_bin_free(out);
        plist_free(tree);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void PeerLibplistAtomicWrite(benchmark::State& state) {
    peerSave(state, [](std::string_view bytes) { platform::writeFileAtomically(peerPath(), bytes, nullptr, 0600); });
}
BENCHMARK(PeerLibplistAtomicWrite)->Unit(benchmark::kMillisecond);

// Opens with truncation and writes once, with no temporary file, fsync or rename; a file that
// cannot be opened is skipped silently.
void plainWrite(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void PeerLibplistPlainWrite(benchmark::State& state) {
    peerSave(state, [](std::string_view bytes) { plainWrite(peerPath(), bytes); });
}
BENCHMARK(PeerLibplistPlainWrite)->Unit(benchmark::kMillisecond);

// Where the time goes: each side's encoding alone, and the two ways of writing the
// session's own bytes.
void SessionEncodeOnly(benchmark::State& state) {
    auto s = session();
    for (auto _ : state) {
        // The keyed archive of the session, with no file write.
        auto data = platform::KeyedArchiver::archivedDataWithRootObject(platform::pointerCast<const platform::Archivable>(s));
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(SessionEncodeOnly)->Unit(benchmark::kMillisecond);

void PeerLibplistEncodeOnly(benchmark::State& state) {
    // Writing nothing leaves only tree building and encoding timed.
    peerSave(state, [](std::string_view bytes) { benchmark::DoNotOptimize(bytes.data()); });
}
BENCHMARK(PeerLibplistEncodeOnly)->Unit(benchmark::kMillisecond);

std::string sessionBytes() {
    // Encoded once, outside the timing, and copied into a string.
    auto data = platform::KeyedArchiver::archivedDataWithRootObject(platform::pointerCast<const platform::Archivable>(session()));
    return std::string(data->begin(), data->end());
}

void AtomicWriteOnly(benchmark::State& state) {
    std::string bytes = sessionBytes();
    // Both write benchmarks send the same bytes to the same path, so the difference between them
    // is the cost of the atomic write.
    for (auto _ : state) platform::writeFileAtomically(peerPath(), bytes, nullptr, 0600);
}
BENCHMARK(AtomicWriteOnly)->Unit(benchmark::kMillisecond);

void PlainWriteOnly(benchmark::State& state) {
    std::string bytes = sessionBytes();
    for (auto _ : state) plainWrite(peerPath(), bytes);
}
BENCHMARK(PlainWriteOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/varnex-session-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    std::string root = folder;
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});

    bench::RatioReporter reporter;
    // Nine repetitions in random interleaving keep a drift in disk speed from favouring one
    // benchmark.
    bool ran = bench::runBenchmarks(argc, argv, reporter,
                                    {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"});
    if (ran) {
        // The file left by the last save, read for its size; if it is absent, 0 is printed.
        auto size = platform::fileSize(FlurrySession::currentSessionFilePath());
        std::printf("\nsession file of %d events: %llu bytes\n", kEvents, static_cast<unsigned long long>(size.value_or(0)));
        reporter.printRatios("ratio (session save / libplist writing the same tree, lower is better):",
                             {{"SessionSave", "PeerLibplistAtomicWrite"}, {"SessionSave", "PeerLibplistPlainWrite"}});
        // Encoding alone on both sides, then the two kinds of write on the same bytes.
        reporter.printRatios("where the time goes:",
                             {{"SessionEncodeOnly", "PeerLibplistEncodeOnly"}, {"AtomicWriteOnly", "PlainWriteOnly"}});
    }
    platform::removeItem(root);
    return ran ? 0 : 1;
}
