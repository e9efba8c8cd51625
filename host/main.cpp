// varnex: runs the application of a bundle on the platform stand-in (see host_session.h).
#include <iostream>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/host_session.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = parseHostOptions(args, &error);
    if (!options) {
        std::cerr << "varnex: " << error << "\n" << hostUsage();
        return 2;
    }
    if (options->help) {
        std::cout << hostUsage();
        return 0;
    }
    return HostSession(*options, std::cout, std::cerr).run();
}
