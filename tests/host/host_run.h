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

// Runs the host with `args` (and `input` on its standard input) in a scratch folder. The
// example bundle (no --bundle, or the example's folder) runs as this process's copy on a
// port of its own (example_bundle_copy.h), as does a copy of it: the test's VARNEX_
// settings naming 127.0.0.1:28470 follow it there, and what the run prints names 28470.
HostRun runHost(std::vector<std::string> args, const std::string& input = "");

// The lines of the screen printed under a heading ("== launch =="), at its `occurrence`-th
// appearance (a script may repeat a step); empty when there is none.
std::string screenAfter(const std::string& out, const std::string& heading, int occurrence = 1);

// Whether a run's output, a screen or a file holds the text.
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

// A host left running while the test does other things: it reads its script from a pipe
// the test writes to, and ends when finish() closes that pipe. The example runs on this
// process's copy as with runHost, so hosts of parallel runs never meet on its port; what
// the host prints names the copy's port.
class BackgroundHost {
public:
    explicit BackgroundHost(std::vector<std::string> args);
    ~BackgroundHost();
    BackgroundHost(const BackgroundHost&) = delete;
    BackgroundHost& operator=(const BackgroundHost&) = delete;

    // Waits (up to a minute) until the host has printed `text` (`occurrence` times); false
    // if it never does.
    bool waitForOutput(const std::string& text, int occurrence = 1);
    void send(const std::string& scriptLines);
    // The processor time (user and system) the host's main thread has spent so far, in
    // seconds, to the kernel's tick (10 ms); negative when it cannot be read.
    double mainThreadProcessorSeconds() const;
    // Ends the script and waits for the host to exit.
    HostRun finish();
    // Ends the host at once (SIGKILL), as a phone ends a suspended app: nothing of the
    // app's own runs at its end.
    HostRun kill();

private:
    ScratchFolder io_;
    int pid_ = -1;
    int input_ = -1;
};
