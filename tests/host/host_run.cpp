#include "tests/host/host_run.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <stdexcept>

#include "platform/foundation/file_system.h"

namespace {
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

std::string screenAfter(const std::string& out, const std::string& heading, int occurrence) {
    const std::string line = "== " + heading + " ==\n";
    auto start = out.find(line);
    for (int n = 1; n < occurrence && start != std::string::npos; ++n) start = out.find(line, start + 1);
    if (start == std::string::npos) return {};
    start = out.find('\n', start) + 1;
    auto end = out.find("\n== ", start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

ScratchFolder::ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnex-host-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() { platform::removeItem(path_); }

HostRun runHost(const std::vector<std::string>& args, const std::string& input) {
    ScratchFolder io;
    platform::writeFileAtomically(io.file("in"), input);
    std::string command = quoted(VARNEX_HOST_PROGRAM);
    for (const auto& a : args) command += " " + quoted(a);
    command += " <" + quoted(io.file("in")) + " >" + quoted(io.file("out")) + " 2>" + quoted(io.file("err"));
    HostRun run;
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = platform::readFileString(io.file("out")).value_or("");
    run.err = platform::readFileString(io.file("err")).value_or("");
    return run;
}
