// The first stage of egm_labor: the endogenous-grid method with labor fixed at
// one level in every state, iterating on the continuation value and working in
// resources, so that no current capital is ever solved for.
#pragma once

#include <cstdint>
#include <vector>

#include "common/capital_grid.hpp"
#include "common/model.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::egm_labor {

// Returns the number of iterations. value: the starting continuation value on entry; on return the value function
// on the grid times 1-beta. Uses grid.step as the finite-difference step and
// prints "Iteration: " n "Tolerance " distance every 100 iterations. Throws
// SolverDiverged if the distance is not a number, as it could then never fall
// to the tolerance.
std::int32_t iterate_egm_fixed_labor(const Model& model, TextSink& console, Table& value, const CapitalGrid& grid,
                                     std::int32_t nk, const std::vector<double>& z, const Matrix& transition,
                                     double labor);

// The literal form: full-scan interpolation and expectations one entry at a time.
// Test oracle.
std::int32_t iterate_egm_fixed_labor_literal(const Model& model, TextSink& console, Table& value,
                                             const CapitalGrid& grid, std::int32_t nk, const std::vector<double>& z,
                                             const Matrix& transition, double labor);

}  // namespace growth::egm_labor
