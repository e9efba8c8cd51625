// Dictionary index costs with keys a peer chose to collide, next to ordinary keys in the same
// run: 30,000 insertions, 200 erasures among 8,000 entries and 10,000 among 30,000. The
// chosen keys share the low 12 bits of the standard library's unseeded string hash, the
// bits that placed a key in the table when the index was addressed by that hash. The ratios
// (chosen keys / ordinary keys) are printed after the table: near 1 when the keys' choice
// buys the peer nothing. Both kinds run in the same heap, one that keeps what is freed, and
// in repetitions interleaved at random, so that neither pays alone for memory the system
// hands back and faults in again (which made the first one to run look ten times slower).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/heap_settings.h"
#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/value.h"

namespace {

constexpr std::size_t kChosenBits = 12;

const std::vector<std::string>& chosenKeys() {
    static const std::vector<std::string> keys = [] {
        const std::size_t mask = (std::size_t(1) << kChosenBits) - 1;
        std::vector<std::string> made;
        for (std::size_t i = 0; made.size() < 30'000; ++i) {
            std::string key = "member" + std::to_string(i);
            if ((std::hash<std::string_view>{}(key) & mask) == 0) made.push_back(std::move(key));
        }
        return made;
    }();
    return keys;
}

const std::vector<std::string>& ordinaryKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> made;
        // As long as the chosen ones, so both kinds of key are kept in the same way.
        for (std::size_t i = 0; i < 30'000; ++i) made.push_back("member" + std::to_string(i * 4096 + 1));
        return made;
    }();
    return keys;
}

const std::vector<std::string>& keysOf(bool chosen) { return chosen ? chosenKeys() : ordinaryKeys(); }

platform::Dictionary built(const std::vector<std::string>& keys, std::size_t count) {
    platform::Dictionary d;
    for (std::size_t i = 0; i < count; ++i) d.set(keys[i], int(i));
    return d;
}

void Insert30000(benchmark::State& state, bool chosen) {
    const auto& keys = keysOf(chosen);
    for (auto _ : state) {
        platform::Dictionary d = built(keys, 30'000);
        benchmark::DoNotOptimize(d.size());
    }
}

// Erases `erased` entries, spread evenly, from a dictionary of `entries`.
void Erase(benchmark::State& state, bool chosen, std::size_t erased, std::size_t entries) {
    const auto& keys = keysOf(chosen);
    const std::size_t stride = entries / erased;
    for (auto _ : state) {
        state.PauseTiming();
        platform::Dictionary d = built(keys, entries);
        state.ResumeTiming();
        for (std::size_t i = 0; i < erased; ++i) d.erase(keys[i * stride]);
        benchmark::DoNotOptimize(d.size());
        state.PauseTiming();
        d.clear();
        state.ResumeTiming();
    }
}

void Erase200Of8000(benchmark::State& state, bool chosen) { Erase(state, chosen, 200, 8'000); }
void Erase10000Of30000(benchmark::State& state, bool chosen) { Erase(state, chosen, 10'000, 30'000); }

BENCHMARK_CAPTURE(Insert30000, Chosen, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Insert30000, Ordinary, false)->Unit(benchmark::kMillisecond);
// The erasures take microseconds against the milliseconds of the untimed build before them:
// a fixed count of iterations keeps a repetition to a second or so.
BENCHMARK_CAPTURE(Erase200Of8000, Chosen, true)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK_CAPTURE(Erase200Of8000, Ordinary, false)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK_CAPTURE(Erase10000Of30000, Chosen, true)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(Erase10000Of30000, Ordinary, false)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    bench::keepFreedMemoryInHeap();
    chosenKeys();  // made once, before any timing
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"}))
        return 1;
    reporter.printRatios("\nratio (chosen keys / ordinary keys, lower is better):", {
        {"Insert30000/Chosen", "Insert30000/Ordinary"},
        {"Erase200Of8000/Chosen", "Erase200Of8000/Ordinary"},
        {"Erase10000Of30000/Chosen", "Erase10000Of30000/Ordinary"},
    });
    return 0;
}
