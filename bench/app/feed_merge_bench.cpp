// Merging a 1,000-entry download into a 1,000-entry feed: 900 entries of the download are
// already held (their thumbnails, media flags and kinds carry over), 100 are new, and the
// 100 held entries the download no longer has are carried over at the end. For scale, the
// same merge done as the algorithm reads literally (for each held entry, search the
// download from the top) is the peer.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/ui/bitmap.h"
#include "src/app/model/feed.h"

namespace {

constexpr int kEntries = 1000;
constexpr int kLimit = 2000;  // no trimming: the merge itself is measured

std::shared_ptr<Entry> entry(int n, bool withPicture) {
    static auto picture = platform::Image::imageWithCGImage(platform::Bitmap::create(75, 75));
    auto e = std::make_shared<Entry>();
    e->setGuid("http://127.0.0.1/story/" + std::to_string(n));
    e->setTitle("Story number " + std::to_string(n));
    e->setThumbnail("http://127.0.0.1/thumbs/" + std::to_string(n) + ".png");
    e->setSummary("A summary of story " + std::to_string(n) + ", long enough to look like one.");
    if (withPicture) {
        e->setThumbnailImage(picture);
        e->setMediaContentIsDownloaded(n % 3 == 0);
    }
    return e;
}

// Held: stories 0..999; download: stories 100..1099.
std::pair<std::shared_ptr<Feed>, std::shared_ptr<Feed>> feeds() {
    auto held = std::make_shared<Feed>(), fresh = std::make_shared<Feed>();
    for (int i = 0; i < kEntries; ++i) held->entries().push_back(entry(i, true));
    for (int i = kEntries + 99; i >= 100; --i) fresh->entries().push_back(entry(i, false));
    return {held, fresh};
}

// The merge as its steps read, searching the download from the top for every held entry.
void literalMerge(Feed& held, Feed& fresh) {
    auto& merged = fresh.entries();
    for (const auto& old : held.entries()) {
        std::shared_ptr<Entry> match;
        if (old->guid())
            for (const auto& candidate : merged)
                if (candidate->guid() && *candidate->guid() == *old->guid()) {
                    match = candidate;
                    break;
                }
        if (match) {
            bool same = old->thumbnail() && match->thumbnail() && *old->thumbnail() == *match->thumbnail();
            match->setThumbnailPicture(same ? old->thumbnailPicture() : nullptr);
            match->setMediaContentIsDownloaded(old->mediaContentIsDownloaded());
            match->setType(old->type());
        } else {
            merged.push_back(old);
        }
    }
    held.setEntries(merged);
    held.setLinks(fresh.links());
}

void MergeFeed(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto [held, fresh] = feeds();
        state.ResumeTiming();
        held->mergeFeedKeeping(*fresh, kLimit);
        if (held->entries().size() != std::size_t(kEntries + 100)) state.SkipWithError("wrong merge");
        state.PauseTiming();
        held.reset();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(MergeFeed)->Unit(benchmark::kMicrosecond);

void PeerLiteralMerge(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto [held, fresh] = feeds();
        state.ResumeTiming();
        literalMerge(*held, *fresh);
        if (held->entries().size() != std::size_t(kEntries + 100)) state.SkipWithError("wrong merge");
        state.PauseTiming();
        held.reset();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(PeerLiteralMerge)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;
    reporter.printRatios("\nratio (lower is better):", {{"MergeFeed", "PeerLiteralMerge"}});
    return 0;
}
