// EmailViewController: the message screen of a module whose method is "email". It sends
// the reader's message as an e-mail (subject "Corvalo Message") through the SMTP relay
// the launch stored (smtp_settings.h): a text part with the message, the device and
// application identifiers and the location, and the photo as a Base64 JPEG attachment.
//
// The screen keeps the message until its one result. Settings too incomplete to send
// with (no server, recipient, user name or password) fail at once with the client's own
// error instead of sending. Main thread only.
#pragma once

#include <memory>

#include "src/app/screens/message/message_view_controller.h"
#include "src/share/smtp/skpsmtp_message.h"

class EmailViewController : public MessageViewController, public SKPSMTPMessageDelegate {
public:
    using MessageViewController::MessageViewController;

    void sendMessageWithImageAndLocation(const std::string& text, const std::optional<platform::Data>& jpeg,
                                         const std::optional<platform::Location>& location) override;

    void messageSent(SKPSMTPMessage& message) override;
    void messageFailedError(SKPSMTPMessage& message, const platform::Error& error) override;

    // The message on its way, if any.
    const std::shared_ptr<SKPSMTPMessage>& message() const { return message_; }

private:
    std::shared_ptr<SKPSMTPMessage> message_;
};
