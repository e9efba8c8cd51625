// Running the built `varnex` program from a test: arguments, standard input, and what it
// printed and answered.
#pragma once

#include <string>
#include <vector>

struct HostRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the host with `args` (and `input` on its standard input) in a scratch folder.
HostRun runHost(const std::vector<std::string>& args, const std::string& input = "");

// The lines of the screen printed under a heading ("== launch =="), at its `occurrence`-th
// appearance (a script may repeat a step); empty when there is none.
std::string screenAfter(const std::string& out, const std::string& heading, int occurrence = 1);

// A fresh folder under the temporary folder, removed with everything in it when destroyed.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
