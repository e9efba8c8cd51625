/*
 * Sends the reader's message as an e-mail over SMTP. sendMessageWithImageAndLocation reads the
 * relay settings from user defaults and the stored password, and fails at once when they are
 * incomplete. It then builds the text body with identifiers and position, and either sends
 * straight away or encodes the JPEG to Base64 on photoEncodingQueue and resumes on the main run
 * loop. sendEmail assembles the MIME parts and starts an SKPSMTPMessage with this controller as
 * delegate. messageSent and messageFailedError release the message and report through the base
 * screen.
 */
#include "src/app/screens/message/email_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "src/app/configuration/smtp_settings.h"
#include "src/share/smtp/base64_additions.h"

namespace {

constexpr const char* kSubject = "Corvalo Message";
constexpr const char* kPhotoContentType = "image/jpeg;\r\n\tx-unix-mode=0644;\r\n\tname=\"selected_picture.jpg\"";
constexpr const char* kPhotoDisposition = "attachment;\r\n\tfilename=\"selected_picture.jpg\"";

}  // namespace

// Captured by value in both background closures, so the send uses the settings as read when the
// message was submitted.
struct EmailViewController::MailSettings {
    std::string server, recipient, username, password;
    platform::Value port;
};

void EmailViewController::sendMessageWithImageAndLocation(const std::string& text, std::optional<platform::Data> jpeg,
                                                          const std::optional<platform::Location>& location) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Missing string keys become empty strings, which the checks below treat as absent. The port
    // stays a raw value and may be null.
    MailSettings settings{defaults->stringForKey("servername").value_or(""), defaults->stringForKey("toAddress").value_or(""),
                          defaults->stringForKey("username").value_or(""), smtpPassword().value_or(""),
                          defaults->objectForKey("portNumber")};
    // The client takes missing settings for a programming error; here they are the
    // configuration's, so the reader hears of them as a failed send.
    if (settings.server.empty() || settings.recipient.empty())
        return messageDidFail(smtpError(SMTPFailure::ConnectionFailed));
    if (settings.username.empty() || settings.password.empty()) return messageDidFail(smtpError(SMTPFailure::InvalidLogin));

    // An empty location gives a default-constructed Position, whose numbers still fill the lat,
    // lng and compass lines.
    Position where = positionOf(location);
    std::string body = platform::format("%@\nDevice ID:%@\nApplication Name:%@\nApplication ID: %@\nlat: %f \nlng: %f \ncompass:%f",
                                        text, deviceID(), applicationName(), applicationID(), where.latitude,
                                        where.longitude, where.course);
    // Without a photo the send starts at once, on the calling thread.
    if (!jpeg) return sendEmail(settings, body, std::nullopt);
    // A photo's Base64 is megabytes: it is written off the main thread too.
    std::weak_ptr<EmailViewController> weak = self<EmailViewController>();
    // The JPEG bytes are moved into the task. Because the screen is held weakly, a screen
    // destroyed before encoding ends sends nothing.
    photoEncodingQueue().addOperation([photo = std::move(*jpeg), settings, body, weak] {
        std::string base64 = encodeWrappedBase64ForData(photo);
        // sendEmail, and so the SMTP client and its delegate, are started from the main run loop.
        platform::RunLoop::main().post([base64 = std::move(base64), settings, body, weak]() mutable {
            if (auto me = weak.lock()) me->sendEmail(settings, body, std::move(base64));
        });
    });
}

void EmailViewController::sendEmail(const MailSettings& settings, const std::string& body,
                                    std::optional<std::string> photoBase64) {
    auto parts = platform::Value::array({platform::Value::dictionary({{kSKPSMTPPartContentTypeKey, "text/plain; charset=UTF-8"},
                                                                      {kSKPSMTPPartMessageKey, body},
                                                                      {kSKPSMTPPartContentTransferEncodingKey, "8bit"}})});
    if (photoBase64) {
        auto photo = platform::Value::dictionary({{kSKPSMTPPartContentTypeKey, kPhotoContentType},
                                                  {kSKPSMTPPartContentDispositionKey, kPhotoDisposition}});
        photo.set(kSKPSMTPPartMessageKey, std::move(*photoBase64));  // moved, not copied: it is large
        photo.set(kSKPSMTPPartContentTransferEncodingKey, "base64");
        parts.append(std::move(photo));
    }

    // Replaces any message held before. The new one stays in message_ until one of the two
    // delegate callbacks clears it.
    message_ = SKPSMTPMessage::create();
    message_->setFromEmail(settings.username);
    message_->setToEmail(settings.recipient);
    message_->setRelayHost(settings.server);
    message_->setRequiresAuth(true);
    // A null port leaves the relay ports as the message sets them. Otherwise the single port is
    // the stored value read as an int.
    if (!settings.port.isNull()) message_->setRelayPorts({settings.port.intValue()});
    message_->setLogin(settings.username);
    message_->setPass(settings.password);
    message_->setSubject(kSubject);
    message_->setWantsSecure(true);
    message_->setDelegate(self<EmailViewController>());
    message_->setParts(std::move(parts));
    message_->send();
}

void EmailViewController::messageSent(SKPSMTPMessage&) {
    // Released before reporting, so message() is already empty while the base screen handles the
    // result.
    message_ = nullptr;
    platform::log("delegate - message sent");
    messageWasSent();
}

void EmailViewController::messageFailedError(SKPSMTPMessage&, const platform::Error& error) {
    message_ = nullptr;
    platform::log("delegate - error(%d): %@", int(error.code), error.localizedDescription());
    messageDidFail(error);
}
