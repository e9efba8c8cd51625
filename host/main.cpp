// varnex: boots the platform stand-in and launches the application from a bundle folder.
// Until the application core is in, it runs a self-check of the platform layer.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: varnex [--bundle DIR] [--home DIR] [--run-for SECONDS] [--script FILE]");
            return 0;
        }
    }
    platform::Value check = platform::Value::dictionary({{"platform", "ready"}});
    std::puts(platform::format("varnex self-check: %@", check["platform"]).c_str());
    return 0;
}
