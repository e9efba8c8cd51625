#include "tests/host/host_run.h"

#include <algorithm>
#include <stdlib.h>
#include <sys/wait.h>

#include <stdexcept>

#include "platform/foundation/concatenated.h"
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
    // A bundle other than the example (whose Info.plist names the example server) posts its
    // analytics sessions nowhere: 127.0.0.1:9 refuses at once.
    auto bundle = std::find(args.begin(), args.end(), "--bundle");
    if (bundle != args.end() && bundle + 1 != args.end() && *(bundle + 1) != VARNEX_EXAMPLE_BUNDLE_DIR) {
        std::string env;
        for (const char* name : {"VARNEX_FLURRY_SERVER_URL", "VARNEX_FLURRY_CANVAS_URL", "VARNEX_FLURRY_LANDSCAPE_CANVAS_URL",
                                 "VARNEX_FLURRY_APP_STORE_URL"})
            env += std::string(name) + "=http://127.0.0.1:9/ ";
        command = env + command;
    }
    for (const auto& a : args) {
        command += ' ';
        command += quoted(a);
    }
    command += platform::concatenated(" <", quoted(io.file("in")), " >", quoted(io.file("out")), " 2>", quoted(io.file("err")));
    HostRun run;
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = platform::readFileString(io.file("out")).value_or("");
    run.err = platform::readFileString(io.file("err")).value_or("");
    return run;
}
