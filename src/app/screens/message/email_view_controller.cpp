#include "src/app/screens/message/email_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/user_defaults.h"
#include "src/app/smtp_settings.h"
#include "src/share/smtp/base64_additions.h"

namespace {

constexpr const char* kSubject = "Corvalo Message";
constexpr const char* kPhotoContentType = "image/jpeg;\r\n\tx-unix-mode=0644;\r\n\tname=\"selected_picture.jpg\"";
constexpr const char* kPhotoDisposition = "attachment;\r\n\tfilename=\"selected_picture.jpg\"";

}  // namespace

void EmailViewController::sendMessageWithImageAndLocation(const std::string& text, const std::optional<platform::Data>& jpeg,
                                                          const std::optional<platform::Location>& location) {
    Position where = positionOf(location);
    auto parts = platform::Value::array({platform::Value::dictionary(
        {{kSKPSMTPPartContentTypeKey, "text/plain"},
         {kSKPSMTPPartMessageKey,
          platform::format("%@\nDevice ID:%@\nApplication Name:%@\nApplication ID: %@\nlat: %f \nlng: %f \ncompass:%f", text,
                           deviceID(), applicationName(), applicationID(), where.latitude, where.longitude, where.course)},
         {kSKPSMTPPartContentTransferEncodingKey, "8bit"}})});
    if (jpeg)
        parts.append(platform::Value::dictionary({{kSKPSMTPPartContentTypeKey, kPhotoContentType},
                                                  {kSKPSMTPPartContentDispositionKey, kPhotoDisposition},
                                                  {kSKPSMTPPartMessageKey, encodeWrappedBase64ForData(*jpeg)},
                                                  {kSKPSMTPPartContentTransferEncodingKey, "base64"}}));

    auto defaults = platform::UserDefaults::standardUserDefaults();
    std::string server = defaults->stringForKey("servername").value_or("");
    std::string recipient = defaults->stringForKey("toAddress").value_or("");
    std::string username = defaults->stringForKey("username").value_or("");
    std::string password = smtpPassword().value_or("");
    // The client takes missing settings for a programming error; here they are the
    // configuration's, so the reader hears of them as a failed send.
    if (server.empty() || recipient.empty()) return messageDidFail(smtpError(SMTPFailure::ConnectionFailed));
    if (username.empty() || password.empty()) return messageDidFail(smtpError(SMTPFailure::InvalidLogin));

    message_ = SKPSMTPMessage::create();
    message_->setFromEmail(username);
    message_->setToEmail(recipient);
    message_->setRelayHost(server);
    message_->setRequiresAuth(true);
    platform::Value port = defaults->objectForKey("portNumber");
    if (!port.isNull()) message_->setRelayPorts({port.intValue()});
    message_->setLogin(username);
    message_->setPass(password);
    message_->setSubject(kSubject);
    message_->setWantsSecure(true);
    message_->setDelegate(self<EmailViewController>());
    message_->setParts(parts);
    message_->send();
}

void EmailViewController::messageSent(SKPSMTPMessage&) {
    message_ = nullptr;
    platform::log("delegate - message sent");
    messageWasSent();
}

void EmailViewController::messageFailedError(SKPSMTPMessage&, const platform::Error& error) {
    message_ = nullptr;
    platform::log("delegate - error(%d): %@", int(error.code), error.localizedDescription());
    messageDidFail(error);
}
