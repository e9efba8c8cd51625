// The main of every test program: the thread that runs the tests is the main thread,
// with the main run loop, as on the device.
#include <gmock/gmock.h>

#include <cstdio>
#include <string>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    platform::RunLoop::main();  // this thread is the main thread
    // Tests read logs through LogCapture; keep the output to what fails.
    if (!std::getenv("VARNEX_TEST_LOG")) platform::setLogToStderr(false);
    int status = RUN_ALL_TESTS();
    // A filter that matches no test is a mistyped name, not a pass.
    std::string filter = GTEST_FLAG_GET(filter);
    if (status == 0 && filter != "*" && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0 &&
        !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "no test matches the filter %s\n", filter.c_str());
        return 1;
    }
    return status;
}
