// Fuzzes what an SMTP server sends: the client's reply reading in every state (the first
// byte picks the state and the switches, the rest arrives in pieces cut where the input
// says), and the lenient Base64 decoder on the same bytes.
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target smtp_reply_fuzz
//   build/fuzz/fuzz/share/smtp_reply_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/share/smtp/base64_additions.h"
#include "src/share/smtp/smtp_dialogue.h"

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

    // Pieces end after each byte equal to the cut marker (so replies split anywhere).
    char cut = char(0x80 | (control >> 6));
    bool finished = false;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find(cut, start);
        end = end == std::string_view::npos ? input.size() : end + 1;
        for (const SMTPStep& step : dialogue.receive(input.substr(start, end - start))) {
            if (finished) std::abort();  // nothing follows a result
            if (step.kind == SMTPStep::Kind::Complete || step.kind == SMTPStep::Kind::Fail) finished = true;
            if (step.kind == SMTPStep::Kind::Write && (step.text.size() < 2 || step.text.substr(step.text.size() - 2) != "\r\n"))
                std::abort();  // every command is one whole line
        }
        if (dialogue.sendState() > kSMTPMessageSent || dialogue.pendingBytes() > 64 * 1024) std::abort();
        start = end;
    }

    platform::Data decoded = decodeBase64ForString(input);
    if (decoded.size() > EstimateBas64DecodedDataSize(input.size())) std::abort();
    // What the encoder writes, the decoder reads back.
    platform::Data original(input.begin(), input.end());
    if (decodeBase64ForString(encodeWrappedBase64ForData(original)) != original) std::abort();
    return 0;
}
