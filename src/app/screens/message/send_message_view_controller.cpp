/*
 * Posts a message as a multipart form to the address given at construction, and turns the
 * request's outcome into the base screen's result calls. sendMessageWithImageAndLocation builds
 * the request, makes this controller its delegate and starts it. requestFinished reports success,
 * or builds an error from the HTTP status. requestFailed passes on the request's own error.
 */
#include "src/app/screens/message/send_message_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/url.h"
#include "src/http/asi_form_data_request.h"

SendMessageViewController::SendMessageViewController(std::string url, std::string nibName)
    : MessageViewController(std::move(nibName)), url_(std::move(url)) {}

void SendMessageViewController::sendMessageWithImageAndLocation(const std::string& text,
                                                                std::optional<platform::Data> jpeg,
                                                                const std::optional<platform::Location>& location) {
    VNX_LOG("url is %@", url_);
    // An unknown location gives 0 for each figure, so lat, lng and compass are always posted, as
    // "0.000000" with %f.
    Position where = positionOf(location);
    auto request = ASIFormDataRequest::requestWithURL(platform::URL::URLWithString(url_));
    request->setDelegate(self<SendMessageViewController>());
    request->setPostValue(deviceID(), "device_id");
    request->setPostValue(applicationName(), "application_name");
    request->setPostValue(applicationID(), "application_id");
    request->setPostValue(platform::format("%f", where.latitude), "lat");
    request->setPostValue(platform::format("%f", where.longitude), "lng");
    request->setPostValue(platform::format("%f", where.course), "compass");
    request->setPostValue(text, "message");
    // Without a photo, the form carries no "photo" part at all.
    if (jpeg) request->setDataWithFileNameAndContentTypeForKey(*jpeg, "selected_picture.jpg", "image/jpeg", "photo");
    request->startAsynchronous();
    VNX_LOG("submitting request for send message");
}

void SendMessageViewController::requestFinished(const std::shared_ptr<ASIHTTPRequest>& request) {
    // The request finishes whatever the server answered; an answer of 400 or above means
    // the message was not taken, and the reader keeps the text to try again.
    int status = request->responseStatusCode();
    // Any status under 400 counts as sent, including a 3xx.
    if (status < 400) return messageWasSent();
    std::string statusLine = request->responseStatusMessage();
    // A response with no status message still gets a reason: a status of 503 reads "HTTP 503" in
    // the alert.
    if (statusLine.empty()) statusLine = platform::format("HTTP %d", status);
    messageDidFail(platform::Error(kSendMessageErrorDomain, status,
                                   platform::Value::dictionary({{platform::kLocalizedDescriptionKey,
                                                                 platform::format("The server refused the message (%@).", statusLine)}})));
}

void SendMessageViewController::requestFailed(const std::shared_ptr<ASIHTTPRequest>& request) {
    messageDidFail(request->error());
}
