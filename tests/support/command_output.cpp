/*
 * Runs the command through `popen`, reads its standard output to the end in 4096-byte pieces, and
 * keeps `pclose`'s status. If `popen` fails, the result has nothing printed and a status of -1.
 */
#include "tests/support/command_output.h"

#include <cstdio>

CommandOutput commandOutput(const std::string& command) {
    CommandOutput out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.printed.append(buffer, n);
        out.status = ::pclose(pipe);
    }
    return out;
}
