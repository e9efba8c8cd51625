// Encoding one full analytics session for the upload (1,000 events of 10 parameters,
// 10 errors, 1,000 ad impressions) through FlurrySession::data() (a fresh buffer, as an
// upload makes one) and through appendData into a kept buffer, compared in the same run
// with writing the same values big-endian by hand into a buffer allocated once at the
// final size. Both produce the same bytes (checked before the run). An event's name and
// parameters are written when it is logged, so filling the session is not measured here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_event.h"
#include "src/analytics/flurry_session.h"
#include "src/analytics/flurry_session_testing.h"

namespace {

// handWritten writes each of these counts, and every string's length, in two bytes, so they must
// stay below 65,536 for its bytes to keep matching data().
constexpr int kEvents = 1000;
constexpr int kParameters = 10;
constexpr int kErrors = 10;
constexpr int kImpressions = 1000;

// Built on the first call and kept in a function-local static, so plain(), main's check and every
// benchmark read the same session; main's first call to plain() builds it before any timing.
std::shared_ptr<FlurrySession> session() {
    static auto s = [] {
        // Filling the log saves nothing until the end: every recording would otherwise save
        // the whole growing session, which is not what is measured.
        flurry::testing::setSessionSavesPaused(true);
        auto s = FlurrySession::createActiveFlurrySession("BENCHKEY0123456789AB");
        s->setEventLoggingEnabled(true);
        for (int i = 0; i < kEvents; ++i) {
            platform::Value p = platform::Value::dictionary();
            for (int k = 0; k < kParameters; ++k)
                p.mutableDictionary().set("parameter" + std::to_string(k), "value " + std::to_string(i * kParameters + k));
            // Names repeat every 50 events (i % 50), so the counts hold 50 names; every third
            // event, i = 0, 3, ..., 999, is recorded as timed, 334 in all.
            s->recordEventWithParametersTimed("event " + std::to_string(i % 50), p, i % 3 == 0);
        }
        for (int i = 0; i < kErrors; ++i) s->recordErrorMessageExceptionString("error " + std::to_string(i), "message", "Name: reason");
        for (int i = 0; i < kImpressions; ++i) {
            // The impression is not kept here; plain() reads the impressions back through
            // s->adLog().
            auto impression = FlurryAdImpression::initWithHook("hook " + std::to_string(i % 7));
            // The 8-byte cookie fits the one-byte length that handWritten gives it.
            impression->updateWithAdIdCanvasIdCookie(i, i + 1, platform::Data{1, 2, 3, 4, 5, 6, 7, 8});
        }
        // Saves resume once the session is full.
        flurry::testing::setSessionSavesPaused(false);
        return s;
    }();
    return s;
}

// The same values, taken out once, as a hand-written encoder would hold them.
struct Plain {
    struct Event {
        std::string name;
        std::vector<std::pair<std::string, std::string>> parameters;
        // offset is the event's start measured from the session's start time; duration is as the
        // event reports it.
        std::int64_t offset, duration;
    };
    struct Error {
        std::int64_t date;
        std::string id, message, text;
    };
    struct Impression {
        std::int64_t interval;
        std::string hook;
        std::int64_t adId, canvasId;
        platform::Data cookie;
        // Only the low byte of the ad result is kept, since handWritten writes it as one byte.
        std::uint8_t result;
    };
    std::string appVersion, locale, timeZone;
    std::int64_t start, length, paused;
    // Kept in the order asDictionary yields them, which handWritten follows, so that order must be
    // the one data() uses.
    std::vector<std::pair<std::string, std::int32_t>> counts;
    std::vector<Event> events;
    std::vector<Error> errors;
    std::vector<Impression> impressions;
    std::int32_t totalErrors;
    // The length of s->data(), used to size the peer's buffer once; handWritten fills exactly this
    // many bytes only when the two encodings agree.
    std::size_t size;
};

// Seconds times 1,000, truncated: 1.5 s gives 1500, and no date gives 0.
std::int64_t millis(const std::optional<platform::Date>& d) { return d ? std::int64_t(d->seconds * 1000) : 0; }

// Takes every value out of the shared session once, converted to the types and order the hand
// encoder writes, plus the session's encoded size.
Plain plain() {
    auto s = session();
    Plain p;
    p.appVersion = s->appVersion().value_or("");
    p.locale = s->locale();
    p.timeZone = s->timeZone();
    p.start = millis(s->startTime());
    p.length = s->sessionLength();
    p.paused = s->totalPauseIntervalMillis();
    for (const auto& [name, count] : s->eventCounts().asDictionary()) p.counts.emplace_back(name, count.intValue());
    for (const auto& e : s->eventLog()) {
        Plain::Event event{e->name(), {}, e->startOffsetFromSessionStart(s->startTime()), e->duration()};
        for (const auto& [k, v] : e->parameters().asDictionary()) event.parameters.emplace_back(k, v.asString());
        p.events.push_back(std::move(event));
    }
    for (const auto& e : s->errors()) p.errors.push_back({millis(e.date), e.errorId, e.message, e.text});
    for (const auto& i : s->adLog())
        p.impressions.push_back({i->timeIntervalSinceSessionStart(), i->hook(), i->adId().longLongValue(),
                                 i->canvasId().longLongValue(), *i->adCookie(), std::uint8_t(i->adResult().longLongValue())});
    p.totalErrors = s->totalErrorCount();
    // Encodes once, outside any timing.
    p.size = s->data().size();
    return p;
}

// at advances past each value written; the caller's buffer must already hold the full encoded
// size.
struct Writer {
    std::uint8_t* at;
    // Stores the low width bytes of v, most significant first, filling from at[width - 1] down to
    // at[0] while shifting v right by 8 each step: v = 0x0102 with width 2 gives at[0] = 0x01,
    // at[1] = 0x02.
    void be(std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i, v >>= 8) at[i] = std::uint8_t(v);
        at += width;
    }
    void byte(std::uint8_t v) { *at++ = v; }
    // A two-byte length, then the raw bytes with no terminator: "abc" becomes 00 03 61 62 63.
    void str(const std::string& s) {
        be(s.size(), 2);
        std::memcpy(at, s.data(), s.size());
        at += s.size();
    }
};

// Writes the whole record into out in the order data() produces it, with no allocation; main
// compares the result against the session's own bytes.
void handWritten(const Plain& p, std::uint8_t* out) {
    Writer w{out};
    w.str(p.appVersion);
    w.be(std::uint64_t(p.start), 8);
    w.be(std::uint64_t(p.length), 8);
    w.be(std::uint64_t(p.paused), 8);
    w.str(p.locale);
    w.str(p.timeZone);
    // These fixed bytes and zeros match what data() writes for this session's unset fields; main's
    // comparison fails if that ever changes.
    w.byte(1);
    w.be(0, 2);
    w.byte(1);
    w.be(0, 8);
    w.be(0, 8);
    w.be(0, 4);
    w.be(0, 4);
    w.byte(0);
    w.byte(0);
    w.byte(0xFF);
    w.byte(0);
    w.be(p.counts.size(), 2);
    for (const auto& [name, count] : p.counts) {
        w.str(name);
        w.be(std::uint32_t(count), 4);
    }
    w.be(p.events.size(), 2);
    for (const auto& e : p.events) {
        w.str(e.name);
        w.be(e.parameters.size(), 2);
        for (const auto& [k, v] : e.parameters) {
            w.str(k);
            w.str(v);
        }
        w.be(std::uint64_t(e.offset), 8);
        w.be(std::uint64_t(e.duration), 8);
    }
    // Another fixed byte in the layout, just before the error total.
    w.byte(1);
    w.be(std::uint32_t(p.totalErrors), 4);
    w.be(p.errors.size(), 2);
    for (const auto& e : p.errors) {
        w.be(std::uint64_t(e.date), 8);
        w.str(e.id);
        w.str(e.message);
        w.str(e.text);
    }
    w.be(p.impressions.size(), 2);
    for (const auto& i : p.impressions) {
        w.be(std::uint64_t(i.interval), 8);
        w.str(i.hook);
        w.be(std::uint64_t(i.adId), 8);
        w.be(std::uint64_t(i.canvasId), 8);
        // The cookie's length goes in one byte, then its bytes are copied directly.
        w.byte(std::uint8_t(i.cookie.size()));
        std::memcpy(w.at, i.cookie.data(), i.cookie.size());
        w.at += i.cookie.size();
        w.byte(i.result);
    }
}

void SessionEncoding(benchmark::State& state) {
    auto s = session();
    // Each call builds a new buffer, as an upload does, so allocation and growth are timed too.
    for (auto _ : state) benchmark::DoNotOptimize(s->data());
    // The size comes from one more encoding after the loop, outside the timing.
    state.SetBytesProcessed(state.iterations() * std::int64_t(s->data().size()));
}
BENCHMARK(SessionEncoding)->Unit(benchmark::kMicrosecond);

// The same encoding into a buffer that keeps its capacity from one run to the next, as the
// peer's does: the encoder's own cost, without allocating and clearing the message.
void SessionEncodingIntoPreallocatedBuffer(benchmark::State& state) {
    auto s = session();
    platform::Data out;
    for (auto _ : state) {
        out.clear();
        s->appendData(out);
        // Marks the buffer as used so that the append is not removed.
        benchmark::DoNotOptimize(out.data());
    }
    // out was cleared before each append, so its size is one encoding.
    state.SetBytesProcessed(state.iterations() * std::int64_t(out.size()));
}
BENCHMARK(SessionEncodingIntoPreallocatedBuffer)->Unit(benchmark::kMicrosecond);

void PeerHandWrittenBigEndian(benchmark::State& state) {
    // Static, so the values are taken out once for all repetitions; the buffer is allocated at the
    // final size before the loop, which leaves only the writes timed.
    static const Plain p = plain();
    std::vector<std::uint8_t> buffer(p.size);
    for (auto _ : state) {
        handWritten(p, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(p.size));
}
BENCHMARK(PeerHandWrittenBigEndian)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array.
    char folder[] = "/tmp/varnex-encoding-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    std::string root = folder;
    // The sandbox is set before plain() below first builds the session.
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});

    Plain p = plain();
    std::vector<std::uint8_t> peer(p.size);
    handWritten(p, peer.data());
    // The encoders are compared only if both produce identical bytes; otherwise the program stops
    // before any timing.
    if (peer != session()->data()) {
        std::fprintf(stderr, "the hand-written encoding differs from the session's\n");
        return 1;
    }
    bench::RatioReporter reporter;
    // The ratios and the size are printed only when the benchmarks ran.
    bool ran = bench::runBenchmarks(argc, argv, reporter);
    if (ran) {
        std::printf("\nsession record: %zu bytes\n", p.size);
        reporter.printRatios("ratio (session encoding / hand-written big-endian, lower is better):",
                             {{"SessionEncoding", "PeerHandWrittenBigEndian"},
                              {"SessionEncodingIntoPreallocatedBuffer", "PeerHandWrittenBigEndian"}});
    }
    // The scratch folder is removed whether or not the benchmarks ran.
    platform::removeItem(root);
    return ran ? 0 : 1;
}
