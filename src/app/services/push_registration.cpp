#include "src/app/services/push_registration.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/operation_queue.h"
#include "platform/foundation/url.h"
#include "src/app/configuration/global_variables.h"
#include "src/http/asi_http_request.h"

namespace {

platform::OperationQueue& registrationQueue() {
    // Never destroyed, like the application's other queues: one torn down at exit would
    // wait for a request still talking to the service.
    static auto* queue = new platform::OperationQueue(1);
    return *queue;
}

}  // namespace

std::string deviceTokenString(const platform::Data& token) {
    std::string text = platform::dataDescription(token);
    std::erase_if(text, [](char c) { return c == '<' || c == '>' || c == ' '; });
    return text;
}

std::shared_ptr<ASIHTTPRequest> registerDeviceTokenWithPushService(const platform::Data& token) {
    std::string tokenText = deviceTokenString(token);
    std::string address = platform::format("%@%@%@/", platform::Settings::value(kPushRegistrationBaseURLSetting),
                                           "/api/device_tokens/", tokenText);
    platform::Value application = GlobalVariables::getPlist()["application"];
    auto request = std::make_shared<ASIHTTPRequest>(platform::URL::URLWithString(address));
    request->setRequestMethod("PUT");
    request->setUsername(application["urbanairship_app_key"].stringValue());
    request->setPassword(application["urbanairship_app_secret"].stringValue());
    // No delegate: the answer is not acted on, and a failed registration waits for the
    // next token delivery.
    registrationQueue().addOperation(request);
    VNX_LOG_FROM(nullptr, "device token = %@", tokenText);
    return request;
}
