// The lines the host prints under each screen: the addresses the app handed to the system
// to open outside it since the last screen (the last few, each an excerpt), then when the
// screen was printed (on the clock the app runs on, from launch), how the phone is turned,
// and the animations running at that moment, whichever step started them. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {
struct RecordedAnimation;
}

class StepTrailer {
public:
    explicit StepTrailer(double launchedAt) : launchedAt_(launchedAt) {}
    // The lines for the screen printed now (each ends in a newline).
    std::string linesNow();

private:
    double launchedAt_;
    // Animations still running at the last screen: the platform's record is cleared after
    // each screen (it would grow for ever), so those that run on are kept here.
    std::vector<std::shared_ptr<platform::RecordedAnimation>> running_;
    std::size_t openedURLsReported_ = 0;
};
