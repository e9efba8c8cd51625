// Runs part of a test in a child process of its own (fork): a process that may be killed at
// any point, whose files may not grow past a limit (as on a full disk), or that holds a file
// while the test's own process works on it. Header-only.
//
//   int status = testsupport::inChild(64 * 1024, [&] { ...; return 0; });
//   EXPECT_EQ(status, 0);                  // or -SIGKILL for a child that killed itself
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

// Starts `body` in a child whose files may not grow past `limit` bytes (raising the soft limit
// again gives the room back); a child that hangs is ended after two minutes. The child's pid.
inline pid_t startChild(rlim_t limit, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {limit, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::alarm(120);  // a child that hangs fails the test instead of holding it
        ::_exit(body());
    }
    return pid;
}

// The child's exit status, or -SIGNAL when a signal ended it.
inline int waitForChild(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

// Runs `body` in a child (see startChild) and waits for it.
inline int inChild(rlim_t limit, const std::function<int()>& body) { return waitForChild(startChild(limit, body)); }

}  // namespace testsupport
