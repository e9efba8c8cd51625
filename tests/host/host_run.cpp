#include "tests/host/host_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <stdexcept>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/file_system.h"
#include "tests/host/example_bundle_copy.h"

extern char** environ;

namespace {
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The example bundle as this process's runs see it: one copy on a port of its own, made on
// first use, so runs of one test share their home's cached addresses and never meet
// another process's host.
const std::string& exampleBundleForThisProcess() {
    static ScratchFolder folder;
    static const std::string bundle = [] {
        std::string path = folder.file("bundle");
        if (copyExampleBundle(path) == 0) throw std::runtime_error("cannot copy the example bundle");
        return path;
    }();
    return bundle;
}

// Assignments for the command line that move the test's own VARNEX_ settings naming the
// example's address to the run's port.
std::string environmentOnPort(int port) {
    const std::string address = "127.0.0.1:" + std::to_string(kExampleBundlePort);
    std::string assignments;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (text.rfind("VARNEX_", 0) != 0 || text.find(address) == std::string::npos) continue;
        auto equals = text.find('=');
        assignments += text.substr(0, equals + 1) + quoted(withExamplePort(text.substr(equals + 1), kExampleBundlePort, port)) + " ";
    }
    return assignments;
}
// Puts this process's copy of the example in `args` where they name the example or no
// bundle; the port of the bundle they then name (0 when it names none).
int onExampleCopy(std::vector<std::string>& args) {
    auto bundle = std::find(args.begin(), args.end(), "--bundle");
    if (bundle == args.end()) {
        args.insert(args.begin(), {"--bundle", exampleBundleForThisProcess()});
        bundle = args.begin();
    } else if (bundle + 1 != args.end() && *(bundle + 1) == VARNEX_EXAMPLE_BUNDLE_DIR) {
        *(bundle + 1) = exampleBundleForThisProcess();
    }
    return bundle + 1 != args.end() ? exampleServerPortOf(*(bundle + 1)) : 0;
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

HostRun runHost(std::vector<std::string> args, const std::string& input) {
    ScratchFolder io;
    platform::writeFileAtomically(io.file("in"), input);
    std::string command = quoted(VARNEX_HOST_PROGRAM);
    int port = onExampleCopy(args);
    if (port != 0 && port != kExampleBundlePort) command = environmentOnPort(port) + command;
    // A bundle without the example server posts its analytics sessions nowhere: 127.0.0.1:9
    // refuses at once.
    if (port == 0) {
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
    if (port != 0) {
        // Printed with the example's own port, the address a reader of the example sees.
        run.out = withExamplePort(run.out, port, kExampleBundlePort);
        run.err = withExamplePort(run.err, port, kExampleBundlePort);
    }
    return run;
}

BackgroundHost::BackgroundHost(std::vector<std::string> args) {
    int port = onExampleCopy(args);
    // The test's own VARNEX_ settings naming the example's address follow the copy to its port.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (port != 0 && port != kExampleBundlePort && text.rfind("VARNEX_", 0) == 0)
            text = withExamplePort(text, kExampleBundlePort, port);
        environment.push_back(std::move(text));
    }
    std::vector<char*> environmentPointers;
    for (auto& e : environment) environmentPointers.push_back(e.data());
    environmentPointers.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    input_ = pipeFds[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, io_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, io_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv{VARNEX_HOST_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    if (posix_spawn(&pid_, VARNEX_HOST_PROGRAM, &actions, nullptr, pointers.data(), environmentPointers.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
}

BackgroundHost::~BackgroundHost() { finish(); }

bool BackgroundHost::waitForOutput(const std::string& text, int occurrence) {
    for (int i = 0; i < 6000 && pid_ > 0; ++i) {
        std::string out = platform::readFileString(io_.file("out")).value_or("");
        int found = 0;
        for (auto at = out.find(text); at != std::string::npos && found < occurrence; at = out.find(text, at + 1)) ++found;
        if (found >= occurrence) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

double BackgroundHost::mainThreadProcessorSeconds() const {
    if (pid_ <= 0) return -1;
    // The main thread's task has the process's id. Its name, in parentheses, may hold
    // blanks: the fields are counted after its closing one (utime and stime are the 14th
    // and 15th of the line).
    std::ifstream file("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/stat");
    std::string stat;
    if (!std::getline(file, stat)) return -1;
    auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return -1;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(stat.c_str() + nameEnd + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return -1;
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

void BackgroundHost::send(const std::string& scriptLines) {
    for (std::size_t sent = 0; input_ >= 0 && sent < scriptLines.size();) {
        ssize_t n = ::write(input_, scriptLines.data() + sent, scriptLines.size() - sent);
        if (n <= 0) break;
        sent += std::size_t(n);
    }
}

HostRun BackgroundHost::kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    return finish();
}

HostRun BackgroundHost::finish() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    HostRun run;
    if (pid_ > 0) {
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        pid_ = -1;
    }
    run.out = platform::readFileString(io_.file("out")).value_or("");
    run.err = platform::readFileString(io_.file("err")).value_or("");
    return run;
}
