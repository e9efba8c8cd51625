#include "bench/support/run_benchmarks.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace bench {

namespace {

// "--benchmark_repetitions=7" -> "--benchmark_repetitions"
std::string_view flagName(std::string_view flag) { return flag.substr(0, flag.find('=')); }

}  // namespace

bool runBenchmarks(int argc, char** argv, RatioReporter& reporter, std::initializer_list<const char*> defaults) {
    std::vector<std::string> storage;
    for (const char* flag : defaults) {
        bool named = false;
        for (int i = 1; i < argc && !named; ++i) named = flagName(argv[i]) == flagName(flag);
        if (!named) storage.emplace_back(flag);
    }
    std::vector<char*> args{argv[0]};
    for (auto& flag : storage) args.push_back(flag.data());
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace bench
