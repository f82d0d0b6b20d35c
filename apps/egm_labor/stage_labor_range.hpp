// The labor the endogenous-grid stage reads from the labor policy at the
// inverted capital must lie strictly between 0 and 1: outside, the powers of
// labor and leisure in the inverted Euler equation and the capital solve have
// no real value, and the stage would go on with numbers that are not numbers.
// This happens when the inverted capital lies far outside the grid (the
// inversion searches one unit of capital either side of its target, so on a
// grid much narrower than that, at a small steady-state capital, it can land
// far beyond the grid's ends and the labor policy is extrapolated far).
#pragma once

#include <cstdint>

#include "common/table.hpp"

namespace growth::egm_labor {

// Throws SolverDiverged naming the first cell, in column order, whose labor is
// not strictly between 0 and 1 (or is not a number): its shock state, the
// labor, the inverted capital it was read at, the grid point it leads to and
// the grid's ends.
void check_stage_labor(const Table& labor, const Table& endo_capital, const double* points, std::int32_t nk);

}  // namespace growth::egm_labor
