// Loopback download throughput of a 100 MB body over http and https, through
// HTTPReadStream and through URLConnection, each next to curl (the Debian `curl` program)
// fetching the same URL from the same server in the same run; and requests per second
// through HTTPReadStream with and without connection reuse. The ratios are printed after
// the table (throughput: ours / curl, higher is better; requests: reuse / new connections).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/http_read_stream.h"
#include "platform/net/url_connection.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/test_certificate.h"

// The process environment, passed unchanged to each spawned curl so it runs with the benchmark's
// own variables.
extern char** environ;

namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// 100 MiB, 104,857,600 bytes: each download compares its received count with this and reports
// iterations times this as bytes processed, so 5 iterations count 524,288,000 bytes.
constexpr std::size_t kBodySize = 100 * 1024 * 1024;
// Sequential GETs per Requests iteration; main divides this by the seconds of one iteration, so
// 0.05 s gives 4000 requests per second.
constexpr int kRequestsPerIteration = 200;

struct Peers {
    // Declared first, so the CA file override built from the shared test certificate exists before
    // either server is constructed and is destroyed after both.
    testsupport::CAFileOverride trust{testsupport::TestCertificate::shared().certificatePath()};
    LoopbackHTTPServer http;
    LoopbackHTTPServer https{{.tls = true}};
    Peers() {
        // One body string, built once; the same shared pointer goes into the response that is
        // routed on both servers.
        auto body = std::make_shared<const std::string>(kBodySize, 'v');
        HTTPServerResponse big;
        big.sharedBody = body;
        big.header("Content-Type", "application/octet-stream");
        HTTPServerResponse small = HTTPServerResponse::text(200, "ok");
        for (auto* server : {&http, &https}) {
            server->route("/100mb", big);
            server->route("/small", small);
        }
    }
    std::string url(bool tls, const char* path) { return (tls ? https : http).url(path); }
};

// Set by main to a Peers on its stack before the benchmarks run; the benchmark functions
// dereference it without a check.
Peers* peers = nullptr;

platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }

// Reads a stream to its end, discarding the bytes; answers the count.
std::size_t drain(const std::shared_ptr<platform::HTTPReadStream>& stream) {
    std::size_t total = 0;
    bool done = false;
    std::vector<std::uint8_t> buffer(256 * 1024);
    // The client captures total, done and buffer by reference; drain waits for done and clears the
    // client before returning, so no event reaches these locals after they are gone.
    stream->setClient([&](platform::HTTPReadStream& s, platform::StreamEvent e) {
        if (e == platform::StreamEvent::HasBytesAvailable) {
            // Reads until read gives zero or less, so one HasBytesAvailable event takes everything
            // ready; a negative result ends the loop without being added.
            for (long n; (n = s.read(buffer.data(), buffer.size())) > 0;) total += std::size_t(n);
        } else if (e == platform::StreamEvent::EndEncountered || e == platform::StreamEvent::ErrorOccurred) {
            // Errors also set done, so a failure ends the wait at once with a short total, which
            // callers detect by comparing with kBodySize.
            done = true;
        }
    });
    stream->scheduleInRunLoop(platform::RunLoop::current(), platform::kDefaultMode);
    stream->open();
    platform::RunLoop::current().runUntil([&] { return done; }, 600);
    // Drops the lambda holding references to this frame; Requests keeps the stream alive after
    // drain returns, in previous.
    stream->setClient(nullptr);
    return total;
}

void ReadStreamDownload(benchmark::State& state, bool tls) {
    for (auto _ : state) {
        auto stream = platform::HTTPReadStream::createForHTTPRequest(
            platform::HTTPMessage::createRequest("GET", url(peers->url(tls, "/100mb"))));
        // A fresh stream and request each iteration; the whole 100 MiB must arrive or the run is
        // marked as an error.
        if (drain(stream) != kBodySize) state.SkipWithError("short body");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBodySize));
}

// Delegate that only tallies received bytes; done is set on finish and on failure alike, so the
// wait ends either way and the byte count tells them apart.
struct Counter : platform::URLConnectionDelegate {
    std::size_t total = 0;
    bool done = false;
    void connectionDidReceiveData(platform::URLConnection&, const platform::Data& d) override { total += d.size(); }
    void connectionDidFinishLoading(platform::URLConnection&) override { done = true; }
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error&) override { done = true; }
};

void URLConnectionDownload(benchmark::State& state, bool tls) {
    for (auto _ : state) {
        auto counter = std::make_shared<Counter>();
        platform::URLConnection::connectionWithRequest(platform::URLRequest(url(peers->url(tls, "/100mb"))), counter);
        platform::RunLoop::current().runUntil([&] { return counter->done; }, 600);
        if (counter->total != kBodySize) state.SkipWithError("short body");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBodySize));
}

void CurlDownload(benchmark::State& state, bool tls) {
    std::string address = peers->url(tls, "/100mb");
    std::string caFile = testsupport::TestCertificate::shared().certificatePath();
    for (auto _ : state) {
        // -s hides progress, -f turns HTTP errors into a nonzero exit, -o /dev/null discards the
        // body; the exit status alone then tells success.
        std::vector<std::string> args = {"curl", "-s", "-f", "-o", "/dev/null", "--cacert", caFile, address};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        // Searches PATH; start-up and exit of the process fall inside the timed loop, so curl's
        // figure includes them. A spawn failure stops the loop.
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("curl is not installed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Success only on a normal exit with status 0; a signal or any other code marks the run.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBodySize));
}

void Requests(benchmark::State& state, bool reuse) {
    std::string address = peers->url(false, "/small");
    for (auto _ : state) {
        std::shared_ptr<platform::HTTPReadStream> previous;
        for (int i = 0; i < kRequestsPerIteration; ++i) {
            auto stream =
                platform::HTTPReadStream::createForHTTPRequest(platform::HTTPMessage::createRequest("GET", url(address)));
            // Every stream in reuse mode asks for a persistent connection and carries the same
            // stream ID, 1.
            if (reuse) {
                stream->setShouldAttemptPersistentConnection(true);
                stream->setStreamID(1);
            }
            drain(stream);
            if (previous) previous->close();  // after the new stream took its connection over
            previous = stream;
        }
        // previous starts empty in each iteration, so the last stream is closed here, before the
        // next iteration's first request.
        if (previous) previous->close();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kRequestsPerIteration);
}

// Wall time, because curl's work happens in a child process that this process's CPU time would
// miss; downloads run a fixed 5 iterations each.
BENCHMARK_CAPTURE(ReadStreamDownload, http, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(URLConnectionDownload, http, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(CurlDownload, http, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(ReadStreamDownload, https, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(URLConnectionDownload, https, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(CurlDownload, https, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(Requests, reuse, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Requests, new_connections, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    Peers servers;
    peers = &servers;
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;
    reporter.printRatios("\nthroughput ratio (ours / curl, same server, higher is better; goal >= 0.8):",
                         {
                             {"ReadStreamDownload/http", "CurlDownload/http"},
                             {"URLConnectionDownload/http", "CurlDownload/http"},
                             {"ReadStreamDownload/https", "CurlDownload/https"},
                             {"URLConnectionDownload/https", "CurlDownload/https"},
                         },
                         bench::RatioReporter::Direction::PeerOverOurs);
    double reuse = reporter.seconds("Requests/reuse"), fresh = reporter.seconds("Requests/new_connections");
    // Printed only when both times are positive; for example 0.05 s with reuse and 0.1 s with new
    // connections print 4000, 2000 and a ratio of 2.00.
    if (reuse > 0 && fresh > 0)
        std::printf("\nrequests per second: reuse %.0f, new connections %.0f (reuse / new %.2f)\n",
                    kRequestsPerIteration / reuse, kRequestsPerIteration / fresh, fresh / reuse);
    return 0;
}
