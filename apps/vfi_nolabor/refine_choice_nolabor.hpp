// Refinement of a grid choice of next-period capital between grid points, for
// the model without labor.
#pragma once

#include <cstdint>

#include "common/model.hpp"
#include "common/table.hpp"

namespace growth::vfi_nolabor {

struct RefinedChoice {
    double k_next;  // the last trial point computed (not evaluated)
    double value;   // value of the best point evaluated
};

// l: grid index (1-based) at which the grid search stopped improving, 2 <= l <= nk.
// j: shock index (1-based). k: current capital. value: the table of the
// previous sweep. The grid, the shocks and the transition are the model's.
//
// The bracket search ends when the bracket is narrower than 1e-6, and also when
// the next trial point is not finite or falls on an end of the bracket (which
// happens only with non-finite inputs or at the resolution limit of doubles,
// where the bracket could never shrink further): then the returned capital is
// that last trial point and the value that of the best point evaluated.
RefinedChoice refine_choice_nolabor(const Model& model, std::int32_t l, std::int32_t j, double k, const Table& value);

}  // namespace growth::vfi_nolabor
