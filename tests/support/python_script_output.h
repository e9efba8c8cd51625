// pythonScriptOutput: runs one of the tests' Python scripts (a file of tests/support/, with
// Debian's /usr/bin/python3 and its packages) on input bytes handed over in a temporary
// file, and answers what the script printed. Used where an independent reading of what the
// code wrote (an upload, a signed request) is checked against the code's own.
//
//   std::string printed = pythonScriptOutput("oauth_rfc5849_signer.py", platform::dataFromString(fields));
//
// Needs a sandbox (a TempHome) for the temporary file. Runs on the test's thread.
#pragma once

#include <string>

#include "platform/foundation/data.h"

// "" when the input cannot be written or the script prints nothing; a script that is not
// there, or that fails and prints nothing, also fails the test, with what the script said.
std::string pythonScriptOutput(const std::string& script, const platform::Data& input);
