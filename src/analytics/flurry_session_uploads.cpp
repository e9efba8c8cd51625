#include "src/analytics/flurry_session_uploads.h"

namespace flurry_uploads {

void startUploadForAppCircle() {}

void sendForSessionPause() {}

void sendForEndOfSession() {}

}  // namespace flurry_uploads
