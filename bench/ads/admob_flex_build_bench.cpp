// Building a flex ad of 1,000 elements (labels, gradients and plain views in turn, each with
// a group of three animations: a basic opacity, a basic position and a keyframe transform)
// from its markup into the container's view tree, with AdMobFlexAd. Compared in the same run
// with a loop that makes the same views, sets the same properties and makes the same
// animation groups directly, without reading any markup.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/font.h"
#include "platform/ui/layer.h"
#include "src/ads/admob/flex/admob_flex_ad.h"
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"
#include "src/ads/admob/flex/admob_flex_element_views.h"
#include "src/formats/json_deserializer.h"

namespace {

// Element count: each benchmark builds this many views per iteration and reports it as items, so
// items per second compare element for element.
constexpr int kElements = 1000;

// Animation markup added to every element. It holds three animations and a group setting, the same
// set directAnimations builds by hand: 0.5 s opacity from 0 to 1, 1 s position from 0,0 to 160,24,
// a 2 s three-key transform, and the group repeated twice. The string starts at the "a" key and
// follows the frame's trailing comma.
const char* const kAnimations =
    R"("a":[{"t":"B","kp":"opacity","vt":"F","fv":0,"tv":1,"d":0.5},)"
    R"({"t":"B","kp":"position","vt":"P","fv":[0,0],"tv":[160,24],"d":1,"tf":"io"},)"
    R"({"t":"K","kp":"transform","vt":"AT","vs":[[1,0,0,0,1,0,0,0,1],[2,0,0,0,2,0,0,0,1],[1,0,0,0,1,0,0,0,1]],)"
    R"("kt":[0,0.5,1],"tfs":["i","o"],"d":2}],"ag":{"rc":2})";

// Builds the markup text for all elements and parses it once into a dictionary. It aborts the
// process if parsing fails, so neither benchmark runs against an empty tree.
platform::Value markup() {
    std::string json = R"({"v":[)";
    for (int i = 0; i < kElements; ++i) {
        // A comma goes before every element except the first.
        if (i) json += ",";
        // Frame x cycles through 0 to 299, with y 0 and a 20x20 size. For example, element 305
        // sits at x 5. The peer loop uses the same rect.
        std::string frame = R"("f":[)" + std::to_string(i % 300) + ",0,20,20],";
        // Element kinds rotate by i % 3 in the order the peer loop uses: a label with its text,
        // font size and text colour, then a gradient, then a plain view with a white background.
        switch (i % 3) {
        case 0: json += R"({"t":"l","x":"Label )" + std::to_string(i) + R"(","fs":12,"fco":[0,0,0,1],)" + frame; break;
        case 1: json += R"({"t":"bg","ia":0.6,"bc":[0.2,0.4,0.6,1],)" + frame; break;
        default: json += R"({"t":"P","bgc":[1,1,1,1],)" + frame; break;
        }
        json += kAnimations;
        json += "}";
    }
    json += "]}";
    auto value = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::dataFromString(json));
    if (!value) std::abort();
    return *value;
}

void OursBuildFlexAd(benchmark::State& state) {
    // Parsed outside the timing loop, so only building the view tree is measured.
    platform::Value parsed = markup();
    for (auto _ : state) {
        auto flex = AdMobFlexAd::create(parsed, {}, {}, {0, 0, 320, 48});
        // Each element must end up as one direct subview of the container. A shortfall marks the
        // run as an error instead of reporting a faster time.
        if (flex->containerView()->subviews().size() != kElements) state.SkipWithError("elements missing");
        benchmark::DoNotOptimize(flex);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
// UseRealTime reports wall-clock time, in milliseconds like the peer.
BENCHMARK(OursBuildFlexAd)->Unit(benchmark::kMillisecond)->UseRealTime();

// Makes a new group on every call. The peer calls it once per element, so no group is shared
// between views. The group duration of 2 covers the longest child, the transform.
std::shared_ptr<platform::AnimationGroup> directAnimations() {
    auto opacity = platform::BasicAnimation::animationWithKeyPath("opacity");
    opacity->fromValue = 0.0;
    opacity->toValue = 1.0;
    opacity->duration = 0.5;
    opacity->repeatCount = 1;
    opacity->timingFunction = "linear";
    auto position = platform::BasicAnimation::animationWithKeyPath("position");
    position->fromValue = platform::Point{0, 0};
    position->toValue = platform::Point{160, 24};
    position->duration = 1;
    position->repeatCount = 1;
    position->timingFunction = "easeInEaseOut";
    auto transform = platform::KeyframeAnimation::animationWithKeyPath("transform");
    // Three key values (identity, a 2x scale, identity) at key times 0, 0.5 and 1, with one timing
    // function for each of the two intervals between them.
    transform->values = {platform::Transform3D::identity(),
                         platform::Transform3D::makeAffineTransform(platform::AffineTransform::makeScale(2, 2)),
                         platform::Transform3D::identity()};
    transform->keyTimes = {0, 0.5, 1};
    transform->timingFunctions = {"easeIn", "easeOut"};
    transform->duration = 2;
    transform->repeatCount = 1;
    auto group = platform::AnimationGroup::animation();
    group->animations = {opacity, position, transform};
    group->duration = 2;
    group->repeatCount = 2;
    return group;
}

void PeerDirectViews(benchmark::State& state) {
    for (auto _ : state) {
        // The container is rebuilt every iteration with the same 320x48 frame the flex ad gets and
        // freed at the end of it, so teardown is timed here just as it is for the flex ad.
        auto container = std::make_shared<AdMobFlexAdContainerView>(platform::Rect(0, 0, 320, 48));
        for (int i = 0; i < kElements; ++i) {
            platform::Rect frame(i % 300, 0, 20, 20);
            std::shared_ptr<platform::View> view;
            // Non-owning pointer into the same object that view holds. The shared ownership in
            // view keeps it valid until the container takes the view.
            AdMobFlexAdViewProtocol* element = nullptr;
            switch (i % 3) {
            case 0: {
                auto label = std::make_shared<AdMobLabelView>(frame);
                label->setText("Label " + std::to_string(i));
                label->setFont(platform::Font::systemFontOfSize(12));
                label->setTextColor(platform::Color::blackColor());
                label->setMinimumFontSize(8);
                label->setNumberOfLines(1);
                element = label.get();
                view = label;
                break;
            }
            case 1: {
                auto gradient = std::make_shared<AdMobGradientView>(
                    frame, platform::Color::colorWithRedGreenBlueAlpha(0.2, 0.4, 0.6, 1), 0.6, 0.6);
                element = gradient.get();
                view = gradient;
                break;
            }
            default: {
                auto plain = std::make_shared<AdMobPlainView>(frame);
                element = plain.get();
                view = plain;
                break;
            }
            }
            // Only plain views (i % 3 == 2) get white, matching the bgc entry the markup gives
            // them. Labels and gradients get clear.
            view->setBackgroundColor(i % 3 == 2 ? platform::Color::whiteColor() : platform::Color::clearColor());
            element->setAnimation(directAnimations());
            container->addSubview(view);
        }
        benchmark::DoNotOptimize(container);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(PeerDirectViews)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the trailing XXXXXX in place with a unique name. If it fails, the run ends
    // before any sandbox setup.
    char folder[] = "/tmp/varnex-admob-flex-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    std::string root = folder;
    // The sandbox folders go under the temporary root, so the run touches nothing outside it.
    platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});
    bench::RatioReporter reporter;
    // Three repetitions are passed in. Ratios are printed only when the benchmarks ran.
    bool ran = bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=3"});
    if (ran)
        reporter.printRatios("\nratio (AdMobFlexAd / direct views, lower is better):",
                             {{"OursBuildFlexAd", "PeerDirectViews"}});
    // The temporary tree is removed whether or not the benchmarks ran. The exit status reports
    // whether they ran.
    platform::removeItem(root);
    return ran ? 0 : 1;
}
