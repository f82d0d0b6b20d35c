// Runs a call that might never return in a child process, so that a hang
// fails the test instead of stalling the whole run.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/parallel_loops.hpp"
#include "common/solver_error.hpp"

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

// The solves a test attempts, counting those that end as NotConverged with a
// message that starts with `prefix`.
struct NotConvergedCount {
    std::string prefix;
    int stopped = 0;
    bool other_message = false;
    template <class Solve>
    void attempt(Solve solve) {
        try {
            solve();
        } catch (const NotConverged& e) {
            if (std::string(e.what()).rfind(prefix, 0) == 0)
                ++stopped;
            else
                other_message = true;
        }
    }
};

// Runs body(count) in a child process (status_within): 2 when some solves it
// attempted ended as NotConverged with the message, 1 when none did, 3 when
// one ended with another message, timed_out when they did not all end.
template <class Body>
int not_converged_status(unsigned seconds, const std::string& prefix, Body body) {
    return status_within(seconds, [&] {
        NotConvergedCount count{prefix};
        body(count);
        return count.other_message ? 3 : count.stopped > 0 ? 2 : 1;
    });
}

}  // namespace growth::testing
