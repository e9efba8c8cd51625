// SendMessageViewController: the message screen of a module that posts its messages: a
// multipart form (device and application identifiers, location, the text, and the photo
// as "selected_picture.jpg") sent to the module's own `url`, kept from creation, so a
// reordered tab bar never sends one module's messages to another's address. A post the
// server answers with a status of 400 or above failed: the reader sees the status in the
// error alert and keeps the text.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "src/app/screens/message/message_view_controller.h"
#include "src/http/asi_http_request_delegate.h"

// The error of a post the server refused; its code is the HTTP status.
inline constexpr const char* kSendMessageErrorDomain = "SendMessageErrorDomain";

class SendMessageViewController : public MessageViewController, public ASIHTTPRequestDelegate {
public:
    explicit SendMessageViewController(std::string url, std::string nibName = {});

    const std::string& url() const { return url_; }

    void sendMessageWithImageAndLocation(const std::string& text, std::optional<platform::Data> jpeg,
                                         const std::optional<platform::Location>& location) override;

    void requestFinished(const std::shared_ptr<ASIHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<ASIHTTPRequest>& request) override;

private:
    std::string url_;
};
