#include "tests/support/python_script_output.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"

std::string pythonScriptOutput(const std::string& script, const platform::Data& input) {
    auto path = platform::Sandbox::createTemporaryFile("script-input", ".bin");
    if (!path || !platform::writeFileAtomically(*path, input)) return "";
    const char* source = std::getenv("VARNEX_SOURCE_DIR");
    std::string command = "/usr/bin/python3 '" + std::string(source ? source : ".") + "/tests/support/" + script +
                          "' '" + *path + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    platform::removeItem(*path);
    return output;
}
