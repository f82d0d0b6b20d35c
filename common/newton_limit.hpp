// The bound on the Newton solves of the programs (the labor choice, the
// capital recovery of the endogenous-grid methods): a solve that has not met
// its step test within newton_step_limit steps never will, and ends the run
// as a loop that cannot converge. From the starts the solves use, Newton's
// method meets the test within a handful of steps; only a step test that the
// rounding of the iterates cannot meet (a newton_tolerance near or below
// their spacing, 1e-15 and below) keeps it going, for ever without the bound.
#pragma once

#include <cstdint>

namespace growth {

inline constexpr std::int32_t newton_step_limit = 100;

// Throws NotConverged (solver_error.hpp) naming the solve, its step count,
// its last step and the tolerance it could not meet.
[[noreturn]] void newton_not_converged(const char* solve, double last_step, double tolerance);

}  // namespace growth
