// The main of every test program: the thread that runs the tests is the main thread,
// with the main run loop, as on the device.
#include <gmock/gmock.h>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    platform::RunLoop::main();  // this thread is the main thread
    // Tests read logs through LogCapture; keep the output to what fails.
    if (!std::getenv("VARNEX_TEST_LOG")) platform::setLogToStderr(false);
    return RUN_ALL_TESTS();
}
