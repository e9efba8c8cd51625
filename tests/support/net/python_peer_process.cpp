/*
 * Runs a Python peer as a child process, with its standard input and output on pipes. The
 * constructor spawns it and reads its first line for the port. command writes one line and reads
 * one back through readLine, which keeps any bytes after the newline in pending_ for the next
 * call. The destructor closes the input, waits for the child, and kills it if it does not exit in
 * time.
 */
#include "tests/support/net/python_peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace testsupport {

PythonPeerProcess::PythonPeerProcess(const std::vector<std::string>& arguments, const std::string& package) {
    std::vector<std::string> args = {"/usr/bin/python3"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    int in[2], out[2];
    // O_CLOEXEC keeps the pipe ends out of the child, apart from the two duplicated onto its
    // descriptors 0 and 1.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        error_ = "no pipes";
        return;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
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
    // The parent keeps only its own ends. Closing the child's write end in the parent is what lets
    // a read here see end of file once the child exits.
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
    if (spawned != 0) {
        pid_ = -1;
        error_ = "cannot run /usr/bin/python3 (install " + package + " with scripts/install-deps)";
        return;
    }
    auto line = readLine(30);
    // The first line must be "port N" within 30 seconds: "port 8123" gives 8123, and anything else
    // leaves port_ at 0 and sets the error.
    if (line && line->rfind("port ", 0) == 0) port_ = std::atoi(line->c_str() + 5);
    if (port_ <= 0) error_ = "the peer did not start (is " + package + " installed?)";
}

PythonPeerProcess::~PythonPeerProcess() {
    if (stdinFd_ >= 0) ::close(stdinFd_);  // the peer stops when its input closes
    if (pid_ > 0) {
        int status = 0;
        bool ended = false;
        // The child gets up to 500 polls 10 ms apart, five seconds in all, before SIGKILL and a
        // blocking wait reap it.
        for (int i = 0; i < 500 && !ended; ++i) {
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

std::optional<std::string> PythonPeerProcess::command(const std::string& line, double seconds) {
    std::string text = line + "\n";
    for (std::size_t sent = 0; sent < text.size();) {
        ssize_t n = ::write(stdinFd_, text.data() + sent, text.size() - sent);
        if (n <= 0) return std::nullopt;
        sent += std::size_t(n);
    }
    return readLine(seconds);
}

std::optional<std::string> PythonPeerProcess::readLine(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pending_.find('\n') == std::string::npos) {
        if (stdoutFd_ < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        pollfd p{stdoutFd_, POLLIN, 0};
        // The 100 ms poll bounds how long a quiet peer can hold the loop past the deadline. A read
        // of 0, when the peer closed its output, gives nullopt.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(stdoutFd_, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, std::size_t(n));
    }
    std::size_t end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
}

}  // namespace testsupport
