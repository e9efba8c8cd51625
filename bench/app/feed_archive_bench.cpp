// Feed archive of 1,000 entries, each with texts, two links, a geo point on every fifth,
// and a 75x75 thumbnail picture of its own (kept as PNG bytes): encoding it, writing it to
// disk the way a screen does after a merge (copy on the caller's thread, encode and atomic
// write on the writer thread, waited for), and restoring it from disk (pictures decoded
// when a row asks; the "WithPictures" run decodes all of them). The peer writes and reads
// the same data as one binary property list through libplist alone (plain dictionaries,
// same keys, the same PNG bytes), through the same atomic file write.
#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "bench/support/heap_settings.h"
#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/bitmap.h"
#include "src/app/storage/archive_writer.h"
#include "src/app/storage/feed_archiver.h"

namespace {

constexpr int kEntries = 1000;
constexpr const char* kTitle = "Bench Feed";

// Built on the first call and kept static; main calls it before any benchmark, so the 1,000
// pictures are drawn and encoded outside timing and every benchmark archives the same feed.
const std::shared_ptr<Feed>& benchFeed() {
    static auto feed = [] {
        auto f = std::make_shared<Feed>();
        f->setHost("http://127.0.0.1");
        f->links().push_back(std::make_shared<Link>("http://127.0.0.1/", "alternate", "text/html", "Home"));
        for (int i = 0; i < kEntries; ++i) {
            auto e = std::make_shared<Entry>();
            std::string n = std::to_string(i);
            e->setTitle("Story number " + n + ": something happened today");
            e->setGuid("http://127.0.0.1/story/" + n);
            e->setAuthor("Reporter " + std::to_string(i % 17));
            // Minutes run from 10 to 59 (10 + i % 50).
            e->setUpdated("Mon, 4 Jan 2010 9:" + std::to_string(10 + i % 50) + ":00 AM");
            e->setSummary("A summary of story " + n + ", long enough to look like the first lines of one.");
            // The 400 filler characters make each entry's content over 400 bytes long.
            e->setContent("<p>The body of story " + n + ".</p><p>" + std::string(400, 'x') + "</p>");
            e->setFormattedDescription("A summary of story " + n);
            e->setThumbnail("http://127.0.0.1/thumbs/" + n + ".png");
            e->links().push_back(std::make_shared<Link>("http://127.0.0.1/story/" + n, "alternate", "text/html", std::nullopt));
            e->links().push_back(std::make_shared<Link>("http://127.0.0.1/media/" + n + ".mp3", "enclosure", "audio/mpeg", std::nullopt));
            // Every fifth entry, i = 0, 5, ..., 995, 200 in all, gets a point; its latitude is
            // 52.5 + i / 1000, so i = 500 gives 53.0.
            if (i % 5 == 0) e->setGeoPoint(std::make_shared<GeoPoint>(52.5f + float(i) / 1000, 13.4f));
            auto bitmap = platform::Bitmap::create(75, 75);
            // Pixel values depend on i and wrap in 8 bits ((i * 7 + x) mod 256), so each thumbnail
            // differs from its neighbours and its PNG bytes are its own.
            for (int y = 0; y < 75; ++y)
                for (int x = 0; x < 75; ++x)
                    bitmap->setPixel(x, y, {std::uint8_t(i * 7 + x), std::uint8_t(i * 3 + y), std::uint8_t(x ^ y), 255});
            // Encoded to PNG once here; both sides store these bytes.
            auto png = platform::ImagePNGRepresentation(*platform::Image::imageWithCGImage(bitmap));
            e->setThumbnailPicture(EntryThumbnail::withPNGData(*png));
            f->entries().push_back(e);
        }
        return f;
    }();
    return feed;
}

// An absent value adds no key, rather than an empty string.
void addString(plist_t dict, const char* key, const std::optional<std::string>& value) {
    if (value) plist_dict_set_item(dict, key, plist_new_string(value->c_str()));
}

// One dictionary per link, holding only the fields it has.
plist_t linkTree(const Link& link) {
    plist_t d = plist_new_dict();
    addString(d, "link_href", link.href());
    addString(d, "link_rel", link.rel());
    addString(d, "link_type", link.type());
    addString(d, "link_title", link.title());
    return d;
}

// The same data as plain dictionaries.
plist_t feedTree(const Feed& feed) {
    plist_t root = plist_new_dict();
    plist_t entries = plist_new_array();
    for (const auto& e : feed.entries()) {
        plist_t d = plist_new_dict();
        addString(d, "entry_title", e->title());
        addString(d, "entry_content", e->content());
        plist_t links = plist_new_array();
        for (const auto& l : e->links()) plist_array_append_item(links, linkTree(*l));
        plist_dict_set_item(d, "entry_links", links);
        addString(d, "entry_guid", e->guid());
        addString(d, "entry_author", e->author());
        addString(d, "entry_updated", e->updated());
        addString(d, "entry_thumbnail", e->thumbnail());
        // The picture's PNG bytes go in as a data node, only when it has them.
        if (const platform::Data* png = e->thumbnailPicture()->pngData())
            plist_dict_set_item(d, "entry_thumbnail_image",
                                plist_new_data(reinterpret_cast<const char*>(png->data()), png->size()));
        plist_dict_set_item(d, "media_content_is_downloaded", plist_new_bool(e->mediaContentIsDownloaded()));
        addString(d, "entry_summary", e->summary());
        addString(d, "entry_formatted_description", e->formattedDescription());
        // geo_point appears only on entries that have a point.
        if (e->geoPoint()) {
            plist_t g = plist_new_dict();
            plist_dict_set_item(g, "lat", plist_new_real(e->geoPoint()->lat()));
            plist_dict_set_item(g, "lng", plist_new_real(e->geoPoint()->lng()));
            plist_dict_set_item(d, "geo_point", g);
        }
        plist_dict_set_item(d, "entry_is_saved", plist_new_bool(e->isSaved()));
        plist_dict_set_item(d, "use_host", plist_new_bool(e->useHost()));
        plist_array_append_item(entries, d);
    }
    plist_dict_set_item(root, "feed_entries", entries);
    plist_t links = plist_new_array();
    for (const auto& l : feed.links()) plist_array_append_item(links, linkTree(*l));
    plist_dict_set_item(root, "feed_links", links);
    addString(root, "feed_host", feed.host());
    return root;
}

// The peer's file sits in the documents directory, and each write replaces it.
std::string peerPath() { return platform::joinPath(platform::Sandbox::documentsDirectory(), "peer.plist"); }

void ArchiveEncode(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto data = platform::KeyedArchiver::archivedDataWithRootObject(benchFeed());
        // The last iteration's size is reported; a null result counts as 0.
        bytes = data ? data->size() : 0;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(ArchiveEncode)->Unit(benchmark::kMillisecond);

void PeerLibplistEncode(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The tree is built inside the loop, so the peer pays for gathering the feed as the
        // archive does.
        plist_t tree = feedTree(*benchFeed());
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(tree, &out, &length);
        bytes = length;
        plist_to_bin_free(out);
        plist_free(tree);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(PeerLibplistEncode)->Unit(benchmark::kMillisecond);

void ArchiveWriteToDisk(benchmark::State& state) {
    // The archive's path is looked up once; each iteration then waits for the writer thread to
    // finish that path, so the timing covers the copy here and the encode and write on that
    // thread.
    std::string path = FeedArchiver::archivePathForTitle(kTitle);
    for (auto _ : state) {
        FeedArchiver().archiveWithFeedTitle(benchFeed(), kTitle);
        ArchiveWriter::shared().waitForPath(path);
    }
}
// Real time, because the benchmark thread's CPU time would miss the writer thread's work.
BENCHMARK(ArchiveWriteToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void PeerLibplistWriteToDisk(benchmark::State& state) {
    for (auto _ : state) {
        plist_t tree = feedTree(*benchFeed());
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(tree, &out, &length);
        // The same atomic write that the archive uses, done on this thread.
        platform::writeFileAtomically(peerPath(), std::string_view(out, length));
        plist_to_bin_free(out);
        plist_free(tree);
    }
}
// Real time as well, so that the two writes are measured alike.
BENCHMARK(PeerLibplistWriteToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void ArchiveRestore(benchmark::State& state) {
    // The archive is written once before the loop; only reading it back is timed.
    FeedArchiver().archiveWithFeedTitle(benchFeed(), kTitle);
    for (auto _ : state) {
        auto feed = FeedArchiver().unarchiveWithTitle(kTitle);
        // A missing feed or a wrong entry count marks the run as failed instead of timing a
        // partial restore.
        if (!feed || feed->entries().size() != std::size_t(kEntries)) state.SkipWithError("restore failed");
    }
}
BENCHMARK(ArchiveRestore)->Unit(benchmark::kMillisecond);

void ArchiveRestoreWithPictures(benchmark::State& state) {
    FeedArchiver().archiveWithFeedTitle(benchFeed(), kTitle);
    for (auto _ : state) {
        auto feed = FeedArchiver().unarchiveWithTitle(kTitle);
        // Asking every entry for its image makes all 1,000 pictures decode inside the timing.
        for (const auto& e : feed->entries())
            if (!e->thumbnailImage()) state.SkipWithError("picture lost");
    }
}
BENCHMARK(ArchiveRestoreWithPictures)->Unit(benchmark::kMillisecond);

void PeerLibplistRestore(benchmark::State& state) {
    {
        // Written once in its own scope, so this tree and its bytes are freed before timing
        // starts.
        plist_t tree = feedTree(*benchFeed());
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(tree, &out, &length);
        platform::writeFileAtomically(peerPath(), std::string_view(out, length));
        plist_to_bin_free(out);
        plist_free(tree);
    }
    for (auto _ : state) {
        // Reads the whole file, then parses it into a new tree.
        auto bytes = platform::readFile(peerPath());
        plist_t back = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes->data()), uint32_t(bytes->size()), &back);
        // The entry count checks the parse; back is freed on every iteration.
        if (!back || plist_array_get_size(plist_dict_get_item(back, "feed_entries")) != uint32_t(kEntries))
            state.SkipWithError("peer restore failed");
        plist_free(back);
    }
}
BENCHMARK(PeerLibplistRestore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::keepFreedMemoryInHeap();
    char folder[] = "/tmp/varnex-archive-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    std::string root = folder;
    // The bundle folder is created before the sandbox is configured with it.
    platform::createDirectory(root + "/bundle");
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});
    benchFeed();  // the pictures are made before any timing

    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) {
        platform::removeItem(root);
        return 1;
    }
    // The writer thread may still hold a queued write; waiting lets the archive's size be read
    // from a finished file.
    ArchiveWriter::shared().waitUntilIdle();
    auto size = platform::fileSize(FeedArchiver::archivePathForTitle(kTitle));
    auto peerSize = platform::fileSize(peerPath());
    std::printf("\narchive of %d entries: %llu bytes (libplist plain: %llu bytes)\n", kEntries,
                (unsigned long long)size.value_or(0), (unsigned long long)peerSize.value_or(0));
    // Benchmarks run with UseRealTime are reported under a /real_time suffix, so their pairs use
    // those names.
    reporter.printRatios("ratio (feed archive / one libplist binary plist, lower is better):",
                         {{"ArchiveEncode", "PeerLibplistEncode"},
                          {"ArchiveWriteToDisk/real_time", "PeerLibplistWriteToDisk/real_time"},
                          {"ArchiveRestore", "PeerLibplistRestore"},
                          {"ArchiveRestoreWithPictures", "PeerLibplistRestore"}});
    // The scratch folder is removed after the report.
    platform::removeItem(root);
    return 0;
}
