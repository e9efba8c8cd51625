// Where a request hands over to the application's network activity indicator.
// (Credentials and cookies are in asi_credentials.cpp, asi_authentication.cpp and
// asi_cookies.cpp; bandwidth throttling and the throttled body streams in
// asi_bandwidth_throttling.cpp and asi_input_stream.cpp; progress in asi_progress.cpp.)
//
// May run on any thread: the indicator itself is changed on the main thread.
#include "platform/foundation/run_loop.h"
#include "platform/net/stream.h"
#include "platform/ui/application.h"
#include "src/http/asi_class_state.h"
#include "src/http/asi_http_request.h"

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
