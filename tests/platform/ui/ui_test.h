// The fixture of the UI tests: each test starts a fresh launch (a new application, no
// panels, no pending animations).
#pragma once

#include <gtest/gtest.h>

#include "platform/foundation/singletons.h"
#include "platform/ui/view_animation.h"

namespace platform {

class UITest : public ::testing::Test {
protected:
    void TearDown() override {
        testing::relaunch();
        testing::clearRecordedAnimations();
    }
};

}  // namespace platform
