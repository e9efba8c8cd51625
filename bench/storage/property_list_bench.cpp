// Property-list reading and writing of a 1 MB document (a feed-like list of dictionaries)
// through our layer (Value <-> bytes) and through libplist alone (its node tree <-> bytes),
// binary and XML, in the same run. The ratios (ours / libplist, lower is better) are
// printed after the table; the difference is the cost of converting to and from Value.
// The old-style text form is ours alone and has no peer.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/property_list.h"

namespace {

using platform::Data;
using platform::PropertyListFormat;
using platform::PropertyListSerialization;
using platform::Value;

// Target size of each format's encoding, 1,048,576 bytes.
constexpr std::size_t kTargetBytes = 1 << 20;

Value makeDocument(int entries) {
    platform::Array items;
    items.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
        // Eight keys of mixed types per entry; the thumbnail is 16 bytes all equal to i cut to 8
        // bits, so entry 300 gets 44.
        items.push_back(Value::dictionary({
            {"title", "Entry number " + std::to_string(i) + " of the feed"},
            {"link", "http://127.0.0.1/articles/" + std::to_string(i) + ".html"},
            {"guid", "urn:uuid:" + std::to_string(100000 + i)},
            {"published", platform::Date{1262304000.0 + i}},
            {"length", i * 17},
            {"rating", i * 0.25},
            {"read", i % 3 == 0},
            {"thumbnail", Data(16, std::uint8_t(i))},
        }));
    }
    // The root dictionary holds a title and the entries array.
    return Value::dictionary({{"title", "Top stories"}, {"entries", Value(std::move(items))}});
}

// The document whose encoding in `format` is about 1 MB.
const Value& document(PropertyListFormat format) {
    static std::map<PropertyListFormat, Value> docs;
    auto it = docs.find(format);
    if (it != docs.end()) return it->second;
    // A 1000-entry probe sets the scale: if it encodes to 200,000 bytes, entries = int(1000 ×
    // 1,048,576 / 200,000) = 5242, truncated.
    std::size_t probe = PropertyListSerialization::dataFromPropertyList(makeDocument(1000), format)->size();
    int entries = int(1000.0 * double(kTargetBytes) / double(probe));
    // Stored per format, so later calls return the same Value; references stay valid because
    // inserting into a std::map does not move existing elements.
    return docs[format] = makeDocument(entries);
}

const Data& encoded(PropertyListFormat format) {
    static std::map<PropertyListFormat, Data> bytes;
    auto it = bytes.find(format);
    if (it != bytes.end()) return it->second;
    // Encodes the document sized for this format once and caches the bytes; the result is
    // dereferenced without a check.
    return bytes[format] = *PropertyListSerialization::dataFromPropertyList(document(format), format);
}

// Parses our own encoding so libplist starts from the same document. Called only with Binary or
// XML; any other format would be read by the XML branch. The caller frees the tree.
plist_t libplistTree(PropertyListFormat format) {
    plist_t tree = nullptr;
    const Data& d = encoded(format);
    if (format == PropertyListFormat::Binary) plist_from_bin(reinterpret_cast<const char*>(d.data()), uint32_t(d.size()), &tree);
    else plist_from_xml(reinterpret_cast<const char*>(d.data()), uint32_t(d.size()), &tree);
    return tree;
}

void OursWrite(benchmark::State& state, PropertyListFormat format) {
    const Value& doc = document(format);
    for (auto _ : state) {
        // The full Value is encoded each iteration; the bytes reported are the cached encoding of
        // the same document.
        auto data = PropertyListSerialization::dataFromPropertyList(doc, format);
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * encoded(format).size()));
}

void OursRead(benchmark::State& state, PropertyListFormat format) {
    const Data& data = encoded(format);
    for (auto _ : state) {
        // No format is passed; the same call serves all three formats.
        auto v = PropertyListSerialization::propertyListFromData(data);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * data.size()));
}

void LibplistWrite(benchmark::State& state, PropertyListFormat format) {
    // The tree is built once from our bytes, outside the timed loop; only serializing and freeing
    // the output are timed.
    plist_t tree = libplistTree(format);
    for (auto _ : state) {
        char* out = nullptr;
        uint32_t length = 0;
        if (format == PropertyListFormat::Binary) {
            plist_to_bin(tree, &out, &length);
            plist_to_bin_free(out);
        } else {
            plist_to_xml(tree, &out, &length);
            plist_to_xml_free(out);
        }
        benchmark::DoNotOptimize(length);
    }
    plist_free(tree);
    state.SetBytesProcessed(std::int64_t(state.iterations() * encoded(format).size()));
}

void LibplistRead(benchmark::State& state, PropertyListFormat format) {
    const Data& data = encoded(format);
    for (auto _ : state) {
        plist_t tree = nullptr;
        if (format == PropertyListFormat::Binary) plist_from_bin(reinterpret_cast<const char*>(data.data()), uint32_t(data.size()), &tree);
        else plist_from_xml(reinterpret_cast<const char*>(data.data()), uint32_t(data.size()), &tree);
        benchmark::DoNotOptimize(tree);
        // Freeing each tree is timed too, as is the end of each Value v in OursRead.
        plist_free(tree);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * data.size()));
}

BENCHMARK_CAPTURE(OursWrite, Binary, PropertyListFormat::Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibplistWrite, Binary, PropertyListFormat::Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursRead, Binary, PropertyListFormat::Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibplistRead, Binary, PropertyListFormat::Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursWrite, XML, PropertyListFormat::XML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibplistWrite, XML, PropertyListFormat::XML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursRead, XML, PropertyListFormat::XML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibplistRead, XML, PropertyListFormat::XML)->Unit(benchmark::kMillisecond);
// The old-style form has no libplist peer, so it gets no pair in the ratios.
BENCHMARK_CAPTURE(OursWrite, OpenStep, PropertyListFormat::OpenStep)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursRead, OpenStep, PropertyListFormat::OpenStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;

    // encoded returns the cached bytes, or builds them here if a format's runs were filtered out.
    std::printf("\ndocument sizes: binary %zu bytes, XML %zu bytes, old-style %zu bytes\n",
                encoded(PropertyListFormat::Binary).size(), encoded(PropertyListFormat::XML).size(),
                encoded(PropertyListFormat::OpenStep).size());
    // Each pair is ours then libplist's, same operation and format.
    reporter.printRatios("ratio (ours / libplist alone, lower is better):", {
        {"OursWrite/Binary", "LibplistWrite/Binary"},
        {"OursRead/Binary", "LibplistRead/Binary"},
        {"OursWrite/XML", "LibplistWrite/XML"},
        {"OursRead/XML", "LibplistRead/XML"},
    });
    return 0;
}
