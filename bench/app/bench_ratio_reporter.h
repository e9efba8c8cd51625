// A console reporter that also keeps each benchmark's mean time, so a program can print
// its ratios against the peer after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void printRatios(const char* title, const std::vector<std::pair<const char*, const char*>>& pairs) const {
        std::printf("%s\n", title);
        for (const auto& [ours, peer] : pairs) {
            auto a = times.find(ours), b = times.find(peer);
            if (a == times.end() || b == times.end() || b->second <= 0) continue;
            std::printf("  %-28s / %-28s %7.2fx\n", ours, peer, a->second / b->second);
        }
    }
};
