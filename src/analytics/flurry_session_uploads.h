// Internal to the analytics library: the start-up upload's thread. Every session creation
// starts one (a detached thread running FlurrySession::sendSessionsToServerForAppCircle);
// the pause and end uploads run on the calling thread (flurry_session.h).
//
// A start-up upload belongs to the launch that started it: one still waiting when the
// process state is relaunched (tests) finishes without touching the new launch's sessions
// or parser. The count of uploads in flight lets a test wait for them.
#pragma once

namespace flurry_uploads {

void startUploadForAppCircle();
// Start-up uploads that have not finished, this launch's and any an earlier launch left
// running (so a wait for none leaves no upload thread behind).
int startUpUploadsInFlight();

}  // namespace flurry_uploads
