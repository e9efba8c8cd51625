// Fuzzes what an SMTP server sends: the client's reply reading in every state, and the
// lenient Base64 decoder on the same bytes.
//
// The first byte picks the starting state, the switches and where replies are cut in
// two. Each following line is one reply: its first byte picks the code it starts with
// (any 334, 251, 250, a 4xx or 5xx of the input's choosing, ...), the rest is its text.
// Every reply is checked against what the client owes the server in that state: a final
// refusal ends the attempt at once with its code, any 334 answers the LOGIN challenge,
// 251 takes a recipient, anything but a refusal before the data's final "." fails, nothing
// after the data was taken fails; then the connection ends, and the message has had
// exactly one result.
//   cmake --preset fuzz && cmake --build --preset fuzz --target smtp_reply_fuzz
//   build/fuzz/fuzz/share/smtp_reply_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/strings.h"
#include "src/share/smtp/base64_additions.h"
#include "src/share/smtp/smtp_dialogue.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The reply a line of input stands for, CR LF ended.
std::string replyFor(std::string_view line) {
    static const char* const kPrefixes[] = {"334 ", "251 ", "250 ", "250-", "220 ", "235 ", "354 ", "221 ", "220-", "334-"};
    auto selector = static_cast<unsigned char>(line[0]);
    std::string_view text = line.substr(1);
    std::string reply;
    if (selector < 200) {
        // A refusal, 400 to 599: a final line, or one that goes on when the text starts "-".
        bool goesOn = !text.empty() && text[0] == '-';
        reply = std::to_string(400 + selector) + (goesOn ? "-" : " ");
        if (goesOn) text.remove_prefix(1);
    } else {
        reply = kPrefixes[selector % std::size(kPrefixes)];
    }
    // A text of blanks alone would leave the bare code once the line is trimmed.
    if (platform::trimWhitespaceAndNewlines(text).empty()) text = "x";
    return reply + std::string(text) + "\r\n";
}

int finalCode(const std::string& reply) {
    if (reply.size() < 4 || reply[3] != ' ') return 0;
    return std::stoi(reply.substr(0, 3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t control = bytes[0];
    std::string_view input(reinterpret_cast<const char*>(bytes + 1), size - 1);

    SMTPDialogueOptions options;
    options.login = "newsdesk";
    options.pass = "s3cret";
    options.fromEmail = "desk@example.com";
    options.recipientCommands = {"RCPT TO:<a@example.com>\r\n", "RCPT TO:<b@example.com>\r\n"};
    options.requiresAuth = control & 0x10;
    options.wantsSecure = control & 0x20;
    SMTPDialogue dialogue(options);
    dialogue.setSendState(control % 13);
    std::size_t cut = control >> 6;
    bool dataStillGoing = control & 0x08;  // the data's final "." never gets written
    if (!dataStillGoing) dialogue.dataSent();

    int results = 0;
    bool dataTaken = false;  // the server said 250 to the data
    auto take = [&](const std::vector<SMTPStep>& steps) {
        for (const SMTPStep& step : steps) {
            check(results == 0);  // nothing follows a result
            if (step.kind == SMTPStep::Kind::Complete || step.kind == SMTPStep::Kind::Fail) ++results;
            if (step.kind == SMTPStep::Kind::Fail) check(!dataTaken);
            if (step.kind == SMTPStep::Kind::Write) check(step.text.size() >= 2 && step.text.ends_with("\r\n"));
            if (step.kind == SMTPStep::Kind::SendMessageData && !dataStillGoing) dialogue.dataSent();
        }
    };

    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        std::string reply = replyFor(line);
        std::uint32_t before = dialogue.sendState();
        bool wasFinished = dialogue.isFinished();
        std::size_t at = std::min(reply.size(), cut * 3);
        std::vector<SMTPStep> steps = dialogue.receive(std::string_view(reply).substr(0, at));
        for (SMTPStep& step : dialogue.receive(std::string_view(reply).substr(at))) steps.push_back(std::move(step));
        take(steps);
        check(dialogue.sendState() <= kSMTPMessageSent && dialogue.pendingBytes() == 0);
        if (wasFinished || before < kSMTPConnecting || before > kSMTPWaitingQuitReply) continue;

        int code = finalCode(reply);
        if (code >= 400) {
            // A refusal ends the attempt at once, with its own code, unless the message
            // was already taken.
            check(dialogue.isFinished() && !steps.empty());
            const SMTPStep& result = steps.back();
            if (before == kSMTPWaitingQuitReply)
                check(result.kind == SMTPStep::Kind::Complete);
            else  // the table names 553 to a recipient "To address rejected.", 550
                check(result.kind == SMTPStep::Kind::Fail &&
                      result.error.code == (before == kSMTPWaitingToReply && code == 553 ? 550 : code));
        }
        if (reply.starts_with("334 ") && before == kSMTPWaitingLOGINUsernameReply)
            check(dialogue.sendState() == kSMTPWaitingLOGINPasswordReply);
        if (reply.starts_with("334 ") && before == kSMTPWaitingLOGINPasswordReply)
            check(dialogue.sendState() == kSMTPWaitingAuthSuccess);
        if (reply.starts_with("251 ") && before == kSMTPWaitingToReply)
            check(!steps.empty() && steps[0].kind == SMTPStep::Kind::Write);
        if (before == kSMTPWaitingSendSuccess && dataStillGoing && code >= 200 && code < 400)
            check(dialogue.isFinished() && steps.back().kind == SMTPStep::Kind::Fail && steps.back().error.code == -6);
        if (before == kSMTPWaitingSendSuccess && dialogue.sendState() == kSMTPWaitingQuitReply) dataTaken = true;
    }
    take(dialogue.connectionEnded(smtpError(SMTPFailure::ConnectionInterrupted)));
    check(results == 1);

    platform::Data decoded = decodeBase64ForString(input);
    check(decoded.size() <= EstimateBas64DecodedDataSize(input.size()));
    // What the encoder writes, the decoder reads back.
    platform::Data original(input.begin(), input.end());
    check(decodeBase64ForString(encodeWrappedBase64ForData(original)) == original);
    return 0;
}
