#include "tests/host/example_bundle_copy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/strings.h"

std::string withExamplePort(const std::string& text, int from, int to) {
    return platform::replaceOccurrences(text, "127.0.0.1:" + std::to_string(from), "127.0.0.1:" + std::to_string(to));
}

bool replaceInBundleFile(const std::string& path, const std::string& from, const std::string& to) {
    auto text = platform::readFileString(path);
    return text && text->find(from) != std::string::npos &&
           platform::writeFileAtomically(path, platform::replaceOccurrences(*text, from, to));
}

namespace {

// Whether a host could listen on `port` now (with the address reuse the host's own
// listener asks for).
bool loopbackPortBindable(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The lowest port the kernel hands out by itself (to bind(0) and to connecting sockets).
int firstEphemeralPort() {
    auto range = platform::readFileString("/proc/sys/net/ipv4/ip_local_port_range");
    int first = range ? std::atoi(range->c_str()) : 0;
    return first > 0 ? first : 32768;
}

}  // namespace

// A port chosen between two processes' picks and the host's bind is only free if nobody
// else can take it meanwhile. So the port comes from below the kernel's own range (no
// connection or bind(0) anywhere is given it by the kernel), and this process claims it
// with a lock on a file named for it, held until the process ends: another test process
// picking at the same time, from any checkout, skips a claimed port.
int freeLoopbackPort() {
    static std::mutex claiming;
    static std::vector<int> claims;  // the lock files' descriptors, kept open for good
    std::lock_guard<std::mutex> lock(claiming);
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnex-test-ports";
    ::mkdir(folder.c_str(), 01777);
    const int first = 10000, last = std::max(first + 1000, firstEphemeralPort()) - 1;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(first, last);
    for (int tries = 0; tries < 500; ++tries) {
        int port = pick(random);
        if (port == kExampleBundlePort || port == kExampleTLSPort || port == kExampleMailPort) continue;
        int fd = ::open((folder + "/" + std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && loopbackPortBindable(port)) {
            claims.push_back(fd);
            return port;
        }
        ::close(fd);
    }
    return 0;
}

namespace {

int portSettingOf(const std::string& bundle, const char* setting) {
    auto info = platform::readPropertyListFile(bundle + "/Info.plist");
    return info ? int((*info)["VarnexSettings"][setting].intValue()) : 0;
}

}  // namespace

int exampleServerPortOf(const std::string& bundle) { return portSettingOf(bundle, "example_feed_server_port"); }

int exampleMailPortOf(const std::string& bundle) { return portSettingOf(bundle, "example_mail_sink_port"); }

int copyExampleBundle(const std::string& destination, int port) {
    if (port == 0) port = freeLoopbackPort();
    // Three ports of the copy's own, none the same.
    int tlsPort = 0, mailPort = 0;
    for (int tries = 0; tries < 8 && (tlsPort == 0 || tlsPort == port); ++tries) tlsPort = freeLoopbackPort();
    for (int tries = 0; tries < 8 && (mailPort == 0 || mailPort == port || mailPort == tlsPort); ++tries)
        mailPort = freeLoopbackPort();
    if (port == 0 || tlsPort == port || mailPort == port || mailPort == tlsPort ||
        !platform::copyItem(VARNEX_EXAMPLE_BUNDLE_DIR, destination))
        return 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destination)) {
        if (!entry.is_regular_file()) continue;
        auto text = platform::readFileString(entry.path().string());
        if (!text) continue;
        std::string moved = withExamplePort(withExamplePort(*text, kExampleBundlePort, port), kExampleTLSPort, tlsPort);
        if (moved != *text && !platform::writeFileAtomically(entry.path().string(), moved)) return 0;
    }
    auto tag = [](int number) { return "<integer>" + std::to_string(number) + "</integer>"; };
    if (!replaceInBundleFile(destination + "/global.plist", tag(kExampleMailPort), tag(mailPort))) return 0;
    auto info = platform::readPropertyListFile(destination + "/Info.plist");
    if (!info) return 0;
    platform::Value settings = (*info)["VarnexSettings"];
    settings.set("example_feed_server_port", std::to_string(port));
    settings.set("example_feed_server_tls_port", std::to_string(tlsPort));
    settings.set("example_mail_sink_port", std::to_string(mailPort));
    info->set("VarnexSettings", settings);
    if (!platform::writePropertyListFile(destination + "/Info.plist", *info, platform::PropertyListFormat::XML)) return 0;
    return port;
}
