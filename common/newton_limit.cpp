/*
 * Reports a Newton solve that ran out of steps by throwing NotConverged, with the figures both in
 * the message and as separate arguments.
 */
#include "common/newton_limit.hpp"

#include <cstdio>
#include <string>

#include "common/solver_error.hpp"

namespace growth {

void newton_not_converged(const char* solve, double last_step, double tolerance) {
    char figures[200];
    // Seventeen significant digits identify a double exactly, so a step barely above the tolerance
    // still prints differently.
    std::snprintf(figures, sizeof figures,
                  "last step %.17g, newton_tolerance %.17g; a newton_tolerance the rounding of the iterates cannot "
                  "meet",
                  last_step, tolerance);
    throw NotConverged(std::string(solve) + " stopped without converging after " + std::to_string(newton_step_limit) +
                           " steps: " + figures,
                       solve, newton_step_limit, last_step, tolerance);
}

}  // namespace growth
