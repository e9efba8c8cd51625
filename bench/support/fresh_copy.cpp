/*
 * Restarts this program through the shell via its /proc exe link and reads the first integer it
 * prints.
 */
#include "bench/support/fresh_copy.h"

#include <unistd.h>

#include <cstdio>

namespace bench {

long numberFromFreshCopy(const std::string& arguments) {
    std::string command = "/proc/";
    command.append(std::to_string(::getpid())).append("/exe ").append(arguments);
    std::FILE* child = ::popen(command.c_str(), "r");
    if (!child) return -1;
    long number = -1;
    if (std::fscanf(child, "%ld", &number) != 1) number = -1;
    // A nonzero exit status also gives -1.
    return ::pclose(child) == 0 ? number : -1;
}

}  // namespace bench
