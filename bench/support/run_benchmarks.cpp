/*
 * Builds Google Benchmark's argument list from the defaults the command line does not name,
 * followed by the program's own arguments except --busy_neighbours, which it parses itself. It
 * then initializes the library, refuses unknown flags, and runs the benchmarks with the busy
 * threads alive only for that run.
 */
#include "bench/support/run_benchmarks.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

namespace {

// "--benchmark_repetitions=7" -> "--benchmark_repetitions"
std::string_view flagName(std::string_view flag) { return flag.substr(0, flag.find('=')); }

constexpr std::string_view kBusyNeighboursFlag = "--busy_neighbours=";

// Threads that spin on the machine's cores for as long as the benchmarks run, so that a
// figure can be taken on purpose with every core contended, as on a busy machine.
class BusyNeighbours {
public:
    explicit BusyNeighbours(int count) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                    for (int spin = 0; spin < 10000; ++spin) benchmark::DoNotOptimize(spin);
                }
            });
    }
    ~BusyNeighbours() {
        // Each thread checks stop_ between bursts of 10000 spins, so it ends within one burst
        // after this store.
        stop_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace

bool runBenchmarks(int argc, char** argv, RatioReporter& reporter, std::initializer_list<const char*> defaults) {
    // The kept defaults live here while args holds pointers into them, so this must outlive
    // Initialize and the run.
    std::vector<std::string> storage;
    for (const char* flag : defaults) {
        bool named = false;
        // A default is dropped when any argument has the same name before '=', so
        // "--benchmark_repetitions=3" beats "--benchmark_repetitions=7".
        for (int i = 1; i < argc && !named; ++i) named = flagName(argv[i]) == flagName(flag);
        if (!named) storage.emplace_back(flag);
    }
    std::vector<char*> args{argv[0]};
    for (auto& flag : storage) args.push_back(flag.data());
    int neighbours = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!arg.starts_with(kBusyNeighboursFlag)) {
            args.push_back(argv[i]);
            continue;
        }
        std::string_view value = arg.substr(kBusyNeighboursFlag.size());
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), neighbours);
        // The whole value must be digits in range, so "4x", "-1" and "300" are refused. A repeated
        // flag keeps its last value.
        if (error != std::errc() || end != value.data() + value.size() || neighbours < 0 || neighbours > 256) {
            std::fprintf(stderr, "%s: %.*s wants a number of threads from 0 to 256\n", argv[0], int(arg.size()), arg.data());
            return false;
        }
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
    if (neighbours > 0) std::printf("busy neighbours: %d spinning threads for the whole run\n", neighbours);
    {
        // The scope ends the spinning threads before Shutdown.
        BusyNeighbours busy(neighbours);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return true;
}

}  // namespace bench
