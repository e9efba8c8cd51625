#include "tests/host/example_bundle_copy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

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

int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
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
