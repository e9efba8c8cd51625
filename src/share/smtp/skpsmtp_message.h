// SKPSMTPMessage: one outgoing e-mail, sent through an SMTP relay. The message connects
// to `relayHost`, trying `relayPorts` in turn (8 s each for the greeting; 587, 465 and 25
// unless set), greets with EHLO, switches to TLS when the server offers STARTTLS and
// `wantsSecure` is set, authenticates with AUTH PLAIN (preferred) or AUTH LOGIN when
// `requiresAuth` is set, sends the envelope and a MIME multipart body, quits, and tells
// its delegate the one result: sent, or failed with a described error.
//
//   auto message = SKPSMTPMessage::create();
//   message->setRelayHost("127.0.0.1"); message->setRelayPorts({2525});
//   message->setFromEmail("desk@example.com"); message->setToEmail("tips@example.com");
//   message->setRequiresAuth(true); message->setLogin("desk"); message->setPass(password);
//   message->setSubject("Hello"); message->setParts(parts);   // kSKPSMTPPart… dictionaries
//   message->setDelegate(screen);                              // held weakly
//   message->send();
//
// Nothing blocks: the socket streams and timers run on the run loop of the thread that
// calls send() (the main thread), streams in the common modes and timers in the default
// mode. Output is queued and written as the stream takes it; the message data is made
// piece by piece (smtp_message_data.h), one piece per pass of the loop. While the client
// waits for a reply a watchdog runs (20 s; while the data goes out, 60 s without the peer
// taking any of it; once the peer has all of it, 10 minutes for the verdict): silence
// ends in "Timeout sending message.", and a connection closed before the data's verdict
// is reset so that nothing still queued reaches the server. Once the server took the
// data, only the goodbye is missing: a close or silence then counts as sent. A refusal
// the server gives ends the attempt at once, also when it hangs up after it; a hang-up
// without one is "The connection to the server was interrupted.". An address holding CR,
// LF or NUL fails the message before it connects. A message is sent once; its owner keeps
// it until the result, and may let it go in the result callback.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/value.h"
#include "platform/net/socket_stream.h"
#include "src/share/smtp/smtp_dialogue.h"
#include "src/share/smtp/smtp_message_data.h"

class SKPSMTPMessage;

class SKPSMTPMessageDelegate {
public:
    virtual ~SKPSMTPMessageDelegate() = default;
    virtual void messageSent(SKPSMTPMessage& message) = 0;
    virtual void messageFailedError(SKPSMTPMessage& message, const platform::Error& error) = 0;
    // Before each reply line is acted on, with the state the line arrives in.
    virtual void messageState(SKPSMTPMessage& message, std::uint32_t state) {}
};

class SKPSMTPMessage : public std::enable_shared_from_this<SKPSMTPMessage> {
public:
    // init: the default ports, an 8 s connect time-out, chain validation on, state 0.
    static std::shared_ptr<SKPSMTPMessage> create();
    ~SKPSMTPMessage();
    SKPSMTPMessage(const SKPSMTPMessage&) = delete;
    SKPSMTPMessage& operator=(const SKPSMTPMessage&) = delete;

    static const std::vector<int>& defaultPorts();

    const std::string& login() const { return login_; }
    void setLogin(std::string v) { login_ = std::move(v); }
    const std::string& pass() const { return pass_; }
    void setPass(std::string v) { pass_ = std::move(v); }
    const std::string& relayHost() const { return relayHost_; }
    void setRelayHost(std::string v) { relayHost_ = std::move(v); }
    // The ports still to try, first first.
    const std::vector<int>& relayPorts() const { return relayPorts_; }
    void setRelayPorts(std::vector<int> v) { relayPorts_ = std::move(v); }
    const std::string& subject() const { return subject_; }
    void setSubject(std::string v) { subject_ = std::move(v); }
    const std::string& fromEmail() const { return fromEmail_; }
    void setFromEmail(std::string v) { fromEmail_ = std::move(v); }
    // One address, or several separated by ";" or ",".
    const std::string& toEmail() const { return toEmail_; }
    void setToEmail(std::string v) { toEmail_ = std::move(v); }
    const std::string& replyToEmail() const { return replyToEmail_; }
    void setReplyToEmail(std::string v) { replyToEmail_ = std::move(v); }
    const std::string& ccEmail() const { return ccEmail_; }
    void setCcEmail(std::string v) { ccEmail_ = std::move(v); }
    // Recipients only: never written as a header.
    const std::string& bccEmail() const { return bccEmail_; }
    void setBccEmail(std::string v) { bccEmail_ = std::move(v); }
    // An array of part dictionaries (smtp_message_data.h).
    const platform::Value& parts() const { return parts_; }
    void setParts(platform::Value v) { parts_ = std::move(v); }
    bool requiresAuth() const { return requiresAuth_; }
    void setRequiresAuth(bool v) { requiresAuth_ = v; }
    bool wantsSecure() const { return wantsSecure_; }
    void setWantsSecure(bool v) { wantsSecure_ = v; }
    bool validateSSLChain() const { return validateSSLChain_; }
    void setValidateSSLChain(bool v) { validateSSLChain_ = v; }
    std::shared_ptr<SKPSMTPMessageDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SKPSMTPMessageDelegate> d) { delegate_ = std::move(d); }
    double connectTimeout() const { return connectTimeout_; }
    void setConnectTimeout(double seconds) { connectTimeout_ = seconds; }

    std::uint32_t sendState() const;
    bool isSecure() const;
    const std::shared_ptr<platform::Timer>& connectTimer() const { return connectTimer_; }
    const std::shared_ptr<platform::Timer>& watchdogTimer() const { return watchdogTimer_; }

    // Starts connecting: true when an attempt started, false after reporting "Unable to
    // connect to the server." (no port left) or "An address holds a line break.". A message that has left state 0, or one
    // missing a field that sending needs, is a programming error (assertion failure).
    bool send();
    // copyWithZone: the same delegate, addresses, login, parts and switches; the default
    // ports and time-out; state 0.
    std::shared_ptr<SKPSMTPMessage> copy() const;

    // "RCPT TO:" lines of an address list: split at ";" and ",", each address trimmed and
    // put in angle brackets unless it has its own; empty pieces give nothing.
    static std::vector<std::string> formatAddresses(const std::string& addresses);

    // The timers' targets (also callable by tests).
    void connectionConnectedCheck();
    void connectionWatchdog();

private:
    SKPSMTPMessage();

    void handleInputEvent(platform::StreamEvent event);
    void handleOutputEvent(platform::StreamEvent event);
    void readAvailable();
    void perform(const std::vector<SMTPStep>& steps);
    void queueOutput(std::string bytes);
    void writeQueued();
    void continueWritingLater();
    void tryNextPortAfterFailedConnect();
    void startShortWatchdog();
    // While the data goes out, the watchdog measures silence, not length: a write the
    // socket takes, or data the peer acknowledges (looked at every few seconds), is
    // progress, and 60 s without any ends the attempt. Once the peer acknowledged it all,
    // the final "." included, the verdict is awaited 10 minutes.
    void noteDataProgress();
    void checkDataProgress();
    void startWatchdog(double seconds, void (SKPSMTPMessage::*fired)());
    void stopWatchdog();
    void cleanUpStreams();
    // The connection ended, failed or went silent: the one result, after the streams went.
    void endConnection(const platform::Error& error);
    void finishSent();
    void finishFailed(const platform::Error& error);
    platform::Error streamError() const;

    std::string login_, pass_, relayHost_;
    std::vector<int> relayPorts_;
    std::string subject_, fromEmail_, toEmail_, replyToEmail_, ccEmail_, bccEmail_;
    platform::Value parts_;
    bool requiresAuth_ = false;
    bool wantsSecure_ = false;
    bool validateSSLChain_ = true;
    std::weak_ptr<SKPSMTPMessageDelegate> delegate_;
    double connectTimeout_ = 8.0;

    std::shared_ptr<platform::SocketInputStream> inputStream_;
    std::shared_ptr<platform::SocketOutputStream> outputStream_;
    std::optional<SMTPDialogue> dialogue_;  // the conversation on the current connection
    bool started_ = false;
    bool reported_ = false;
    std::string output_;                    // queued bytes, written from outputOffset_
    std::size_t outputOffset_ = 0;
    std::optional<SMTPMessageDataSource> messageData_;  // the rest of the message data, made as it goes
    bool dataStillGoing_ = false;  // the data's final "." is not written yet
    bool continuationPosted_ = false;
    std::shared_ptr<platform::Timer> connectTimer_;
    std::shared_ptr<platform::Timer> watchdogTimer_;
    double dataProgressDate_ = 0;      // when the data last moved
    std::size_t unsentDataBytes_ = 0;  // what the socket still held then
};
