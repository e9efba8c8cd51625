// Fuzzes flex-ad markup as AdMobFlexAd builds it into views. The first byte picks the road:
// even, the rest is raw bytes read as the reply's JSON (so the JSON reader's output meets the
// builder); odd, the rest drives a writer of structured markup (elements of every kind, frames,
// colours, asset tables, animation entries with their value types), which reaches far deeper
// into the builders than random JSON does. The ad is put in a window, drawn (its first render
// starts the animations and the paged scrollers), tapped, and the manual clock moved on.
//
// Asset URLs name any host, so every HTTP request goes to a proxy on a closed local port: no
// request leaves the process, and each input's downloads fail at once and are run to their end.
// Checked besides "no crash": the ad reports exactly one outcome.
//   cmake --preset fuzz && cmake --build --preset fuzz --target admob_flex_markup_fuzz
//   build/fuzz/fuzz/admob/admob_flex_markup_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/admob/admob_fuzz_setup.h"
#include "platform/device/movie_player_controller.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/error.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_movie_view.h"
#include "src/ads/admob/flex/admob_flex_ad.h"
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"
#include "src/formats/json_deserializer.h"

namespace {

// Reads the fuzzer's bytes as a sequence of small choices; 0 once they run out.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    int pick(int count) { return byte() % count; }
    bool more() const { return offset_ < size_; }
    double number() {
        static const double kNumbers[] = {0, 1, -1, 0.5, 2, 44, 320, 1e9, -1e9, 1e308, 0.25, 3};
        return kNumbers[pick(12)];
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

const char* const kKinds[] = {"l", "i", "bg", "p", "P", "wv", "m", "x"};
const char* const kKeyPaths[] = {"opacity", "position", "bounds", "zPosition", "backgroundColor", "transform", "hidden"};
const char* const kValueTypes[] = {"F", "R", "P", "S", "AT", "T3", "C", "Q"};
const char* const kNames[] = {"a", "b", "c"};

// A value of any JSON form, sized for the readers: numbers, texts, arrays of numbers.
platform::Value anyValue(Choices& in) {
    switch (in.pick(6)) {
    case 0: return in.number();
    case 1: return std::string(in.pick(2) ? "io" : "12.5x");
    case 2: return in.pick(2) == 1;
    case 3: return platform::Value();
    default: {
        platform::Array numbers;
        int count = in.pick(18);
        for (int i = 0; i < count; ++i) numbers.push_back(in.pick(8) ? platform::Value(in.number()) : platform::Value("x"));
        return platform::Value::array(std::move(numbers));
    }
    }
}

platform::Value animationEntry(Choices& in) {
    platform::Value entry = platform::Value::dictionary();
    entry.set("t", in.pick(4) ? platform::Value(in.pick(2) ? "B" : "K") : anyValue(in));
    entry.set("kp", kKeyPaths[in.pick(7)]);
    entry.set("vt", kValueTypes[in.pick(8)]);
    static const char* const kKeys[] = {"fv", "tv", "vs", "kt", "tfs", "bt", "to", "rc", "d", "ar", "roc", "fm", "s", "tf"};
    while (in.more() && in.pick(3)) entry.set(kKeys[in.pick(14)], anyValue(in));
    if (in.pick(2)) {
        platform::Array values;
        int count = in.pick(5);
        for (int i = 0; i < count; ++i) values.push_back(anyValue(in));
        entry.set("vs", platform::Value::array(std::move(values)));
    }
    return entry;
}

platform::Value elements(Choices& in, int depth);

platform::Value element(Choices& in, int depth) {
    platform::Value entry = platform::Value::dictionary();
    entry.set("t", in.pick(8) ? platform::Value(kKinds[in.pick(8)]) : anyValue(in));
    entry.set("f", anyValue(in));
    static const char* const kKeys[] = {"bgc", "ap", "cav", "ag", "ut", "x", "fs", "fn", "fco", "fc", "afstfw", "mfs",
                                        "nol", "br", "b", "bw", "bcmp", "bdc", "ia", "bc", "ip", "pr", "u", "html",
                                        "base", "d", "msm", "mr", "mroc", "mrs"};
    while (in.more() && in.pick(4)) entry.set(kKeys[in.pick(30)], anyValue(in));
    if (in.pick(2)) entry.set("$", kNames[in.pick(3)]);
    if (in.pick(2)) {
        platform::Array animations;
        int count = in.pick(4);
        for (int i = 0; i < count; ++i) animations.push_back(animationEntry(in));
        entry.set("a", platform::Value::array(std::move(animations)));
    }
    if (in.pick(2)) entry.set("ag", platform::Value::dictionary({{"d", anyValue(in)}, {"s", anyValue(in)}}));
    if (depth < 3 && in.pick(3) == 0) {
        platform::Array pages;
        int count = in.pick(4);
        for (int i = 0; i < count; ++i) pages.push_back(platform::Value::dictionary({{"v", elements(in, depth + 1)}}));
        entry.set("p", platform::Value::array(std::move(pages)));
    }
    return entry;
}

platform::Value elements(Choices& in, int depth) {
    platform::Array list;
    int count = in.pick(8);
    for (int i = 0; i < count && in.more(); ++i) list.push_back(in.pick(10) ? element(in, depth) : anyValue(in));
    return platform::Value::array(std::move(list));
}

platform::Value structuredMarkup(Choices& in) {
    platform::Value markup = platform::Value::dictionary();
    if (in.pick(3)) {
        platform::Value assets = platform::Value::dictionary();
        for (const char* name : kNames)
            if (in.pick(4)) assets.set(name, in.pick(8) ? platform::Value::dictionary({{"u", "http://ads.example/i.png"}}) : anyValue(in));
        markup.set("$", std::move(assets));
    }
    if (in.pick(2)) markup.set("ta", anyValue(in));
    if (in.pick(2)) markup.set("itid", anyValue(in));
    if (in.pick(2)) markup.set("ucat", anyValue(in));
    markup.set("v", elements(in, 0));
    return markup;
}

class OutcomeCounter : public AdMobFlexAdDelegate {
public:
    void flexAdDidLoad(AdMobFlexAd&) override { ++outcomes; }
    void flexAdDidFailLoadWithError(AdMobFlexAd&, const std::optional<platform::Error>&) override { ++outcomes; }
    int outcomes = 0;
};

void failEveryMovie(platform::View& view) {
    const auto subviews = view.subviews();  // a failure may take a movie out of the tree
    for (const auto& subview : subviews) {
        if (auto movie = std::dynamic_pointer_cast<AdMobMovieView>(subview)) {
            platform::Error unreachable("NSURLErrorDomain", -1004);
            movie->moviePlayer()->finishPlayback(platform::MovieFinishReason::PlaybackError, &unreachable);
        }
        failEveryMovie(*subview);
    }
}

platform::testing::ManualClock* clock_ = nullptr;
std::shared_ptr<platform::Window> window_;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    admob_fuzz::setUpOfflineHome("/tmp/varnex-admob-flex-fuzz-XXXXXX");
    clock_ = new platform::testing::ManualClock();
    window_ = std::make_shared<platform::Window>();
    window_->makeKeyAndVisible();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::Value markup;
    if (data[0] % 2 == 0) {
        auto parsed = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::Data(data + 1, data + size));
        if (!parsed) return 0;
        markup = std::move(*parsed);
    } else {
        Choices in(data + 1, size - 1);
        markup = structuredMarkup(in);
    }
    auto counter = std::make_shared<OutcomeCounter>();
    auto flex = AdMobFlexAd::create(markup, counter, {}, {0, 0, 320, 48});
    window_->addSubview(flex->containerView());
    platform::updateScreen();
    platform::TouchDriver::tap(window_, {160, 24});
    platform::TouchDriver::tap(window_, {10, 10});
    clock_->advance(0.2);
    // The stand-in's movie player loads nothing by itself: every movie of the tree fails at
    // once, as an unreachable one fails (the ad may await any of them, and waiting only ever
    // ran out this harness's real time).
    if (counter->outcomes == 0) failEveryMovie(*flex->containerView());
    // Downloads fail at the closed proxy port within moments; a web page answers, or its
    // ready timeout (10 s) passes, on the manual clock, which moves on between short real
    // waits until the ad answers. A download still out after that (a busy machine) gets a
    // longer real wait: only real work is ever waited for in real time.
    auto answered = [&] { return counter->outcomes > 0; };
    for (double step : {0.5, 1.0, 2.0, 4.0, 8.0}) {
        if (platform::RunLoop::main().runUntil(answered, 0.01)) break;
        clock_->advance(step);
    }
    platform::RunLoop::main().runUntil(answered, 5);
    clock_->advance(11);
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    if (counter->outcomes != 1) std::abort();
    flex->containerView()->removeFromSuperview();
    return 0;
}
