// A solver whose convergence measure is not a number can never converge: the
// run ends with this error instead of looping forever.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace growth {

struct SolverDiverged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A loop that stopped without converging: at the cap on its iterations, or on
// entering an exact cycle (its table the same, bit for bit, as at an earlier
// iteration, so that it would repeat forever).
struct NotConverged : std::runtime_error {
    NotConverged(const std::string& message, std::string loop_name, std::int64_t iterations_done, double distance,
                 double tolerance_used)
        : std::runtime_error(message),
          loop(std::move(loop_name)),
          iterations(iterations_done),
          last_distance(distance),
          tolerance(tolerance_used) {}
    std::string loop;
    std::int64_t iterations;
    double last_distance;
    double tolerance;
};

}  // namespace growth
