/*
 * Runs the client side of one SMTP conversation as a state machine that never touches the network.
 * receive cuts raw bytes into reply lines and feeds each one to handleLine. handleLine returns the
 * reactions as SMTPStep values: write a command, start TLS, send the message data, complete or
 * fail. The caller performs these steps in order. handleLineInState moves state_ on the codes each
 * state expects, and a 4xx or 5xx reply that the state did not act on becomes a refusal. The
 * caller must call dataSent once the data's final "." is written, and connectionEnded when the
 * connection goes; once finished_ is set, no further steps come.
 */
#include "src/share/smtp/smtp_dialogue.h"

#include "platform/foundation/strings.h"
#include "src/share/smtp/base64_additions.h"

namespace {

// A line longer than this without its end is no reply: it is dropped unread.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// The recovery suggestion shared by failures that a later attempt may get past, and by 4xx
// refusals.
constexpr const char* kTryAgainLater = "Try sending your message again later.";

// What a refusal's description keeps of the server's text.
constexpr std::size_t kMaxReplyTextBytes = 1024;

// Sent after the greeting and sent again once TLS starts; the name it gives is fixed.
constexpr const char* kEHLOCommand = "EHLO localhost\r\n";

// substr clamps, so a line shorter than the prefix simply compares unequal.
bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The code of a reply's last line ("451 text", or "451" alone), 0 for anything else
// (a continuation line "451-text", or no reply at all).
int finalReplyCode(std::string_view line) {
    // Example: "250" and "250 OK" give 250; "250-SIZE", "25" and "2x0 OK" give 0.
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2])) return 0;
    if (line.size() > 3 && line[3] != ' ') return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// "451-text": a line of a reply that goes on.
bool isContinuationLine(std::string_view line) {
    return line.size() > 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]) && line[3] == '-';
}

// A refusal: a final reply in the 4xx or 5xx range.
bool isRefusal(int code) { return code >= 400 && code < 600; }

// The words of `text`, split at blanks (and "=", the old AUTH=… form).
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        // Example: "AUTH=LOGIN plain" gives AUTH, LOGIN, PLAIN; the words come back uppercased, so
        // an announcement matches in any case.
        if (c == ' ' || c == '\t' || c == '=') {
            if (!word.empty()) out.push_back(platform::uppercase(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(platform::uppercase(word));
    return out;
}

}  // namespace

// Local failures carry negative codes, while failures tied to a server reply carry that reply's
// SMTP code. The description and recovery suggestion go into the error's user info.
platform::Error smtpError(SMTPFailure failure) {
    struct Text {
        long code;
        const char* description;
        const char* suggestion;
    };
    Text text{};
    switch (failure) {
        case SMTPFailure::UnsupportedLogin:
            text = {-2, "Unsupported login mechanism.",
                    "Your server's security setup is not supported, please contact your system administrator or use a "
                    "supported email account like MobileMe."};
            break;
        case SMTPFailure::ConnectionFailed: text = {-3, "Unable to connect to the server.", kTryAgainLater}; break;
        case SMTPFailure::ConnectionInterrupted: text = {-4, "The connection to the server was interrupted.", kTryAgainLater}; break;
        case SMTPFailure::Timeout: text = {-5, "Timeout sending message.", kTryAgainLater}; break;
        case SMTPFailure::RelayRejected:
            text = {530, "Relay rejected.", "Your server probably requires a username and password."};
            break;
        case SMTPFailure::InvalidLogin:
            text = {535, "Invalid username or password.",
                    "Go to Email Preferences in the application and re-enter your username and password."};
            break;
        case SMTPFailure::ToAddressRejected: text = {550, "To address rejected.", "Please re-enter the To: address."}; break;
        case SMTPFailure::MessageRejected: text = {550, "Failed to logout.", kTryAgainLater}; break;
        case SMTPFailure::ReplyBeforeDataEnd:
            text = {-6, "The server replied before the whole message was sent.", kTryAgainLater};
            break;
        case SMTPFailure::AddressWithLineBreak:
            text = {-7, "An address holds a line break.", "Please re-enter the addresses."};
            break;
    }
    return platform::Error(kSKPSMTPMessageErrorDomain, text.code,
                           platform::Value::dictionary({{platform::kLocalizedDescriptionKey, text.description},
                                                        {"NSLocalizedRecoverySuggestion", text.suggestion}}));
}

// Example: 451 with empty text gives the description "451" plus the try-again suggestion; 554 "no"
// gives the description "no" and no suggestion.
platform::Error smtpRefusalError(int code, const std::string& serverText) {
    platform::Value info = platform::Value::dictionary(
        {{platform::kLocalizedDescriptionKey, serverText.empty() ? std::to_string(code) : serverText}});
    // A 4xx refusal is the server's own "not now".
    if (code < 500) info.set("NSLocalizedRecoverySuggestion", kTryAgainLater);
    return platform::Error(kSKPSMTPMessageErrorDomain, code, std::move(info));
}

SMTPDialogue::SMTPDialogue(SMTPDialogueOptions options) : options_(std::move(options)) {}

std::vector<SMTPStep> SMTPDialogue::receive(std::string_view bytes, const std::function<void(std::uint32_t)>& onLine) {
    std::vector<SMTPStep> steps;
    if (finished_) return steps;
    // Bytes with no line end yet wait in inputString_ for the next call; each complete line is cut
    // at LF.
    inputString_.append(bytes);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = inputString_.find('\n', start);
        if (end == std::string::npos) break;
        std::string_view raw = std::string_view(inputString_).substr(start, end - start);
        start = end + 1;
        while (!raw.empty() && (raw.back() == '\r')) raw.remove_suffix(1);
        // Bytes that are not valid UTF-8 are converted through UTF-16 and back instead of being
        // used as they are.
        std::string line = platform::trimWhitespaceAndNewlines(
            platform::isValidUTF8(raw) ? std::string(raw) : platform::utf16ToUTF8(platform::utf8ToUTF16(raw)));
        // A blank line is no reply and never reaches onLine.
        if (line.empty()) continue;
        // onLine sees the state the line arrives in, before handling can change it.
        if (onLine) onLine(state_);
        if (!handleLine(line, steps)) {
            // A result ends the conversation; after the go-ahead for TLS, what came with it
            // in the clear is not the server's secured reply and is dropped.
            inputString_.clear();
            return steps;
        }
    }
    // Consumed lines are erased once per call rather than once per line.
    inputString_.erase(0, start);
    if (inputString_.size() > kMaxLineBytes) inputString_.clear();
    return steps;
}

bool SMTPDialogue::handleLine(const std::string& line, std::vector<SMTPStep>& steps) {
    int code = finalReplyCode(line);
    // Both final and continuation lines feed the reply text, minus the code and separator: "550-No
    // such" followed by "550 user" keeps "No such user".
    if (code != 0 || isContinuationLine(line)) keepReplyText(std::string_view(line).substr(std::min<std::size_t>(line.size(), 4)));
    std::uint32_t before = state_;
    bool readOn = handleLineInState(line, code, steps);
    // A refusal is handled generically only when the state neither moved nor finished on it. For
    // example, after AUTH a 535 fails as InvalidLogin, while a 530 becomes a refusal carrying the
    // server's text.
    if (!finished_ && state_ == before && isRefusal(code)) handleRefusal(code, steps);
    // A final line closes its reply, so that reply's text never leaks into the next reply's
    // description.
    if (code != 0) replyText_.clear();
    // false tells receive to stop and drop the rest of its buffer.
    return readOn && !finished_;
}

void SMTPDialogue::keepReplyText(std::string_view text) {
    // The text is capped at kMaxReplyTextBytes: the piece that reaches the cap is cut to fit, and
    // later lines add nothing.
    if (replyText_.size() >= kMaxReplyTextBytes) return;
    if (!replyText_.empty()) replyText_ += ' ';
    replyText_.append(text.substr(0, kMaxReplyTextBytes - replyText_.size()));
}

bool SMTPDialogue::handleLineInState(const std::string& line, int code, std::vector<SMTPStep>& steps) {
    // Replies are told apart by their code alone: the text after it is optional.
    switch (state_) {
        case kSMTPConnecting:
            // Only the 220 greeting moves on; other codes wait, and a refusal here ends the
            // conversation through handleRefusal.
            if (code == 220) {
                state_ = kSMTPWaitingEHLOReply;
                write(steps, kEHLOCommand);
            }
            break;
        case kSMTPWaitingEHLOReply:
            // Every EHLO line is read for capabilities; the final "250" line also picks the next
            // command.
            if (code == 250 || startsWith(line, "250-")) handleEHLOLine(line, code == 250, steps);
            break;
        case kSMTPWaitingTLSReply:
            if (code == 220) {
                // StartTLS is queued before the EHLO write, so the caller secures the streams
                // before the new EHLO goes out.
                steps.push_back({SMTPStep::Kind::StartTLS, {}, {}});
                // What the server said in the clear does not hold for the secured connection.
                authCRAMMD5_ = authPLAIN_ = authLOGIN_ = authDIGESTMD5_ = eightBitMIME_ = startTLS_ = false;
                isSecure_ = true;
                state_ = kSMTPWaitingEHLOReply;
                write(steps, kEHLOCommand);
                // false makes receive drop whatever was buffered after the 220.
                return false;
            }
            break;
        case kSMTPWaitingLOGINUsernameReply:
            // The challenge's text differs between servers ("Username:", "User Name", none);
            // the state says which one it is.
            if (code == 334) {
                state_ = kSMTPWaitingLOGINPasswordReply;
                // Each 334 challenge gets the next credential as base64 on its own line: the login
                // first, then the password.
                write(steps, encodeBase64ForData(options_.login) + "\r\n");
            }
            break;
        case kSMTPWaitingLOGINPasswordReply:
            if (code == 334) {
                state_ = kSMTPWaitingAuthSuccess;
                write(steps, encodeBase64ForData(options_.pass) + "\r\n");
            }
            break;
        case kSMTPWaitingAuthSuccess:
            if (code == 235) {
                state_ = kSMTPWaitingFromReply;
                // BODY=8BITMIME is asked for only when the current connection announced 8BITMIME.
                write(steps, "MAIL FROM:<" + options_.fromEmail + ">" + (eightBitMIME_ ? " BODY=8BITMIME" : "") + "\r\n");
            } else if (code == 535) {
                fail(steps, SMTPFailure::InvalidLogin);
            }
            break;
        case kSMTPWaitingFromReply:
            if (code == 250) {
                // With no RCPT lines, the envelope would name nobody.
                if (options_.recipientCommands.empty()) {
                    fail(steps, SMTPFailure::ToAddressRejected);
                    break;
                }
                state_ = kSMTPWaitingToReply;
                // nextRecipient_ indexes the next RCPT command. Each accepting reply sends the
                // next command, and the reply to the last one sends DATA; with three recipients,
                // the third 250 brings DATA.
                nextRecipient_ = 1;
                write(steps, options_.recipientCommands[0]);
            }
            break;
        case kSMTPWaitingToReply:
            // 251: the server takes the recipient and forwards it.
            if (code == 250 || code == 251) {
                if (nextRecipient_ < options_.recipientCommands.size()) {
                    write(steps, options_.recipientCommands[nextRecipient_++]);
                } else {
                    state_ = kSMTPWaitingForEnterMail;
                    write(steps, "DATA\r\n");
                }
            } else if (code == 530) {
                fail(steps, SMTPFailure::RelayRejected);
            } else if (code == 550 || code == 553) {
                fail(steps, SMTPFailure::ToAddressRejected);
            }
            break;
        case kSMTPWaitingForEnterMail:
            if (code == 354) {
                state_ = kSMTPWaitingSendSuccess;
                // dataSent_ stays false until the caller reports that the final "." was written.
                dataSent_ = false;
                steps.push_back({SMTPStep::Kind::SendMessageData, {}, {}});
            }
            break;
        case kSMTPWaitingSendSuccess:
            if (code >= 200 && code < 400 && !dataSent_) {
                // Only a refusal may come before the final ".": anything else would have
                // the rest of the data read as commands.
                fail(steps, SMTPFailure::ReplyBeforeDataEnd);
            } else if (code == 250) {
                // The message was taken; only QUIT's reply remains, and from here a close or a
                // refusal still counts as sent.
                state_ = kSMTPWaitingQuitReply;
                write(steps, "QUIT\r\n");
            } else if (code == 550) {
                fail(steps, SMTPFailure::MessageRejected);
            } else if (code == 221) {
                // The server said goodbye before taking the message.
                fail(steps, SMTPFailure::ConnectionInterrupted);
            }
            break;
        case kSMTPWaitingQuitReply:
            if (code == 221) {
                state_ = kSMTPMessageSent;
                finished_ = true;
                steps.push_back({SMTPStep::Kind::Complete, {}, {}});
            }
            break;
        default:
            break;
    }
    return true;
}

// From here on, a 2xx or 3xx reply in the data state is the verdict rather than an early reply.
void SMTPDialogue::dataSent() { dataSent_ = true; }

std::vector<SMTPStep> SMTPDialogue::connectionEnded(const platform::Error& error) {
    std::vector<SMTPStep> steps;
    if (finished_) return steps;
    // A last reply whose line end the close cut off is still the server's reply: "250 Ok"
    // then a close is a message taken. Nothing it asks to write can go any more.
    std::string rest = platform::trimWhitespaceAndNewlines(inputString_);
    inputString_.clear();
    // Example: "250 Ok" with no line end, while the data's verdict is awaited, moves the state to
    // waiting for QUIT. The QUIT write is dropped, the steps are cleared, and end reports
    // Complete.
    if (finalReplyCode(rest) != 0) {
        handleLine(rest, steps);
        std::erase_if(steps, [](const SMTPStep& step) { return step.kind == SMTPStep::Kind::Write; });
        // A refusal or Complete produced by that last line stands; any other outcome is replaced
        // by end's result.
        if (finished_) return steps;
        steps.clear();
    }
    end(steps, error);
    return steps;
}

void SMTPDialogue::end(std::vector<SMTPStep>& steps, const platform::Error& error) {
    finished_ = true;
    // Waiting for QUIT's reply means the data was taken, so a close or refusal there still
    // completes the message.
    if (state_ == kSMTPWaitingQuitReply) {
        state_ = kSMTPMessageSent;
        steps.push_back({SMTPStep::Kind::Complete, {}, {}});
    } else {
        steps.push_back({SMTPStep::Kind::Fail, {}, error});
    }
}

void SMTPDialogue::handleRefusal(int code, std::vector<SMTPStep>& steps) {
    // This relies on the numeric order of the state constants: a state outside the range from
    // connecting to waiting for QUIT's reply ignores refusals.
    if (state_ < kSMTPConnecting || state_ > kSMTPWaitingQuitReply) return;
    // After QUIT this completes the message the server took.
    end(steps, smtpRefusalError(code, replyText_));
}

void SMTPDialogue::handleEHLOLine(const std::string& line, bool last, std::vector<SMTPStep>& steps) {
    // Capabilities follow the code and separator: "250-AUTH PLAIN LOGIN" sets PLAIN and LOGIN.
    auto announced = words(std::string_view(line).substr(std::min<std::size_t>(line.size(), 4)));
    if (!announced.empty()) {
        const std::string& keyword = announced[0];
        if (keyword == "AUTH") {
            for (std::size_t i = 1; i < announced.size(); ++i) {
                const std::string& mechanism = announced[i];
                if (mechanism == "CRAM-MD5") authCRAMMD5_ = true;
                if (mechanism == "PLAIN") authPLAIN_ = true;
                if (mechanism == "LOGIN") authLOGIN_ = true;
                if (mechanism == "DIGEST-MD5") authDIGESTMD5_ = true;
            }
        } else if (keyword == "8BITMIME") {
            eightBitMIME_ = true;
        } else if (keyword == "STARTTLS") {
            startTLS_ = true;
        }
    }
    if (last) chooseStepAfterEHLO(steps);
}

void SMTPDialogue::chooseStepAfterEHLO(std::vector<SMTPStep>& steps) {
    // Order of preference: STARTTLS when it is offered, the connection is not yet secure and it is
    // wanted; then MAIL FROM when no auth is needed; then PLAIN before LOGIN; otherwise the
    // conversation fails. MAIL FROM here never asks for 8BITMIME.
    if (startTLS_ && !isSecure_ && options_.wantsSecure) {
        state_ = kSMTPWaitingTLSReply;
        write(steps, "STARTTLS\r\n");
    } else if (!options_.requiresAuth) {
        state_ = kSMTPWaitingFromReply;
        write(steps, "MAIL FROM:<" + options_.fromEmail + ">\r\n");
    } else if (authPLAIN_) {
        state_ = kSMTPWaitingAuthSuccess;
        // The credentials are an empty authorization identity, then the login and the password,
        // each preceded by NUL.
        std::string credentials = std::string(1, '\0') + options_.login + std::string(1, '\0') + options_.pass;
        write(steps, "AUTH PLAIN " + encodeBase64ForData(credentials) + "\r\n");
    } else if (authLOGIN_) {
        state_ = kSMTPWaitingLOGINUsernameReply;
        write(steps, "AUTH LOGIN\r\n");
    } else {
        fail(steps, SMTPFailure::UnsupportedLogin);
    }
}

void SMTPDialogue::write(std::vector<SMTPStep>& steps, std::string command) {
    steps.push_back({SMTPStep::Kind::Write, std::move(command), {}});
}

void SMTPDialogue::fail(std::vector<SMTPStep>& steps, SMTPFailure failure) {
    // Setting finished_ keeps handleLine from also treating the reply as a generic refusal, and
    // stops any further lines.
    finished_ = true;
    steps.push_back({SMTPStep::Kind::Fail, {}, smtpError(failure)});
}
