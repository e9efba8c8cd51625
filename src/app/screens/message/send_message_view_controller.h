// SendMessageViewController: the message screen of a module that posts its messages: a
// multipart form (device and application identifiers, location, the text, and the photo
// as "selected_picture.jpg") sent to the module's own `url`, kept from creation, so a
// reordered tab bar never sends one module's messages to another's address.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "src/app/screens/message/message_view_controller.h"
#include "src/http/asi_http_request_delegate.h"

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
