// RVTwitterEngineDelegate: what a Twitter engine tells its owner, on the main thread,
// about each request by the identifier its operation returned: success, failure, and the
// parsed records (or the image) of the reply. Every method is optional.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace platform {
class Image;
}

class RVTwitterEngineDelegate {
public:
    virtual ~RVTwitterEngineDelegate() = default;
    virtual void requestSucceeded(const std::string& identifier) {}
    virtual void requestFailedWithError(const std::string& identifier, const platform::Error& error) {}
    virtual void statusesReceivedForRequest(const platform::Value& statuses, const std::string& identifier) {}
    virtual void directMessagesReceivedForRequest(const platform::Value& messages, const std::string& identifier) {}
    virtual void userInfoReceivedForRequest(const platform::Value& userInfo, const std::string& identifier) {}
    virtual void miscInfoReceivedForRequest(const platform::Value& miscInfo, const std::string& identifier) {}
    // `image` is null when the data is no image.
    virtual void imageReceivedForRequest(const std::shared_ptr<platform::Image>& image, const std::string& identifier) {}
};
