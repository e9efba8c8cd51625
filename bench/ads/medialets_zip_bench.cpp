// Expanding a 5 MB ad bundle of 200 files (one folder, deflated, half-compressible text)
// into the ad cache folder with MedialetsZip, which checks every name, counts the caps while
// inflating, writes into a staging folder without following links and then swaps the ad's
// folder in. Compared in the same run with a bare minizip loop writing the same entries
// straight into the target with fopen, after removing its previous output, so both leave
// one fresh copy of the folder behind.
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/medialets/ads/medialets_zip.h"
#include "tests/support/zip_builder.h"

namespace {

constexpr int kFiles = 200;
constexpr std::size_t kFileBytes = 5 * 1024 * 1024 / kFiles;

std::string root;

std::string archivePath() { return root + "/bundle.zip"; }

std::vector<testsupport::ZipEntry> bundleEntries() {
    std::vector<testsupport::ZipEntry> entries;
    std::uint32_t seed = 12345;
    for (int i = 0; i < kFiles; ++i) {
        std::string contents;
        contents.reserve(kFileBytes);
        while (contents.size() < kFileBytes) {
            seed = seed * 1664525u + 1013904223u;
            // Half random letters, half a repeated phrase: compresses like markup with images.
            contents += char('a' + (seed >> 24) % 26);
            if (contents.size() % 64 < 32) contents += "<div class=\"ad\">";
        }
        contents.resize(kFileBytes);
        entries.push_back({"ad-1/" + std::string(i % 4 == 0 ? "img/" : "") + "file" + std::to_string(i) + ".dat",
                           std::move(contents)});
    }
    return entries;
}

void OursExpandBundle(benchmark::State& state) {
    const std::string target = root + "/ours";
    platform::createDirectory(target);
    for (auto _ : state) {
        if (MedialetsZip::unzip(archivePath(), target, "ad-1") != MedialetsZip::Expanded)
            state.SkipWithError("expansion failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFiles * kFileBytes));
}
BENCHMARK(OursExpandBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

bool bareMinizipExpand(const std::string& archive, const std::string& target) {
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip) return false;
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (int more = unzGoToFirstFile(zip); ok && more == UNZ_OK; more = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        const std::string path = target + "/" + name;
        platform::createDirectory(path.substr(0, path.find_last_of('/')));
        if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
        FILE* out = std::fopen(path.c_str(), "wb");
        ok = out != nullptr;
        for (int n; ok && (n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0;)
            ok = std::fwrite(buffer.data(), 1, std::size_t(n), out) == std::size_t(n);
        if (out) std::fclose(out);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return ok;
}

void PeerBareMinizip(benchmark::State& state) {
    const std::string target = root + "/peer";
    for (auto _ : state) {
        platform::removeItem(target);
        if (!bareMinizipExpand(archivePath(), target)) state.SkipWithError("expansion failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFiles * kFileBytes));
}
BENCHMARK(PeerBareMinizip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/varnex-medialets-zip-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    root = folder;
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});
    if (!testsupport::writeZip(archivePath(), bundleEntries())) return 1;

    bench::RatioReporter reporter;
    bool ran = bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=3"});
    if (ran)
        reporter.printRatios("\nratio (MedialetsZip / bare minizip, lower is better):",
                             {{"OursExpandBundle", "PeerBareMinizip"}});
    platform::removeItem(root);
    return ran ? 0 : 1;
}
