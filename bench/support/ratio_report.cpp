#include "bench/support/ratio_report.h"

#include <algorithm>
#include <cstdio>

namespace bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    // Seconds, so that benchmarks shown in different units still compare. The median
    // replaces the single runs when repetitions were asked for: on a shared machine one
    // disturbed repetition must not move the ratio.
    for (const auto& run : runs) {
        std::string name = run.run_name.str();
        double value = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (run.run_type == Run::RT_Iteration && !seconds_.count(name)) seconds_[name] = value;
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") seconds_[name] = value;
    }
}

double RatioReporter::seconds(const std::string& name) const {
    if (auto exact = seconds_.find(name); exact != seconds_.end()) return exact->second;
    // The name without its arguments and options: the first (in name order) that follows it with a '/'.
    std::string prefix = name + "/";
    auto it = seconds_.lower_bound(prefix);
    if (it != seconds_.end() && it->first.compare(0, prefix.size(), prefix) == 0) return it->second;
    return 0;
}

void RatioReporter::printRatios(const char* title, const std::vector<std::pair<std::string, std::string>>& pairs,
                                Direction direction) const {
    std::printf("%s\n", title);
    int oursWidth = 0, peerWidth = 0;
    for (const auto& [ours, peer] : pairs) {
        oursWidth = std::max(oursWidth, int(ours.size()));
        peerWidth = std::max(peerWidth, int(peer.size()));
    }
    const bool speed = direction == Direction::PeerOverOurs;
    for (const auto& [ours, peer] : pairs) {
        double a = seconds(ours), b = seconds(peer);
        if (a <= 0 || b <= 0) continue;
        std::printf("  %-*s %s %-*s %7.2fx\n", oursWidth, ours.c_str(), speed ? "vs" : "/", peerWidth, peer.c_str(),
                    speed ? b / a : a / b);
    }
}

}  // namespace bench
