// commandOutput: runs a shell command line for a test (a tool of Debian's that makes or
// reads bytes independently of the code under test) and answers what it printed on its
// standard output and how it ended.
//
//   CommandOutput out = commandOutput("iconv -f UTF-8 -t KOI8-R '" + path + "'");
//   if (out.status == 0) use(out.printed);
//
// The caller quotes what it puts on the line. Runs on the test's thread.
#pragma once

#include <string>

struct CommandOutput {
    std::string printed;
    int status = -1;  // as pclose answers it: 0 when the command ran and ended well
};

CommandOutput commandOutput(const std::string& command);
