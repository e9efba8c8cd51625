// SMTPDialogue: the client's half of one SMTP conversation, without any I/O: it takes the
// server's bytes and says what to do next (write a command, switch to TLS, send the
// message data, finish, fail). SKPSMTPMessage runs it over its socket streams; tests and
// the fuzz target drive it directly.
//
//   SMTPDialogue dialogue(options);
//   dialogue.setSendState(kSMTPConnecting);
//   for (const SMTPStep& step : dialogue.receive("220 ready\r\n")) ...  // a Write of "EHLO localhost\r\n"
//
// Replies are read as whole lines: bytes wait for their line end, so a reply split
// anywhere is still one line. They are told apart by their code alone (the text is
// optional: "334 ", a bare "250"). The EHLO reply is read whole (every line, the last one
// included) before the next step is chosen; its flags are cleared before the EHLO that
// follows a switch to TLS, and whatever followed the go-ahead for TLS is dropped.
// Recipients are sent one RCPT at a time, and the data only once all were accepted;
// until its final "." is written, only a refusal may answer it.
// A final refusal (4xx or 5xx) that no state expects ends the conversation at once with
// the server's code and text; a refusal of the QUIT after the message was taken still
// counts as sent.
//
// Not thread-safe; one conversation per object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.h"

// Send states: what the client waits for.
enum SMTPSendState : std::uint32_t {
    kSMTPIdle = 0,
    kSMTPConnecting = 1,
    kSMTPWaitingEHLOReply = 2,
    kSMTPWaitingTLSReply = 3,
    kSMTPWaitingLOGINUsernameReply = 4,
    kSMTPWaitingLOGINPasswordReply = 5,
    kSMTPWaitingAuthSuccess = 6,
    kSMTPWaitingFromReply = 7,
    kSMTPWaitingToReply = 8,
    kSMTPWaitingForEnterMail = 9,
    kSMTPWaitingSendSuccess = 10,
    kSMTPWaitingQuitReply = 11,
    kSMTPMessageSent = 12,
};

inline constexpr const char* kSKPSMTPMessageErrorDomain = "SKPSMTPMessageError";

// The client's errors (domain "SKPSMTPMessageError", with description and recovery
// suggestion). Two errors share 550: a rejected recipient and a refused message.
// ReplyBeforeDataEnd: a reply other than a refusal before the data's final "." (-6);
// AddressWithLineBreak: CR, LF or NUL in an address, which would add commands or header
// lines (-7).
enum class SMTPFailure { UnsupportedLogin, ConnectionFailed, ConnectionInterrupted, Timeout, RelayRejected, InvalidLogin,
                         ToAddressRejected, MessageRejected, ReplyBeforeDataEnd, AddressWithLineBreak };
platform::Error smtpError(SMTPFailure failure);
// A refusal the table above does not name: the reply code as the error code, the
// server's text (every line of the reply) as the description.
platform::Error smtpRefusalError(int code, const std::string& serverText);

struct SMTPDialogueOptions {
    std::string login;
    std::string pass;
    std::string fromEmail;
    std::vector<std::string> recipientCommands;  // "RCPT TO:<…>\r\n" lines, in order
    bool requiresAuth = false;
    bool wantsSecure = false;
};

struct SMTPStep {
    enum class Kind { Write, StartTLS, SendMessageData, Complete, Fail };
    Kind kind;
    std::string text;       // Write: the command
    platform::Error error;  // Fail
};

class SMTPDialogue {
public:
    explicit SMTPDialogue(SMTPDialogueOptions options);

    std::uint32_t sendState() const { return state_; }
    void setSendState(std::uint32_t state) { state_ = state; }
    bool isSecure() const { return isSecure_; }
    bool serverAuthCRAMMD5() const { return authCRAMMD5_; }
    bool serverAuthPLAIN() const { return authPLAIN_; }
    bool serverAuthLOGIN() const { return authLOGIN_; }
    bool serverAuthDIGESTMD5() const { return authDIGESTMD5_; }
    bool server8bitMessages() const { return eightBitMIME_; }
    bool serverStartTLS() const { return startTLS_; }
    // Bytes of a line still waiting for its end.
    std::size_t pendingBytes() const { return inputString_.size(); }

    // Handles every complete line in what has arrived so far. `onLine` hears the state
    // before each line is acted on. After a Complete or Fail step nothing more is read.
    std::vector<SMTPStep> receive(std::string_view bytes, const std::function<void(std::uint32_t)>& onLine = {});
    // A Complete or Fail step was given: the conversation is over.
    bool isFinished() const { return finished_; }
    // The message data's final "." was written: from now on a reply to the data is one.
    // Before it, any reply but a refusal ends the conversation.
    void dataSent();
    // The connection ended, failed or went silent (`error` says which): the one result it
    // gives in this state, or nothing when the conversation was over. A complete reply
    // whose line end is missing counts first. Once the server took the message and only
    // the reply to QUIT is missing, the message is sent.
    std::vector<SMTPStep> connectionEnded(const platform::Error& error);

private:
    // False when the pass must stop after this line (a result, or the switch to TLS).
    bool handleLine(const std::string& line, std::vector<SMTPStep>& steps);
    // The state's own reading of the line; false after the switch to TLS.
    bool handleLineInState(const std::string& line, int code, std::vector<SMTPStep>& steps);
    // A final 4xx or 5xx reply that the state did not act on ends the conversation.
    void handleRefusal(int code, std::vector<SMTPStep>& steps);
    // The conversation's one result in this state: sent once QUIT was written, else `error`.
    void end(std::vector<SMTPStep>& steps, const platform::Error& error);
    void keepReplyText(std::string_view text);
    // A line of the EHLO reply; `last` for its final line.
    void handleEHLOLine(const std::string& line, bool last, std::vector<SMTPStep>& steps);
    void chooseStepAfterEHLO(std::vector<SMTPStep>& steps);
    void write(std::vector<SMTPStep>& steps, std::string command);
    void fail(std::vector<SMTPStep>& steps, SMTPFailure failure);

    SMTPDialogueOptions options_;
    std::uint32_t state_ = kSMTPIdle;
    std::string inputString_;
    std::string replyText_;  // the text of the reply read so far
    std::size_t nextRecipient_ = 0;
    bool isSecure_ = false;
    bool authCRAMMD5_ = false, authPLAIN_ = false, authLOGIN_ = false, authDIGESTMD5_ = false;
    bool eightBitMIME_ = false, startTLS_ = false;
    bool dataSent_ = false;
    bool finished_ = false;
};
