// A solver whose convergence measure is not a number can never converge: the
// run ends with this error instead of looping forever.
#pragma once

#include <stdexcept>

namespace growth {

struct SolverDiverged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace growth
