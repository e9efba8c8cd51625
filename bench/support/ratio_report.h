// The ratio lines every benchmark program prints after its table: a console reporter that
// also keeps each benchmark's time per iteration, and prints "ours / peer" (or the inverse,
// for speeds) for the pairs the program names. One per program, used on the main thread
// after RunSpecifiedBenchmarks has returned.
//
//   bench::RatioReporter reporter;
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   reporter.printRatios("\nratio (ours / peer, lower is better):", {{"OursRead", "PeerRead"}});
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Which way a ratio is taken: time over time (lower is better), or the peer's time over
    // ours, a speed relative to the peer (higher is better).
    enum class Direction { OursOverPeer, PeerOverOurs };

    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds per iteration of the benchmark `name` (the median when repetitions were asked
    // for), or 0 when it did not run. `name` is the full name as the table shows it
    // ("OursRead/Binary/real_time"), or that name cut before any '/'-separated part
    // ("ClientDownload100MB" for "ClientDownload100MB/iterations:5/real_time").
    double seconds(const std::string& name) const;

    // Prints `title`, then a line per pair of which both benchmarks ran; pairs that did not
    // run (filtered out on the command line) are left out.
    void printRatios(const char* title, const std::vector<std::pair<std::string, std::string>>& pairs,
                     Direction direction = Direction::OursOverPeer) const;

private:
    std::map<std::string, double> seconds_;  // full benchmark name -> seconds per iteration
};

}  // namespace bench
