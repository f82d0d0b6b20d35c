/*
 * Refines a grid search's choice of next-period capital between grid points, for one current
 * capital and productivity state. The payoff of a candidate is the scaled period payoff plus the
 * discounted expectation of the value table. The search starts from the candidate at a grid point,
 * then repeatedly solves labor at a trial capital, values it and narrows the bracket around it
 * until the tolerance test ends the loop.
 */
#include "labor/refine_choice_labor.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/bracket_interpolation.hpp"
#include "common/model.hpp"
#include "common/refinement_bracket.hpp"
#include "labor/labor_choice.hpp"
#include "labor/utility_labor.hpp"

namespace growth {

namespace {

// Expectation over next states s = 1..nz in increasing order.
double expectation(const Matrix& transition, std::int32_t j, const double* values) {
    // The order of the additions is part of the result, since floating-point sums depend on it.
    double sum = 0.0;
    for (std::int32_t s = 1; s <= transition.nz; ++s) sum = sum + transition(j, s) * values[s - 1];
    return sum;
}

}  // namespace

// l, j and the table's indices count from 1, the raw arrays from 0. l may be at most nk + 1,
// because grid[l - 2] is read for it.
RefinedChoiceLabor refine_choice_labor(const Model& model, std::int32_t l, std::int32_t j, double k,
                                       const Table& value) {
    const double* grid = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const Matrix& transition = model.chain.transition;
    const double z = model.chain.z[static_cast<std::size_t>(j - 1)];
    const std::int32_t nz = value.nz;

    // The starting point is the grid point at which the caller's search last
    // improved; its value is the one that search computed there.
    const std::int32_t m = std::max(l - 1, 1);
    const double p = grid[m - 1];
    const double labor_p = solve_labor(model, p, k, z);
    const double c_p = consumption_with_labor(model, k, z, labor_p, p);
    std::vector<double> column_values(static_cast<std::size_t>(nz));
    for (std::int32_t s = 1; s <= nz; ++s) column_values[s - 1] = value(m, s);
    const double v_p = period_payoff_labor(model, c_p, labor_p) +
                       model.calibration.beta * expectation(transition, j, column_values.data());

    // The bracket spans the starting point's neighbours, cut off at the grid's ends: l = 5 gives
    // points 3 to 5 and n = 3, while l = nk + 1 gives nk - 1 to nk and n = 2.
    const std::int32_t lo = std::max(l - 2, 1);
    const std::int32_t hi = std::min(l, nk);
    const std::int32_t n = hi - lo + 1;
    RefinementBracket r{grid[lo - 1], grid[hi - 1], p, v_p};
    double x = r.a + section_weight_high * (r.b - r.a);
    double labor_x = labor_p;

    for (;;) {
        // Overwrites the starting point's column with one interpolated value per next state at x.
        interpolate_value_columns(grid + (lo - 1), value, lo, n, x, column_values.data());
        labor_x = solve_labor(model, x, k, z);
        double c = consumption_with_labor(model, k, z, labor_x, x);
        // A negative c has no real logarithm or fractional power, so it is replaced before the
        // payoff is formed.
        if (c < 0.0) c = consumption_floor;  // the labor stays as solved
        narrow_bracket(r, x,
                       period_payoff_labor(model, c, labor_x) +
                           model.calibration.beta * expectation(transition, j, column_values.data()));
        // Must follow the narrowing, as the next trial point is placed from the bracket's new
        // ends.
        x = r.a + section_weight_high * (r.b - r.a);
        if (!bracket_search_continues(r.a, r.b, x, bracket_tolerance)) break;
    }
    return RefinedChoiceLabor{x, labor_x, r.v_p};
}

}  // namespace growth
