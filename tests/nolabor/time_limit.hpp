// Runs a call that might never return in a child process, so that a hang
// fails the test instead of stalling the whole run.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "common/parallel_loops.hpp"

namespace growth::testing {

inline constexpr int timed_out = -1;

// The exit status of `body()` (an int from 0 to 125) run in a child process,
// or timed_out if it did not return within `seconds` (or died of a signal).
template <class Body>
int status_within(unsigned seconds, Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Ends with the test, should that be killed before the alarm rings.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        alarm(seconds);
        use_one_thread_after_fork();
        const int status = body();
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return timed_out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : timed_out;
}

}  // namespace growth::testing
