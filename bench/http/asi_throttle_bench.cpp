// A 10 MB loopback download and a 10 MB loopback upload through ASIHTTPRequest with the
// class-wide bandwidth limit set, next to the same transfers without a limit: the achieved
// byte rate against the limit (the goal: within 10% of it, never above it by more than
// that). Real clock.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "src/http/asi_http_request.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// Measures how closely the class-wide bandwidth limit of ASIHTTPRequest holds a 10 MB loopback
// download and upload to it. Each benchmark sets the limit from its argument, starts a fresh
// window, times each request from start to finish on the main run loop, then sets the limit back
// to 0 so no later case inherits it. The achieved rate goes into a map keyed by the limit, with 0
// for no limit, and main prints both maps after the table. main routes the server's two paths and
// publishes it through the global pointer before any benchmark runs.
constexpr std::size_t kBodySize = 10u * 1024 * 1024;

// Set by main to a server on its own stack for the length of the run.
LoopbackHTTPServer* server = nullptr;
// An ordered map, so the printout lists the unlimited case (0) first, then the limits rising.
std::map<unsigned long, double> achieved;        // download: limit -> bytes per second
std::map<unsigned long, double> uploadAchieved;  // upload: limit -> bytes per second

class Waiter : public ASIHTTPRequestDelegate {
public:
    void requestFinished(const std::shared_ptr<ASIHTTPRequest>&) override { done = true; }
    // A failure also ends the wait, since runUntil only watches done.
    void requestFailed(const std::shared_ptr<ASIHTTPRequest>&) override { done = failed = true; }
    bool done = false;
    bool failed = false;
};

void ThrottledDownload(benchmark::State& state) {
    auto limit = static_cast<unsigned long>(state.range(0));
    ASIHTTPRequest::setMaxBandwidthPerSecond(limit);
    // A fresh window: bytes an earlier run counted must not be held against this one.
    ASIHTTPRequest::recordBandwidthUsage();
    // Sums just each request's start-to-finish time, leaving out building the request.
    double seconds = 0;
    for (auto _ : state) {
        auto waiter = std::make_shared<Waiter>();
        auto request = ASIHTTPRequest::requestWithURL(*platform::URL::URLWithString(server->url("/10mb")));
        request->setDelegate(waiter);
        request->setTimeOutSeconds(120);
        double start = platform::Clock::now();
        request->startAsynchronous();
        platform::RunLoop::main().runUntil([&] { return waiter->done; }, 600);
        seconds += platform::Clock::now() - start;
        // The whole 10 MB must have been read, or the rate would count bytes that never came.
        if (waiter->failed || request->totalBytesRead() != kBodySize) state.SkipWithError("download failed");
    }
    // The limit is class-wide, so it is set back to 0 before the next case runs.
    ASIHTTPRequest::setMaxBandwidthPerSecond(0);
    // At a 2,000,000 limit, one iteration of 5.3 s gives 10,485,760 / 5.3 ≈ 1.98 MB/s, a ratio of
    // about 0.99.
    double rate = double(kBodySize) * double(state.iterations()) / seconds;
    // A repeated run of the same limit overwrites its entry; the last one is printed.
    achieved[limit] = rate;
    state.counters["MB/s"] = rate / 1e6;
    if (limit) state.counters["rate/limit"] = rate / double(limit);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBodySize));
}

void ThrottledUpload(benchmark::State& state) {
    auto limit = static_cast<unsigned long>(state.range(0));
    ASIHTTPRequest::setMaxBandwidthPerSecond(limit);
    ASIHTTPRequest::recordBandwidthUsage();
    // Built once, outside timing; each request appends the same bytes.
    platform::Data body(kBodySize, 'u');
    double seconds = 0;
    for (auto _ : state) {
        auto waiter = std::make_shared<Waiter>();
        auto request = ASIHTTPRequest::requestWithURL(*platform::URL::URLWithString(server->url("/upload")));
        request->setDelegate(waiter);
        request->setTimeOutSeconds(120);
        request->setRequestMethod("POST");
        request->appendPostData(body);
        double start = platform::Clock::now();
        request->startAsynchronous();
        platform::RunLoop::main().runUntil([&] { return waiter->done; }, 600);
        seconds += platform::Clock::now() - start;
        // The server replies with the count of bytes it got, "10485760" for a full upload.
        if (waiter->failed || request->responseString() != std::to_string(kBodySize)) state.SkipWithError("upload failed");
    }
    ASIHTTPRequest::setMaxBandwidthPerSecond(0);
    double rate = double(kBodySize) * double(state.iterations()) / seconds;
    uploadAchieved[limit] = rate;
    state.counters["MB/s"] = rate / 1e6;
    if (limit) state.counters["rate/limit"] = rate / double(limit);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBodySize));
}

// One iteration suffices when limited: 10,485,760 bytes at 2,000,000 per second already take about
// 5.2 s.
BENCHMARK(ThrottledDownload)->Arg(2'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ThrottledDownload)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ThrottledDownload)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ThrottledUpload)->Arg(2'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ThrottledUpload)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    LoopbackHTTPServer http;
    HTTPServerResponse big;
    // Ten megabytes of 't', shared rather than rebuilt per response.
    big.sharedBody = std::make_shared<const std::string>(kBodySize, 't');
    big.header("Content-Type", "application/octet-stream");
    http.route("/10mb", big);
    // Answers an upload with the number of bytes it received.
    http.route("/upload", [](const testsupport::HTTPServerRequest& r) {
        return HTTPServerResponse::text(200, std::to_string(r.body.size()));
    });
    server = &http;

    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;
    std::printf("\nachieved rate against the limit (goal: within 10%%):\n");
    for (const auto& [name, rates] : {std::pair{"download", &achieved}, std::pair{"upload", &uploadAchieved}}) {
        for (const auto& [limit, rate] : *rates) {
            // Limit 0 means none, so it has no ratio to print.
            if (limit == 0)
                std::printf("  %-8s no limit          %8.1f MB/s\n", name, rate / 1e6);
            else
                std::printf("  %-8s limit %5.1f MB/s  %8.2f MB/s  ratio %.3f\n", name, limit / 1e6, rate / 1e6,
                            rate / double(limit));
        }
    }
    // Cleared before http is destroyed at the end of main.
    server = nullptr;
    return 0;
}
