#include "host/step_trailer.h"

#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/ui/application.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/view_animation.h"

namespace {

// The addresses opened since the last screen that it names; fewer than the application keeps.
constexpr std::size_t kOpenedURLsShown = 16;

double endOf(const platform::RecordedAnimation& animation) {
    return animation.startedAt + animation.delay + animation.duration;
}

}  // namespace

std::string StepTrailer::linesNow() {
    std::string lines;
    if (auto app = platform::Application::sharedApplication()) {
        // The application keeps the last ones only; a long address shows as an excerpt.
        const auto& kept = app->openedURLs();
        std::size_t fresh = app->openedURLCount() - std::min(openedURLsReported_, app->openedURLCount());
        std::size_t shown = std::min(fresh, std::min(kept.size(), kOpenedURLsShown));
        if (fresh > shown) lines += platform::format("-- handed to the system to open outside the app: %zu more before these\n", fresh - shown);
        for (std::size_t i = kept.size() - shown; i < kept.size(); ++i)
            lines += "-- handed to the system to open outside the app: " + platform::logExcerpt(kept[i]) + "\n";
        openedURLsReported_ = app->openedURLCount();
    }

    double now = platform::Clock::now();
    lines += platform::format("-- at %.3f s", now - launchedAt_);
    // The phone as `rotate` turned it (the frames show whether the screen turned with it).
    if (platform::deviceOrientation() == platform::DeviceOrientation::LandscapeLeft) lines += "; phone turned left";
    if (platform::deviceOrientation() == platform::DeviceOrientation::LandscapeRight) lines += "; phone turned right";

    // Those that ran on from earlier screens and those started since, still under way. They
    // never hold the print: the screen shows their end state at once, and `wait` lets them
    // run out (an endless one, a flex ad's group with a repeat count of 1e30, runs on).
    for (const auto& animation : platform::testing::recordedAnimations()) running_.push_back(animation);
    platform::testing::clearRecordedAnimations();
    std::erase_if(running_, [now](const auto& animation) {
        return animation->stopped || animation->finished || !(now < endOf(*animation));
    });
    if (!running_.empty()) {
        lines += "; " + std::to_string(running_.size()) + (running_.size() == 1 ? " animation" : " animations") + " running";
        double lastEnd = 0;
        for (const auto& animation : running_) lastEnd = std::max(lastEnd, endOf(*animation));
        constexpr double kOneDay = 86400;  // later than that reads as "for ever"
        if (lastEnd - now < kOneDay) lines += platform::format(" until %.3f s", lastEnd - launchedAt_);
    }
    return lines + "\n";
}
