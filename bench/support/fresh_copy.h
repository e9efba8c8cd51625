// A figure taken in a fresh process: this program started again with `arguments` (in the
// mode that prints the figure), its first number read from what it prints. A measurement
// of peak memory needs one, since a process's peak includes what it held before and a
// child's starts from its parent's resident set.
//
//   if (argc == 3 && argv[1] == std::string_view("--peak_child")) return printPeakOf(argv[2]);
//   long kb = bench::numberFromFreshCopy("--peak_child 1000");
#pragma once

#include <string>

namespace bench {

// The number the fresh copy printed first, or -1 when it printed none or did not end well.
// `arguments` go through the shell: quote what may hold blanks.
long numberFromFreshCopy(const std::string& arguments);

}  // namespace bench
