// Where a request hands over to the HTTP client's bandwidth and progress code, and to the
// application's network activity indicator. (Credentials and cookies are in
// asi_credentials.cpp, asi_authentication.cpp and asi_cookies.cpp.)
//
// Bandwidth throttling and progress reporting are separate pieces of the client that take
// their place here. Until they are in place each call does what "nothing configured"
// means: no limit is applied, no progress is reported, and bodies are sent from plain
// streams.
//
// Each of these runs on the request's thread under its `cancelledLock`, except the class
// operations, which may run on any thread.
#include "platform/foundation/run_loop.h"
#include "platform/net/stream.h"
#include "platform/ui/application.h"
#include "src/http/asi_class_state.h"
#include "src/http/asi_http_request.h"

// --- bandwidth -----------------------------------------------------------------------------

void ASIHTTPRequest::performThrottling() {}

void ASIHTTPRequest::incrementBandwidthUsedInLastSecond(std::uint64_t) {}

bool ASIHTTPRequest::isBandwidthThrottled() { return false; }

// The read size a throttled response may use in the current second.
std::size_t ASIHTTPRequest::throttledReadBufferSize(std::size_t bufferSize) { return bufferSize; }

// Whether throttling has put reading to sleep (its wake-up time lies ahead).
bool ASIHTTPRequest::isReadingPausedByThrottle() { return false; }

std::shared_ptr<platform::InputStream> ASIHTTPRequest::makeBodyStreamWithData(const platform::Data& data) {
    return platform::InputStream::inputStreamWithData(data);
}

std::shared_ptr<platform::InputStream> ASIHTTPRequest::makeBodyStreamWithFileAtPath(const std::string& path) {
    return platform::InputStream::inputStreamWithFileAtPath(path);
}

// --- progress ------------------------------------------------------------------------------

void ASIHTTPRequest::updateProgressIndicators() {}

void ASIHTTPRequest::removeUploadProgressSoFar() {}

void ASIHTTPRequest::incrementUploadSizeBy(std::int64_t) {}

void ASIHTTPRequest::incrementDownloadSizeBy(std::int64_t) {}

void ASIHTTPRequest::updateProgressIndicatorWithProgressOfTotal(const std::weak_ptr<ASIProgressDelegate>&, std::uint64_t,
                                                                std::uint64_t) {}

// --- network activity indicator --------------------------------------------------------------

void ASIHTTPRequest::setNetworkActivityIndicatorVisible(bool) {
    // Shown from the main thread (the application object lives there) with the count as
    // it is then, so shows and hides made on several threads cannot end in the wrong order.
    auto update = [] {
        bool visible;
        {
            std::lock_guard lock(asi_detail::classState().connectionsLock);
            if (!asi_detail::classState().shouldUpdateNetworkActivityIndicator) return;
            visible = asi_detail::classState().runningRequestCount > 0;
        }
        platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(visible);
    };
    platform::RunLoop::main().post(update);
}
