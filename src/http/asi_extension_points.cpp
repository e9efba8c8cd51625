// Where a request hands over to the application's network activity indicator.
// (Credentials and cookies are in asi_credentials.cpp, asi_authentication.cpp and
// asi_cookies.cpp; bandwidth throttling and the throttled body streams in
// asi_bandwidth_throttling.cpp and asi_input_stream.cpp; progress in asi_progress.cpp.)
//
// May run on any thread: the indicator itself is changed on the main thread.
#include <atomic>

#include "platform/foundation/run_loop.h"
#include "platform/net/stream.h"
#include "platform/ui/application.h"
#include "src/http/asi_class_state.h"
#include "src/http/asi_http_request.h"

// --- network activity indicator --------------------------------------------------------------

namespace {

std::atomic<bool> indicatorUpdatePending{false};

// The indicator is shown from the main thread (the application object lives there) with
// the count as it is then, so shows and hides made on several threads cannot end in the
// wrong order. For the same reason one update waiting for the main thread serves every
// change made before it runs: empty when one is already waiting.
std::function<void()> indicatorUpdate() {
    if (indicatorUpdatePending.exchange(true)) return {};
    return [] {
        indicatorUpdatePending = false;  // before the count is read: a later change posts again
        bool visible;
        {
            std::lock_guard lock(asi_detail::classState().connectionsLock);
            if (!asi_detail::classState().shouldUpdateNetworkActivityIndicator) return;
            visible = asi_detail::classState().runningRequestCount > 0;
        }
        platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(visible);
    };
}

}  // namespace

void ASIHTTPRequest::setNetworkActivityIndicatorVisible(bool) {
    if (auto update = indicatorUpdate()) platform::RunLoop::main().post(std::move(update));
}

void ASIHTTPRequest::networkActivityChanged() {
    // Off the main thread it goes with the request's own main-thread work (held while a
    // start is set up); on it, it is still posted, since the caller holds connectionsLock.
    if (platform::RunLoop::isMainThread()) return setNetworkActivityIndicatorVisible(true);
    if (auto update = indicatorUpdate()) performOnMainThread(std::move(update));
}
