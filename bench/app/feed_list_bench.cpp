// Feed lists, whole: the `varnex` program launched until its first feed list shows an
// archived feed of 100, 1,000 or 10,000 entries (offline, so the archive is all there is),
// against the same launch with nothing archived; and a pull-to-refresh of a 1,000-entry feed from a
// loopback server (download, parse, merge, archive write, table reload) on a list screen,
// against the feed download operation alone on the same feed. Each run reports wall time
// and the peak resident memory (of the host process, or of this process).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/fresh_copy.h"
#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "host/example_feed_server.h"
#include "platform/foundation/concatenated.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/user_defaults.h"
#include "src/app/storage/archive_writer.h"
#include "src/app/storage/feed_archiver.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/screens/feed_list/feed_table_view_controller.h"

extern char** environ;

namespace {

constexpr const char* kTabTitle = "Bench News";

std::string scratchFolder() {
    std::string pattern = "/tmp/varnex-feed-list-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

void writePlist(const std::string& path, const platform::Value& plist) {
    auto data = platform::PropertyListSerialization::dataFromPropertyList(plist, platform::PropertyListFormat::XML);
    if (!data || !platform::writeFileAtomically(path, *data)) std::abort();
}

struct Device {
    std::string bundle, home;
};

// A bundle with one feed tab at `feedURL` and a home whose archive holds `archived` entries,
// as a second launch of the same version finds it.
Device makeDevice(const std::string& root, int archived, const std::string& feedURL) {
    Device d{root + "/bundle", root + "/home"};
    platform::createDirectory(d.bundle);
    writePlist(d.bundle + "/Info.plist",
               platform::Value::dictionary({{"CFBundleIdentifier", "com.example.varnex.bench"},
                                            {"CFBundleName", "Bench"},
                                            {"CFBundleVersion", "1.0"}}));
    auto module = platform::Value::dictionary(
        {{"fields", platform::Value::dictionary({{"name", kTabTitle}, {"type", "feed"}, {"url", feedURL}})}});
    writePlist(d.bundle + "/global.plist",
               platform::Value::dictionary({{"configuration", platform::Value::dictionary({{"ad_type", ""}})},
                                            {"modules", platform::Value(platform::Array{module})}}));
    if (!platform::Sandbox::configure({d.bundle, d.home, ""})) std::abort();
    if (archived > 0) {
        auto feed = std::make_shared<Feed>();
        for (int i = 0; i < archived; ++i) {
            auto e = std::make_shared<Entry>();
            std::string n = std::to_string(i);
            e->setGuid("bench-" + n);
            e->setTitle("Story number " + n + ": something happened in the city today");
            e->setFormattedDescription("A summary of story " + n + ", long enough to take two or three lines of a row.");
            e->setUpdated("Mon, 4 Jan 2010 9:" + std::to_string(10 + i % 50) + ":00 AM");
            e->links().push_back(std::make_shared<Link>("http://127.0.0.1/story/" + n, "alternate", "text/html", std::nullopt));
            feed->entries().push_back(e);
        }
        FeedArchiver().archiveWithFeedTitle(feed, kTabTitle);
        ArchiveWriter::shared().waitUntilIdle();
    }
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey(platform::Value("1.0"), "version_preference");
    defaults->synchronize();
    platform::Singletons::dropAll();
    return d;
}

constexpr std::string_view kPeakOfHostFlag = "--peak_of_host";

std::vector<std::string> hostArguments(const Device& device) {
    return {VARNEX_HOST_PROGRAM, "--bundle", device.bundle, "--home", device.home, "--offline"};
}

// Runs a program to its end with its output dropped; its peak resident memory in kilobytes.
// A child's peak starts from the resident set of the process that spawned it (the kernel
// carries it across exec), so the figure is only the child's own when the parent is small.
long runToEnd(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return usage.ru_maxrss;
}

// The host's peak resident memory on `device`, in kilobytes: one more launch, spawned by a
// fresh copy of this program ("--peak_of_host BUNDLE HOME"), which holds far less than this
// process after it has built a 10,000-entry archive.
long hostPeakKB(const Device& device) {
    return bench::numberFromFreshCopy(platform::concatenated(kPeakOfHostFlag, " '", device.bundle, "' '", device.home, "'"));
}

void BM_HostLaunchToFirstList(benchmark::State& state) {
    std::string root = scratchFolder();
    Device device = makeDevice(root, int(state.range(0)), "http://127.0.0.1:9/news.xml");
    for (auto _ : state) runToEnd(hostArguments(device));
    state.counters["peak_rss_MB"] = double(hostPeakKB(device)) / 1024.0;
    platform::removeItem(root);
}
BENCHMARK(BM_HostLaunchToFirstList)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// ---- refresh of a 1,000-entry feed

std::string thousandEntryFeed() {
    std::string items;
    for (int i = 0; i < 1000; ++i) {
        std::string n = std::to_string(i);
        items += "<item><title>Story " + n + " of the day</title><guid>story-" + n +
                 "</guid><link>http://127.0.0.1/story/" + n + "</link><pubDate>Mon, 04 Jan 2010 09:30:00 GMT</pubDate>"
                 "<description>The first lines of story " + n + ", as a feed gives them.</description></item>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Bench</title>"
           "<link>http://127.0.0.1/</link>\n" + items + "</channel></rss>\n";
}

struct LoopbackFeed {
    std::string root = scratchFolder();
    std::unique_ptr<ExampleFeedServer> server;
    std::string url;
    LoopbackFeed() {
        platform::createDirectory(root + "/feeds");
        platform::writeFileAtomically(root + "/feeds/news.xml", thousandEntryFeed());
        server = std::make_unique<ExampleFeedServer>(root + "/feeds", 0);
        std::string why;
        if (!server->start(&why)) std::abort();
        url = "http://127.0.0.1:" + std::to_string(server->port()) + "/news.xml";
        makeDevice(root, 0, url);
    }
    ~LoopbackFeed() {
        server->stop();
        platform::removeItem(root);
    }
};

LoopbackFeed& loopbackFeed() {
    static LoopbackFeed feed;
    return feed;
}

long peakRSS() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_PullToRefreshThousandEntryFeed(benchmark::State& state) {
    auto& loopback = loopbackFeed();
    auto& main = platform::RunLoop::main();
    auto screen = std::make_shared<FeedTableViewController>(loopback.url, kTabTitle);
    screen->view();
    screen->setFeed(std::make_shared<Feed>());
    auto table = screen->tableView();
    for (auto _ : state) {
        table->dragToContentOffset({0, -70});
        table->releaseDrag();
        if (!main.runUntil([&] { return !screen->reloading(); }, 60)) state.SkipWithError("the refresh did not end");
        ArchiveWriter::shared().waitUntilIdle();
    }
    state.counters["entries"] = double(screen->feed()->entries().size());
    state.counters["peak_rss_MB"] = double(peakRSS()) / 1024.0;
}
BENCHMARK(BM_PullToRefreshThousandEntryFeed)->Unit(benchmark::kMillisecond)->UseRealTime();

class DoneFlag : public FeedParserDelegate {
public:
    void feedParserDoneCallback(const std::shared_ptr<Feed>& feed) override { done = true; }
    void feedParserDidEndWithError(const std::string&) override { done = true; }
    bool done = false;
};

void BM_FeedDownloadOperationAlone(benchmark::State& state) {
    auto& loopback = loopbackFeed();
    auto& main = platform::RunLoop::main();
    auto owner = std::make_shared<DoneFlag>();
    for (auto _ : state) {
        owner->done = false;
        FeedParser::createWithURLId(loopback.url, owner)->parse();
        if (!main.runUntil([&] { return owner->done; }, 60)) state.SkipWithError("the download did not end");
    }
    state.counters["peak_rss_MB"] = double(peakRSS()) / 1024.0;
}
BENCHMARK(BM_FeedDownloadOperationAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && argv[1] == kPeakOfHostFlag) {
        std::printf("%ld\n", runToEnd(hostArguments({argv[2], argv[3]})));
        return 0;
    }
    platform::RunLoop::main();
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;
    // The launch with an archive against the launch with none, at each archive size: how
    // the first list's cost grows with what is archived.
    auto launch = [](int archived) {
        return platform::concatenated("BM_HostLaunchToFirstList/", std::to_string(archived), "/iterations:10/real_time");
    };
    reporter.printRatios("Ratios (ours / peer):",
                         {{launch(100), launch(0)},
                          {launch(1000), launch(0)},
                          {launch(10000), launch(0)},
                          {"BM_PullToRefreshThousandEntryFeed/real_time", "BM_FeedDownloadOperationAlone/real_time"}});
    return 0;
}
