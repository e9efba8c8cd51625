// What a reading of the runnable clock costs (the clock less the thread's wait for a core,
// read from the kernel at each page account's charge and balance), next to the clock the
// charges themselves read: the thread's CPU time. The ratio is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/runnable_clock.h"
#include "platform/foundation/work_account.h"

namespace {

void RunnableClockNow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::RunnableClock::now());
}
BENCHMARK(RunnableClockNow);

void PeerThreadCPUSeconds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::WorkAccount::threadCPUSeconds());
}
BENCHMARK(PeerThreadCPUSeconds);

void WallClockNow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::Clock::now());
}
BENCHMARK(WallClockNow);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;
    reporter.printRatios("\nratio (runnable clock / peer, lower is better):", {
        {"RunnableClockNow", "PeerThreadCPUSeconds"},
        {"RunnableClockNow", "WallClockNow"},
    });
    return 0;
}
