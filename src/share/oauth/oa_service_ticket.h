// OAServiceTicket: how one signed exchange with a service provider went: the request as
// signed, the response (none when the exchange failed before one came) and whether it
// succeeded (a response below 400). The fetchers hand one to their callbacks, with the
// reply's bytes on finish and the error on failure.
//
// A value type.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/net/url_response.h"

class OAMutableURLRequest;

struct OAServiceTicket {
    std::shared_ptr<OAMutableURLRequest> request;
    std::optional<platform::URLResponse> response;
    bool didSucceed = false;
};

// The fetchers' finish and fail callbacks (the delegate's selectors). A delegate that may
// go away captures itself weakly.
using OAFetchDidFinish = std::function<void(const OAServiceTicket& ticket, const platform::Data& data)>;
using OAFetchDidFail = std::function<void(const OAServiceTicket& ticket, const platform::Error& error)>;
