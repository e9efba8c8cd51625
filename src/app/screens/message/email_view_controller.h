// EmailViewController: the message screen of a module whose method is "email". It sends
// the reader's message as an e-mail (subject "Corvalo Message") through the SMTP relay
// the launch stored (smtp_settings.h): a text part with the message, the device and
// application identifiers and the location, and the photo as a Base64 JPEG attachment.
//
// The screen keeps the message until its one result. Settings too incomplete to send
// with (no server, recipient, user name or password) fail at once with the client's own
// error instead of sending. The photo's Base64 is written on photoEncodingQueue(). Main
// thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "src/app/screens/message/message_view_controller.h"
#include "src/share/smtp/skpsmtp_message.h"

class EmailViewController : public MessageViewController, public SKPSMTPMessageDelegate {
public:
    using MessageViewController::MessageViewController;

    void sendMessageWithImageAndLocation(const std::string& text, std::optional<platform::Data> jpeg,
                                         const std::optional<platform::Location>& location) override;

    void messageSent(SKPSMTPMessage& message) override;
    void messageFailedError(SKPSMTPMessage& message, const platform::Error& error) override;

    // The message on its way, if any.
    const std::shared_ptr<SKPSMTPMessage>& message() const { return message_; }

private:
    struct MailSettings;
    // Makes the message (text part, then the photo part when there is a photo) and sends it.
    void sendEmail(const MailSettings& settings, const std::string& body, std::optional<std::string> photoBase64);

    std::shared_ptr<SKPSMTPMessage> message_;
};
