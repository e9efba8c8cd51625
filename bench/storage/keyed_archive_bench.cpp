// Keyed archives of 10,000 small objects (link-like records: two strings, an integer, a
// flag and a date) held by one root object: writing the archive to bytes and reading it
// back into objects. For scale, the same records as plain dictionaries go through
// libplist alone (node tree <-> binary bytes); the ratios are printed after the table.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/keyed_archiver.h"

namespace {

using platform::Archivable;
using platform::Data;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;

// Records built, checked after decoding and counted as items processed per iteration.
constexpr int kObjects = 10000;

// The decoding constructor reads the same five keys encodeWithCoder writes, so the two must change
// together.
struct Record : Archivable {
    std::string href;
    std::string type;
    std::int32_t length = 0;
    bool seen = false;
    platform::Date updated;
    Record() = default;
    // Absent strings become empty and an absent date becomes Date{}.
    explicit Record(KeyedUnarchiver& c)
        : href(c.decodeStringForKey("href").value_or("")),
          type(c.decodeStringForKey("type").value_or("")),
          length(c.decodeInt32ForKey("length")),
          seen(c.decodeBoolForKey("seen")),
          updated(c.decodeDateForKey("updated").value_or(platform::Date{})) {}
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeObjectForKey(href, "href");
        c.encodeObjectForKey(type, "type");
        c.encodeInt32ForKey(length, "length");
        c.encodeBoolForKey(seen, "seen");
        c.encodeObjectForKey(updated, "updated");
    }
};

struct Collection : Archivable {
    std::vector<std::shared_ptr<Record>> records;
    Collection() = default;
    // An absent array becomes empty, which ArchiveRead's size check reports as a failed decode.
    explicit Collection(KeyedUnarchiver& c)
        : records(c.decodeArrayOfObjectsOfClassForKey<Record>("records").value_or(std::vector<std::shared_ptr<Record>>{})) {}
    void encodeWithCoder(KeyedArchiver& c) const override { c.encodeArrayOfObjectsForKey(records, "records"); }
};

VNX_REGISTER_ARCHIVABLE(Record, "Record");
VNX_REGISTER_ARCHIVABLE(Collection, "Collection");

// Built once and shared by ArchiveWrite, archive() and plainTree, so all work from the same 10,000
// records.
const std::shared_ptr<Collection>& collection() {
    static auto c = [] {
        auto c = std::make_shared<Collection>();
        for (int i = 0; i < kObjects; ++i) {
            auto r = std::make_shared<Record>();
            // Record 3, for example, gets href .../media/3.mp3, length 300, seen false and updated
            // the base time plus 3 seconds.
            r->href = "http://127.0.0.1/media/" + std::to_string(i) + ".mp3";
            r->type = "audio/mpeg";
            r->length = i * 100;
            r->seen = i % 2 == 0;
            r->updated = platform::Date{1262304000.0 + i};
            c->records.push_back(r);
        }
        return c;
    }();
    return c;
}

// Encoded once on first call and cached; the result of archivedDataWithRootObject is dereferenced
// without a check.
const Data& archive() {
    static Data d = *KeyedArchiver::archivedDataWithRootObject(collection());
    return d;
}

// The caller owns the returned tree and frees it with plist_free.
plist_t plainTree() {
    plist_t array = plist_new_array();
    for (const auto& r : collection()->records) {
        plist_t d = plist_new_dict();
        plist_dict_set_item(d, "href", plist_new_string(r->href.c_str()));
        plist_dict_set_item(d, "type", plist_new_string(r->type.c_str()));
        // Lengths here run 0 to 999,900, so the cast to unsigned keeps every value.
        plist_dict_set_item(d, "length", plist_new_uint(std::uint64_t(r->length)));
        plist_dict_set_item(d, "seen", plist_new_bool(r->seen));
        // Whole seconds only: the cast drops any fraction and the microsecond part is 0.
        plist_dict_set_item(d, "updated", plist_new_date(int32_t(r->updated.timeIntervalSinceReferenceDate()), 0));
        plist_array_append_item(array, d);
    }
    return array;
}

void ArchiveWrite(benchmark::State& state) {
    for (auto _ : state) {
        // The whole archive is rebuilt from the objects each iteration; the result is only kept
        // alive for the optimizer.
        auto data = KeyedArchiver::archivedDataWithRootObject(collection());
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ArchiveWrite)->Unit(benchmark::kMillisecond);

void ArchiveRead(benchmark::State& state) {
    for (auto _ : state) {
        auto c = KeyedUnarchiver::unarchiveObjectWithData<Collection>(archive());
        // Fails the run if decoding gave nothing or lost any of the 10,000 records.
        if (!c || c->records.size() != std::size_t(kObjects)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ArchiveRead)->Unit(benchmark::kMillisecond);

void PeerLibplistBuildAndWrite(benchmark::State& state) {
    for (auto _ : state) {
        // Tree building is inside the timed loop, matching ArchiveWrite, which also starts from
        // objects.
        plist_t tree = plainTree();
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(tree, &out, &length);
        plist_to_bin_free(out);
        plist_free(tree);
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(PeerLibplistBuildAndWrite)->Unit(benchmark::kMillisecond);

void PeerLibplistRead(benchmark::State& state) {
    // Bytes are produced once outside the loop, so only plist_from_bin and freeing its tree are
    // timed.
    plist_t tree = plainTree();
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &bytes, &length);
    plist_free(tree);
    for (auto _ : state) {
        plist_t back = nullptr;
        plist_from_bin(bytes, length, &back);
        benchmark::DoNotOptimize(back);
        plist_free(back);
    }
    plist_to_bin_free(bytes);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(PeerLibplistRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;

    std::printf("\narchive of %d objects: %zu bytes\n", kObjects, archive().size());
    // Pairs write with write and read with read.
    reporter.printRatios("ratio (keyed archive / plain dictionaries through libplist, lower is better):",
                         {{"ArchiveWrite", "PeerLibplistBuildAndWrite"}, {"ArchiveRead", "PeerLibplistRead"}});
    return 0;
}
