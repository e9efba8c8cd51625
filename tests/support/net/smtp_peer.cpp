/*
 * Runs the SMTP peer script in a fresh temporary folder and reads back what it stored there. The
 * script's arguments follow Options, with the shared test certificate's files added for STARTTLS.
 * Each received message N is read from the files N.envelope, N.eml, N.subject and N.text in that
 * folder.
 */
#include "tests/support/net/smtp_peer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/net/test_certificate.h"

namespace testsupport {
namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

SMTPPeer::SMTPPeer(const Options& options) : options_(options) {
    char pattern[] = "/tmp/varnex-smtp-peer-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    std::vector<std::string> args = {VARNEX_SMTP_PEER_SCRIPT, "--folder", folder_, "--login", options.login,
                                     "--password", options.password};
    if (options.loginOnly) args.push_back("--login-only");
    if (!options.rcptReply.empty()) args.insert(args.end(), {"--rcpt-reply", options.rcptReply});
    if (!options.dataReply.empty()) args.insert(args.end(), {"--data-reply", options.dataReply});
    if (options.startTLS) {
        const auto& certificate = TestCertificate::shared();
        args.insert(args.end(), {"--cert", certificate.certificatePath(), "--key", certificate.keyPath()});
    }
    process_ = std::make_unique<PythonPeerProcess>(args, "python3-aiosmtpd");
}

SMTPPeer::~SMTPPeer() {
    // The process is stopped first, so the folder is removed only after the peer has ended.
    process_.reset();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

int SMTPPeer::messageCount() const {
    int count = 0;
    while (std::filesystem::exists(folder_ + "/" + std::to_string(count + 1) + ".envelope")) ++count;
    return count;
}

std::optional<ReceivedMail> SMTPPeer::waitForMessage(int number, double seconds) const {
    std::string base = folder_ + "/" + std::to_string(number);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The wait is for the envelope file, polled every 5 ms. After that, the .eml and envelope
    // files must both read, while a missing subject or text reads as empty.
    while (!std::filesystem::exists(base + ".envelope")) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ReceivedMail mail;
    auto data = readFile(base + ".eml");
    auto envelope = readFile(base + ".envelope");
    if (!data || !envelope) return std::nullopt;
    mail.data = *data;
    mail.subject = readFile(base + ".subject").value_or("");
    mail.text = readFile(base + ".text").value_or("");
    std::istringstream lines(*envelope);
    // Envelope lines have the form "name: value". rcpt_to and mail_option may repeat and are
    // appended in order, and tls counts as true only for "1". Lines without ": ", or with other
    // names, are ignored.
    for (std::string line; std::getline(lines, line);) {
        auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon), value = line.substr(colon + 2);
        if (name == "mail_from") mail.mailFrom = value;
        if (name == "rcpt_to") mail.recipients.push_back(value);
        if (name == "mail_option") mail.mailOptions.push_back(value);
        if (name == "login") mail.login = value;
        if (name == "tls") mail.overTLS = value == "1";
        if (name == "text_charset") mail.textCharset = value;
    }
    return mail;
}

}  // namespace testsupport
