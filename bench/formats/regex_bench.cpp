// The regex string operations against raw ICU in the same run. The ICU peer holds a
// pre-opened pattern and does what our operation does for a UTF-8 caller: convert the
// subject to UTF-16, set it, search, and read the match (or make the UTF-8 result).
//   - cached call, many subjects: one pattern over 64 different short strings (what a
//     feed parser does); the peer converts and sets each subject;
//   - cached call, one subject: the same string again and again; the peer sets it once
//     (ours recognises the subject and its remembered first match);
//   - compile miss: 200 patterns in turn, more than the 23 slots; the peer opens and
//     closes the pattern each time;
//   - replace: every match in 8 KB of text replaced through a template, UTF-8 in and out.
// Ratios (ours / ICU, lower is better; goal for cached calls: 1.5x) are printed after the table.
#include <benchmark/benchmark.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "src/formats/regex_string.h"

namespace {

const char* const kPattern = "href=\"([^\"]+)\"";

const std::vector<std::string>& subjects() {
    // Built once, on the first call, and shared by every benchmark that cycles through it. Each
    // string puts a non-ASCII letter after the link, so converting it to UTF-16 is more than a
    // plain byte widening.
    static std::vector<std::string> s = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 64; ++i)
            v.push_back("<a class=\"story\" href=\"http://127.0.0.1/news/" + std::to_string(i * 37) +
                        ".html\">Caf\u00e9 story " + std::to_string(i) + "</a>");
        return v;
    }();
    return s;
}

const std::string& longText() {
    static std::string s = [] {
        std::string t;
        // Appends whole lines until the text reaches at least 8192 bytes. Each line carries one
        // date such as 2024-05-12 (day 1 + i % 28, so 1 to 28) for kDatePattern. The story number
        // is followed by a space, not a hyphen, so it is never taken for a year.
        for (int i = 0; t.size() < 8192; ++i)
            t += "<p>Story " + std::to_string(i) + " on 2024-05-" + std::to_string(1 + i % 28) + ", caf\u00e9 news</p>\n";
        return t;
    }();
    return s;
}

std::vector<std::string> patterns() {
    std::vector<std::string> v;
    // Each pattern differs by its number, so all 200 are distinct. Against "key=42abc" only
    // numbers that are a prefix of 42 can match, that is patterns 4 and 42; pattern 4 takes the 2
    // through (\d*).
    for (int i = 0; i < 200; ++i) v.push_back("(\\w+)=" + std::to_string(i) + "(\\d*)[a-z]+");
    return v;
}

struct ICUPattern {
    URegularExpression* re = nullptr;
    // Compiles the pattern once for the object's lifetime, and the destructor closes it, so the
    // peer's cached cases pay no compile inside the loop.
    explicit ICUPattern(const char* pattern) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe;
        re = uregex_openC(pattern, 0, &pe, &status);
    }
    ~ICUPattern() { uregex_close(re); }
};

std::u16string toUTF16(const std::string& s, std::u16string& buffer) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // UTF-16 never needs more code units than the UTF-8 source has bytes: a four-byte sequence
    // becomes two units and shorter ones become one. So s.size() is enough room, and the buffer is
    // then cut to the length ICU reports, with bad bytes turned into U+FFFD.
    buffer.resize(s.size());
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(buffer.data()), int32_t(buffer.size()), &length, s.data(),
                         int32_t(s.size()), 0xFFFD, nullptr, &status);
    buffer.resize(std::size_t(length));
    return buffer;
}

void OursCachedManySubjects(benchmark::State& state) {
    const auto& s = subjects();
    std::size_t i = 0;
    for (auto _ : state) {
        // Because 64 is a power of two, i++ & 63 walks the 64 subjects in turn (i = 65 gives 1),
        // so a subject comes back only every 64 calls.
        auto r = rangeOfRegexCapture(s[i++ & 63], kPattern, 1);
        benchmark::DoNotOptimize(r);
    }
}

void ICUCachedManySubjects(benchmark::State& state) {
    const auto& s = subjects();
    ICUPattern p(kPattern);
    std::u16string buffer;
    std::size_t i = 0;
    for (auto _ : state) {
        // Each call redoes the conversion and setText that a new subject needs. It then searches
        // from index 0 and reads group 1's UTF-16 bounds, leaving -1 when nothing matched.
        toUTF16(s[i++ & 63], buffer);
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(p.re, reinterpret_cast<const UChar*>(buffer.data()), int32_t(buffer.size()), &status);
        int32_t start = -1, end = -1;
        if (uregex_find(p.re, 0, &status)) {
            start = uregex_start(p.re, 1, &status);
            end = uregex_end(p.re, 1, &status);
        }
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(end);
    }
}

void OursCachedOneSubject(benchmark::State& state) {
    // Both one-subject cases use the same string, index 5, so their times compare like for like.
    const std::string& s = subjects()[5];
    for (auto _ : state) {
        auto r = rangeOfRegexCapture(s, kPattern, 1);
        benchmark::DoNotOptimize(r);
    }
}

void ICUCachedOneSubject(benchmark::State& state) {
    ICUPattern p(kPattern);
    std::u16string buffer;
    toUTF16(subjects()[5], buffer);
    UErrorCode status = U_ZERO_ERROR;
    // The text is set once, outside the loop. uregex_find with start 0 resets the search on each
    // call, so every iteration repeats the same match from the beginning.
    uregex_setText(p.re, reinterpret_cast<const UChar*>(buffer.data()), int32_t(buffer.size()), &status);
    for (auto _ : state) {
        int32_t start = -1, end = -1;
        if (uregex_find(p.re, 0, &status)) {
            start = uregex_start(p.re, 1, &status);
            end = uregex_end(p.re, 1, &status);
        }
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(end);
    }
}

void OursStringByMatchingManySubjects(benchmark::State& state) {
    const auto& s = subjects();
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = stringByMatchingCapture(s[i++ & 63], kPattern, 1);
        benchmark::DoNotOptimize(r);
    }
}

void ICUStringByMatchingManySubjects(benchmark::State& state) {
    const auto& s = subjects();
    ICUPattern p(kPattern);
    std::u16string buffer;
    std::size_t i = 0;
    for (auto _ : state) {
        toUTF16(s[i++ & 63], buffer);
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(p.re, reinterpret_cast<const UChar*>(buffer.data()), int32_t(buffer.size()), &status);
        std::string out;
        if (uregex_find(p.re, 0, &status)) {
            int32_t start = uregex_start(p.re, 1, &status), end = uregex_end(p.re, 1, &status);
            int32_t length = 0;
            // Each UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair, two units,
            // becomes four), so three bytes per unit bound the result before it is trimmed to the
            // reported length.
            out.resize(std::size_t(end - start) * 3);
            u_strToUTF8(out.data(), int32_t(out.size()), &length, reinterpret_cast<const UChar*>(buffer.data()) + start,
                        end - start, &status);
            out.resize(std::size_t(length));
        }
        benchmark::DoNotOptimize(out);
    }
}

void OursCompileMiss(benchmark::State& state) {
    auto list = patterns();
    const std::string subject = "key=42abc";
    std::size_t i = 0;
    for (auto _ : state) {
        // i % 200 cycles through all the patterns, so a given pattern comes back only after the
        // 199 others have been asked for.
        bool m = isMatchedByRegex(subject, list[i++ % list.size()]);
        benchmark::DoNotOptimize(m);
    }
}

void ICUCompileMiss(benchmark::State& state) {
    auto list = patterns();
    std::u16string buffer;
    const std::string subject = "key=42abc";
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& pattern = list[i++ % list.size()];
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe;
        // Opening, converting, setting and closing inside each iteration is what a call pays when
        // it finds no compiled pattern ready.
        URegularExpression* re = uregex_openC(pattern.c_str(), 0, &pe, &status);
        toUTF16(subject, buffer);
        uregex_setText(re, reinterpret_cast<const UChar*>(buffer.data()), int32_t(buffer.size()), &status);
        bool m = uregex_find(re, 0, &status);
        uregex_close(re);
        benchmark::DoNotOptimize(m);
    }
}

const char* const kDatePattern = "(\\d{4})-(\\d+)-(\\d+)";
// The template reorders the groups, so 2024-05-12 becomes 12.05.2024: the two hyphens become two
// dots, and each replacement is as long as its match.
const char* const kDateTemplate = "$3.$2.$1";

void OursReplace(benchmark::State& state) {
    const std::string& text = longText();
    for (auto _ : state) {
        auto out = stringByReplacingOccurrencesOfRegexWithString(text, kDatePattern, kDateTemplate);
        benchmark::DoNotOptimize(out);
    }
    // Throughput is counted over the input bytes, the same measure ICUReplace uses, so the two
    // rates compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

void ICUReplace(benchmark::State& state) {
    const std::string& text = longText();
    ICUPattern p(kDatePattern);
    std::u16string tmpl;
    toUTF16(kDateTemplate, tmpl);
    std::u16string buffer, output;
    for (auto _ : state) {
        toUTF16(text, buffer);
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(p.re, reinterpret_cast<const UChar*>(buffer.data()), int32_t(buffer.size()), &status);
        // With this pattern and template the output is exactly as long as the input, so twice the
        // input size leaves room. n is the number of UTF-16 units written.
        output.resize(buffer.size() * 2);
        int32_t n = uregex_replaceAll(p.re, reinterpret_cast<const UChar*>(tmpl.data()), int32_t(tmpl.size()),
                                      reinterpret_cast<UChar*>(output.data()), int32_t(output.size()), &status);
        // Three bytes per UTF-16 unit bound the UTF-8 size, as in the string-by-matching peer; the
        // string is trimmed to the reported length afterwards.
        std::string out(std::size_t(n) * 3, '\0');
        int32_t length = 0;
        u_strToUTF8(out.data(), int32_t(out.size()), &length, reinterpret_cast<const UChar*>(output.data()), n,
                    &status);
        out.resize(std::size_t(length));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

BENCHMARK(OursCachedManySubjects);
BENCHMARK(ICUCachedManySubjects);
BENCHMARK(OursCachedOneSubject);
BENCHMARK(ICUCachedOneSubject);
BENCHMARK(OursStringByMatchingManySubjects);
BENCHMARK(ICUStringByMatchingManySubjects);
BENCHMARK(OursCompileMiss);
BENCHMARK(ICUCompileMiss);
BENCHMARK(OursReplace)->Unit(benchmark::kMicrosecond);
BENCHMARK(ICUReplace)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    // If the benchmarks fail to run, the program exits with status 1 and prints no ratios.
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;

    // Each pair is (ours, ICU) by registered benchmark name, so renaming a benchmark above needs
    // the same change here, or the pair has nothing to look up.
    reporter.printRatios("\nratio (ours / raw ICU with a pre-opened pattern, lower is better; cached-call goal 1.5x):", {
        {"OursCachedManySubjects", "ICUCachedManySubjects"},
        {"OursCachedOneSubject", "ICUCachedOneSubject"},
        {"OursStringByMatchingManySubjects", "ICUStringByMatchingManySubjects"},
        {"OursCompileMiss", "ICUCompileMiss"},
        {"OursReplace", "ICUReplace"},
    });
    return 0;
}
