// PythonPeerProcess: a test peer written in Python (Debian's /usr/bin/python3 and its
// packages), run as a child process. The script prints "port N" once it listens, may be
// given one-line commands on its standard input, each answered with one line, and stops
// when its standard input closes. The process is ended and reaped on destruction (killed
// when it does not stop within five seconds).
//
//   testsupport::PythonPeerProcess peer({"/path/peer.py", "--folder", dir}, "python3-foo");
//   if (peer.port() == 0) FAIL() << peer.startError();
//   auto answer = peer.command("{\"reply\": \"close\"}");
//
// Used from the test's thread.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class PythonPeerProcess {
public:
    // `arguments`: the script, then its arguments. `package` is named in the start error.
    PythonPeerProcess(const std::vector<std::string>& arguments, const std::string& package);
    ~PythonPeerProcess();
    PythonPeerProcess(const PythonPeerProcess&) = delete;
    PythonPeerProcess& operator=(const PythonPeerProcess&) = delete;

    // 0 when the peer did not start (the reason is in startError()).
    int port() const { return port_; }
    const std::string& startError() const { return error_; }

    // Sends one line and waits up to `seconds` of real time for the peer's answer line.
    std::optional<std::string> command(const std::string& line, double seconds = 20);

private:
    std::optional<std::string> readLine(double seconds);

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    std::string pending_;
    int port_ = 0;
    std::string error_;
};

}  // namespace testsupport
