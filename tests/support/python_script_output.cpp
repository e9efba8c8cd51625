/*
 * Resolves a script under tests/support with sourcePath and writes the input bytes to a sandbox
 * temporary file. It runs python3 on the script with that file's path, sends stderr to a second
 * temporary file, and returns what commandOutput captured as printed.
 */
#include "tests/support/python_script_output.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/support/command_output.h"
#include "tests/support/source_path.h"

std::string pythonScriptOutput(const std::string& script, const platform::Data& input) {
    std::string scriptPath = sourcePath("tests/support/" + script);
    if (!std::filesystem::is_regular_file(scriptPath)) {
        ADD_FAILURE() << "no test script at " << scriptPath << " (VARNEX_SOURCE_DIR names the checkout)";
        return "";
    }
    auto path = platform::Sandbox::createTemporaryFile("script-input", ".bin");
    auto errors = platform::Sandbox::createTemporaryFile("script-errors", ".txt");
    // A temporary file that cannot be made or written returns "" without failing the test.
    if (!path || !errors || !platform::writeFileAtomically(*path, input)) return "";
    // Paths are single-quoted for the shell; stderr goes only to the errors file, so printed holds
    // stdout alone.
    std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + *path + "' 2>'" + *errors + "'";
    CommandOutput out = commandOutput(command);
    // A script that printed nothing failed to run (a missing module, a fault of its own):
    // what it said is the cause.
    if (out.printed.empty() && out.status != 0) {
        ADD_FAILURE() << "python3 " << scriptPath << " ended with status " << out.status << " and printed nothing:\n"
                      << platform::readFileString(*errors).value_or("");
    }
    // Both files are removed whatever the status; output is returned even from a failing script
    // that printed something.
    platform::removeItem(*path);
    platform::removeItem(*errors);
    return out.printed;
}
