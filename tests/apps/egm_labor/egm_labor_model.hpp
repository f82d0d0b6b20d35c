// What the tests of the egm_labor stages share: the calibrated shock chain and
// a capital grid of a chosen size, bit-for-bit comparison of tables, and a
// guard that runs a call in a child process and reports whether it finished.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/parallel_loops.hpp"
#include "common/shock_chain.hpp"
#include "common/table.hpp"

namespace growth::egm_labor::fixtures {

struct Model {
    std::int32_t nk;
    ShockChain chain;
    CapitalGrid grid;

    explicit Model(std::int32_t n) : nk(n), chain(make_shock_chain(calibration.nz)) {
        compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma,
                            calibration.nz, calibration.tauchen_width);
        compute_capital_grid(grid, calibration.grid_coverage, nk, steady_state_labor.k_ss);
    }
    Table table(double fill = 0.0) const { return make_table(nk, calibration.nz, fill); }
    const double* points() const { return grid.points.data(); }
};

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
