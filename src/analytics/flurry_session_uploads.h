// Internal to the analytics library: the three moments at which sessions leave the device
// (at every session creation on a thread of its own, at a pause and at an end, both on the
// calling thread). The upload itself is not built yet: until it is, these do nothing and
// every session stays in the stored list.
#pragma once

namespace flurry_uploads {

// The start-up upload of the stored sessions, on a detached thread.
void startUploadForAppCircle();
// The stored sessions and the current one, waiting up to 5 s.
void sendForSessionPause();
// The stored sessions, waiting up to 5 s.
void sendForEndOfSession();

}  // namespace flurry_uploads
