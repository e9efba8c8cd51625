#include "tests/support/net/smtp_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/net/test_certificate.h"

extern char** environ;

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
    std::vector<std::string> args = {"/usr/bin/python3", VARNEX_SMTP_PEER_SCRIPT, "--folder", folder_,
                                     "--login", options.login, "--password", options.password};
    if (options.loginOnly) args.push_back("--login-only");
    if (options.startTLS) {
        const auto& certificate = TestCertificate::shared();
        args.insert(args.end(), {"--cert", certificate.certificatePath(), "--key", certificate.keyPath()});
    }
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        error_ = "no pipes";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdinFd_ = in[1];
    if (spawned != 0) {
        pid_ = -1;
        ::close(out[0]);
        error_ = "cannot run /usr/bin/python3 (install python3-aiosmtpd with scripts/install-deps)";
        return;
    }
    // The script prints "port N" once it listens.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, std::size_t(n));
    }
    ::close(out[0]);
    if (line.rfind("port ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    if (port_ <= 0) error_ = "the SMTP peer did not start (is python3-aiosmtpd installed?)";
}

SMTPPeer::~SMTPPeer() {
    if (stdinFd_ >= 0) ::close(stdinFd_);  // the peer stops when its input closes
    if (pid_ > 0) {
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 500 && !ended; ++i) {
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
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
    while (!std::filesystem::exists(base + ".envelope")) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ReceivedMail mail;
    auto data = readFile(base + ".eml");
    auto envelope = readFile(base + ".envelope");
    if (!data || !envelope) return std::nullopt;
    mail.data = *data;
    std::istringstream lines(*envelope);
    for (std::string line; std::getline(lines, line);) {
        auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon), value = line.substr(colon + 2);
        if (name == "mail_from") mail.mailFrom = value;
        if (name == "rcpt_to") mail.recipients.push_back(value);
        if (name == "mail_option") mail.mailOptions.push_back(value);
        if (name == "login") mail.login = value;
        if (name == "tls") mail.overTLS = value == "1";
    }
    return mail;
}

}  // namespace testsupport
