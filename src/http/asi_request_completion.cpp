// ASIHTTPRequest at the end of its response: progress and the body file, the download
// file put in place, the cache, the kept-alive connection handed back, then success or
// failure (or a redirect or a credentials question, which go on from here).
#include "platform/foundation/clock.h"
#include "platform/net/http_read_stream.h"
#include "src/http/asi_class_state.h"
#include "src/http/asi_http_request.h"

using asi_detail::classState;

void ASIHTTPRequest::handleStreamComplete() {
    downloadComplete_ = true;
    if (!responseHeadersRead_) readResponseHeaders();
    if (complete_) return;  // answered from the cache

    std::optional<platform::Error> fileError;
    {
        std::lock_guard progress(classState().progressLock);
        if (readStream_) totalBytesSent_ = readStream_->requestBytesWritten();
        complete_ = true;
        updateProgressIndicators();
        if (postBodyReadStream_) {
            postBodyReadStream_->close();
            postBodyReadStream_.reset();
        }
        // A pending redirect may send the same body again.
        if (authenticationNeeded_ == 0 && !needsRedirect_ && didCreateTemporaryPostDataFile_) removePostDataFile();
    }

    fileError = finishDownloadFile();
    if (complete_ && error_.isSet()) return;  // the file could not even be created

    if (downloadCache_ && !fileError) downloadCache_->storeResponseForRequest(*this, secondsToCache_);

    {
        std::lock_guard connections(classState().connectionsLock);
        if (!connectionCanBeReused_) unscheduleReadStream();
        if (connectionInfo_) {
            if (connectionInfo_->request == requestID_) connectionInfo_->request.reset();
            connectionInfo_->expires = platform::Clock::now() + persistentConnectionTimeoutSeconds_;
        }
    }

    if (authenticationNeeded_ == 0) destroyReadStream();
    if (!needsRedirect_ && authenticationNeeded_ == 0) {
        if (fileError)
            failWithError(*fileError);
        else
            requestFinished();
        markAsFinished();
    } else if (authenticationNeeded_ != 0) {
        removeStatusTimer();
    }
}
