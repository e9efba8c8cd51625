// The body of every comparison benchmark program: reads the command line, runs the
// benchmarks it selects through the program's ratio reporter, and shuts the library down,
// leaving the reporter's figures for the ratio lines printed after the table.
//
//   bench::RatioReporter reporter;
//   if (!bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=7"})) return 1;
//   reporter.printRatios("\nratio (ours / peer, lower is better):", {{"OursRead", "PeerRead"}});
#pragma once

#include <initializer_list>

#include "bench/support/ratio_report.h"

namespace bench {

// `defaults` are flags the program wants unless its command line names them itself
// (repetitions, random interleaving, ...). "--busy_neighbours=N" keeps N threads spinning
// on the machine's cores while the benchmarks run (a busy machine, on purpose). False,
// with nothing run, when an argument is not understood.
bool runBenchmarks(int argc, char** argv, RatioReporter& reporter, std::initializer_list<const char*> defaults = {});

}  // namespace bench
