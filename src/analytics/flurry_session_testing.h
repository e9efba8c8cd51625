// The test switch of the analytics session's saves.
//
// Tests only, set from the test's main thread before the code under test runs.
#pragma once

namespace flurry::testing {

// While paused, recording changes the current session in memory only; every recording
// after the pause ends saves the whole session again, as always. A test that fills a log of
// a thousand events pauses for all but the last few, instead of encoding a thousand growing
// sessions.
void setSessionSavesPaused(bool paused);

}  // namespace flurry::testing
