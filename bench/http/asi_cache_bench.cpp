// The download cache's latency next to plain files holding the same body: storing a
// response (headers property list and body, both written atomically) against writing the
// body once (plainly, and atomically), and looking a response up (headers and body)
// against reading the body file. Bodies of 16 KB and 1 MB. After the table: the cache's
// time / the plain file's time (lower is better).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "src/http/asi_download_cache.h"
#include "src/http/asi_http_request.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

// Holds what every benchmark here reads: main fills one Fixture on its stack with a scratch
// folder, a cache stored under it, and for each body size a request already answered by a loopback
// server plus the same body as plain bytes, then points the global fixture at it for the run. The
// store and lookup benchmarks go through the cache with those finished requests, while the plain
// ones write or read the matching body as a file in the same folder. Each benchmark finds its
// entries by its argument, so the sizes registered below must be keys main put in both maps, or
// at() throws.
struct Fixture {
    std::string folder;
    std::shared_ptr<ASIDownloadCache> cache = std::make_shared<ASIDownloadCache>();
    std::map<std::size_t, std::shared_ptr<ASIHTTPRequest>> requests;  // a finished request per body size
    std::map<std::size_t, platform::Data> bodies;
};

// Points at main's Fixture only while runBenchmarks runs; every benchmark dereferences it
// unchecked.
Fixture* fixture = nullptr;

// Reports the argument as bytes per iteration: at 16384 and 1,000 iterations, 16,384,000 bytes.
void countBytes(benchmark::State& state) { state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0)); }

void CacheStore(benchmark::State& state) {
    auto& request = *fixture->requests.at(std::size_t(state.range(0)));
    // The same finished request is stored on every iteration, so each pass repeats the whole store
    // of headers and body.
    for (auto _ : state) fixture->cache->storeResponseForRequest(request, 0);
    countBytes(state);
}

void CacheLookup(benchmark::State& state) {
    auto& request = *fixture->requests.at(std::size_t(state.range(0)));
    // Stored once before timing so the loop only measures the lookup of both headers and body.
    fixture->cache->storeResponseForRequest(request, 0);
    for (auto _ : state) {
        auto headers = fixture->cache->cachedHeadersForRequest(request);
        auto body = fixture->cache->cachedResponseDataForRequest(request);
        benchmark::DoNotOptimize(headers);
        benchmark::DoNotOptimize(body);
        // A missing body or one of the wrong length marks the run as an error rather than timing a
        // miss.
        if (!body || body->size() != std::size_t(state.range(0))) state.SkipWithError("not cached");
    }
    countBytes(state);
}

void PlainWrite(benchmark::State& state) {
    const auto& body = fixture->bodies.at(std::size_t(state.range(0)));
    std::string path = platform::joinPath(fixture->folder, "plain.bin");
    for (auto _ : state) {
        // Truncates and rewrites the one file in place, with no second file, as the baseline the
        // atomic write is held against.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
    }
    countBytes(state);
}

void AtomicWrite(benchmark::State& state) {
    const auto& body = fixture->bodies.at(std::size_t(state.range(0)));
    std::string path = platform::joinPath(fixture->folder, "atomic.bin");
    for (auto _ : state) platform::writeFileAtomically(path, body, nullptr, 0600);
    countBytes(state);
}

void PlainRead(benchmark::State& state) {
    std::string path = platform::joinPath(fixture->folder, "read.bin");
    // Written once, untimed; the loop reads the whole file back each time.
    platform::writeFileAtomically(path, fixture->bodies.at(std::size_t(state.range(0))));
    for (auto _ : state) {
        auto body = platform::readFile(path);
        benchmark::DoNotOptimize(body);
    }
    countBytes(state);
}

// Each Arg is a body size and must match a key main fills in the fixture's maps.
BENCHMARK(CacheStore)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainWrite)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(AtomicWrite)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(CacheLookup)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainRead)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    // mkdtemp rewrites the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/asi-cache-bench-XXXXXX";
    Fixture f;
    f.folder = ::mkdtemp(pattern);
    f.cache->setStoragePath(platform::joinPath(f.folder, "cache"));

    // Real responses, fetched once from a loopback server, are what the cache stores.
    LoopbackHTTPServer server;
    for (std::size_t size : {std::size_t(16384), std::size_t(1 << 20)}) {
        std::string body(size, 'c');
        // Letters vary with position: i=0 gives 'a', i=1 gives 31%26=5, 'f', i=97 gives
        // (3007+1)%26=18, 's'.
        for (std::size_t i = 0; i < size; ++i) body[i] = char('a' + (i * 31 + i / 97) % 26);
        std::string path = "/body" + std::to_string(size);
        server.route(path, HTTPServerResponse::text(200, body)
                               .header("Etag", "\"e" + std::to_string(size) + "\"")
                               .header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"));
        auto request = ASIHTTPRequest::requestWithURL(*platform::URL::URLWithString(server.url(path)));
        // Synchronous, so the request has its whole response before it is kept for the cache.
        request->startSynchronous();
        f.requests[size] = request;
        f.bodies[size] = platform::Data(body.begin(), body.end());
    }
    fixture = &f;

    bench::RatioReporter reporter;
    bool ran = bench::runBenchmarks(argc, argv, reporter);
    if (ran) {
        std::vector<std::pair<std::string, std::string>> pairs;
        // Benchmark names take the argument after a slash, so "CacheStore/1048576" is the 1 << 20
        // case.
        for (const char* size : {"/16384", "/1048576"}) {
            pairs.emplace_back(std::string("CacheStore") + size, std::string("PlainWrite") + size);
            pairs.emplace_back(std::string("CacheStore") + size, std::string("AtomicWrite") + size);
            pairs.emplace_back(std::string("CacheLookup") + size, std::string("PlainRead") + size);
        }
        reporter.printRatios("\ncache time / plain file time (lower is better):", pairs);
    }
    // Cleared before the folder is removed, so nothing can reach a fixture whose files are gone.
    fixture = nullptr;
    platform::removeItem(f.folder);
    return ran ? 0 : 1;
}
