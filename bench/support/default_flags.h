// Command-line defaults for comparison benchmarks: flags a benchmark program wants unless
// the command line names them itself (repetitions, random interleaving, ...). Call it in
// place of benchmark::Initialize.
//
//   bench::initialize(argc, argv, {"--benchmark_repetitions=7",
//                                  "--benchmark_enable_random_interleaving=true"});
#pragma once

#include <initializer_list>

namespace bench {

// Initializes Google Benchmark with `defaults` before the program's own arguments (a flag
// named on the command line wins). False when an argument is not understood.
bool initialize(int argc, char** argv, std::initializer_list<const char*> defaults);

}  // namespace bench
