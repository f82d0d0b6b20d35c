// What the tests of the egm_labor stages share: the baseline labor model on a
// capital grid of a chosen size, its tables, bit-for-bit comparison of tables,
// and a guard that runs a call in a child process and reports whether it
// finished.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "common/calibration.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/table.hpp"
#include "tests/support/test_model.hpp"

namespace growth::egm_labor::fixtures {

// The baseline labor model on a grid of n points.
inline Model model_on(std::int32_t n) {
    return testing::model_with_nk(ModelVariant::WithLabor, n);
}

// An nk x nz table of model m, every entry `fill`.
inline Table table_of(const Model& m, double fill = 0.0) {
    return make_table(m.nk(), m.nz(), fill);
}

inline bool same_bits(const Table& a, const Table& b) {
    return a.nk == b.nk && a.nz == b.nz && a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs `call` in a forked child that is killed after `seconds`; true if it
// returned (a hang fails the test instead of stopping the test run).
inline bool finishes_within(unsigned seconds, const std::function<void()>& call) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(seconds);
        use_one_thread_after_fork();
        call();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace growth::egm_labor::fixtures
