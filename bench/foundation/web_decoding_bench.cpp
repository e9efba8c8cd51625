// A megabyte of text in each of four legacy encodings of the web read to UTF-8: our decoders
// (the standard's algorithms over its indexes, a table look-up per character) against ICU's
// converter of the same encoding and the UTF-16 to UTF-8 step after it, the decoding before. Text iconv wrote from
// news-like lines of the script, with ASCII markup between, as a feed or a page holds it.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <string>
#include <string_view>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/web_encodings.h"

namespace {

struct Sample {
    const char* iconvName;
    const char* icuName;
    platform::WebEncoding encoding;
    const char* line;  // UTF-8
};

const Sample kSamples[] = {
    {"CP1251", "windows-1251", platform::WebEncoding::Windows1251, "<p>Новости дня: погода в Москве, «курс» — 5 €</p>\n"},
    {"GBK", "gb18030", platform::WebEncoding::GBK, "<p>今日新闻：天气预报，朱镕基 陶喆</p>\n"},
    {"CP932", "windows-31j", platform::WebEncoding::ShiftJIS, "<p>今日のニュース：天気予報 ｱｲｳ</p>\n"},
    {"BIG5-HKSCS", "Big5-HKSCS", platform::WebEncoding::Big5, "<p>今日新聞：天氣預報</p>\n"},
};

std::string megabyteIn(const Sample& sample) {
    std::string utf8;
    while (utf8.size() < (1u << 20)) utf8 += sample.line;
    iconv_t cd = iconv_open(sample.iconvName, "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

const std::string& bytesOf(std::size_t sample) {
    static const std::string bytes[] = {megabyteIn(kSamples[0]), megabyteIn(kSamples[1]), megabyteIn(kSamples[2]),
                                        megabyteIn(kSamples[3])};
    return bytes[sample];
}

void Ours(benchmark::State& state) {
    const Sample& sample = kSamples[state.range(0)];
    const std::string& bytes = bytesOf(std::size_t(state.range(0)));
    platform::decodeWebText(bytes, sample.encoding);  // the index built before timing
    for (auto _ : state) benchmark::DoNotOptimize(platform::decodeWebText(bytes, sample.encoding));
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    state.SetLabel(sample.icuName);
}

void ICU(benchmark::State& state) {
    const Sample& sample = kSamples[state.range(0)];
    const std::string& bytes = bytesOf(std::size_t(state.range(0)));
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(sample.icuName, &err);
        std::u16string units(bytes.size() * 2 + 2, u'\0');
        int32_t n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(units.data()), int32_t(units.size()),
                                  bytes.data(), int32_t(bytes.size()), &err);
        units.resize(std::size_t(n));
        benchmark::DoNotOptimize(platform::utf16ToUTF8(units));
        ucnv_close(converter);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    state.SetLabel(sample.icuName);
}

}  // namespace

BENCHMARK(Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(ICU)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=5"})) return 1;
    reporter.printRatios("\nratio (ours / ICU, lower is better):",
                         {{"Ours/0", "ICU/0"}, {"Ours/1", "ICU/1"}, {"Ours/2", "ICU/2"}, {"Ours/3", "ICU/3"}});
    return 0;
}
