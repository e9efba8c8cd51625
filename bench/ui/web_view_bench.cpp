// The web view's script costs: one evaluation of a small page function returning a short
// string (what the ad conversations do, call after call), and the load of a 100 KB page
// with ten inline scripts next to the same page without them (the no-script load is the
// peer: what the scripts add to a load). The ratio (with scripts / without) is printed
// after the table.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/web_view.h"

namespace {

// About 100 KB of article text; with `scripts`, ten inline scripts spread through it that
// define functions, walk the page and change it as ad pages do.
std::string page(bool scripts) {
    std::string html = "<html><head><title>Bench</title></head><body>";
    for (int block = 0; block < 10; ++block) {
        html += "<div id='block" + std::to_string(block) + "'>";
        for (int p = 0; p < 75; ++p)
            html += "<p class='text'>Paragraph " + std::to_string(p) +
                    " of the story, long enough to look like an article line, with a "
                    "<a href='story" + std::to_string(p) + ".html'>link</a> in it.</p>";
        html += "</div>";
        if (scripts)
            html += "<script>var state" + std::to_string(block) +
                    " = {shown: 0}; function report" + std::to_string(block) +
                    "(what) { return 'block" + std::to_string(block) + ":' + what; }"
                    "var ps = document.getElementsByTagName('p'); state" + std::to_string(block) +
                    ".shown = ps.length; document.getElementById('block" + std::to_string(block) +
                    "').setAttribute('data-count', String(ps.length));</script>";
    }
    return html + "</body></html>";
}

void load(platform::WebView& web, const std::string& html) {
    web.loadHTMLStringBaseURL(html, platform::URL::URLWithString("http://127.0.0.1/page.html"));
    platform::RunLoop::main().runUntil([&] { return !web.isLoading(); }, 60);
}

void EvaluatePageFunction(benchmark::State& state) {
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 460));
    load(*web, "<script>var shown = 0; function adState() { shown++; return 'ready:' + shown; }</script>");
    for (auto _ : state) benchmark::DoNotOptimize(web->stringByEvaluatingJavaScriptFromString("adState()"));
}
BENCHMARK(EvaluatePageFunction)->Unit(benchmark::kMicrosecond);

void LoadPageWithScripts(benchmark::State& state) {
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 460));
    std::string html = page(true);
    for (auto _ : state) load(*web, html);
    state.SetBytesProcessed(state.iterations() * std::int64_t(html.size()));
}
BENCHMARK(LoadPageWithScripts)->Unit(benchmark::kMillisecond);

void LoadPageWithoutScripts(benchmark::State& state) {
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 460));
    std::string html = page(false);
    for (auto _ : state) load(*web, html);
    state.SetBytesProcessed(state.iterations() * std::int64_t(html.size()));
}
BENCHMARK(LoadPageWithoutScripts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=5"})) return 1;
    std::printf("page size: %zu bytes with scripts, %zu without\n", page(true).size(), page(false).size());
    reporter.printRatios("\nratio (with scripts / without, lower is better):",
                         {{"LoadPageWithScripts", "LoadPageWithoutScripts"}});
    return 0;
}
