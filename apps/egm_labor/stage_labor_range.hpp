// The labor the endogenous-grid stage reads from the labor policy at the
// endogenous capital. Inside the grid it lies between the policy's values,
// which the labor choice keeps in [0.01, 0.95]; at a capital beyond the grid's
// ends the policy is extrapolated along its end segment and can leave that
// range, and outside (0, 1) the powers of labor and leisure in the inverted
// Euler equation and the capital solve have no real value. This happens where
// the grid spans little capital and the policy moves far from the diagonal
// (full depreciation, a small steady state): the capital that leads to the
// grid's first points lies far below them. There the labor is kept to the
// labor choice's range; on the baseline it never leaves it.
#pragma once

#include <cstdint>

#include "common/table.hpp"

namespace growth::egm_labor {

// What the run summary calls the cells so kept.
inline constexpr const char* stage_labor_kept = "endogenous-grid stage: labor read off the grid kept in [0.01, 0.95]";

// Keeps labor[first, last) in [0.01, 0.95] (clip_labor, labor/labor_choice.hpp):
// an entry outside becomes the nearer bound, an entry inside or not a number
// stays as it is. Returns the number of entries changed.
std::int64_t keep_stage_labor_in_range(double* labor, std::int32_t first, std::int32_t last);

// Throws SolverDiverged naming the first cell, in column order, whose labor is
// not strictly between 0 and 1 (or is not a number): its shock state, the
// labor, the endogenous capital it was read at, the grid point it leads to and
// the grid's ends. After keep_stage_labor_in_range only a labor that is not a
// number (read at a capital that is not one) gets there.
void check_stage_labor(const Table& labor, const Table& endo_capital, const double* points, std::int32_t nk);

}  // namespace growth::egm_labor
