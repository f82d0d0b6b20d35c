/*
 * Searches between the grid neighbours of candidate l - 1 for a better capital choice. A choice is
 * worth its payoff plus beta times the expected value, interpolated between grid points; each pass
 * values one trial point, and narrow_bracket shrinks the interval until the tolerance ends the
 * search.
 */
#include "apps/vfi_nolabor/refine_choice_nolabor.hpp"

#include <algorithm>
#include <vector>

#include "nolabor/utility_nolabor.hpp"
#include "common/bracket_interpolation.hpp"
#include "common/model.hpp"
#include "common/refinement_bracket.hpp"
#include "nolabor/resources_nolabor.hpp"

namespace growth::vfi_nolabor {

RefinedChoice refine_choice_nolabor(const Model& model, std::int32_t l, std::int32_t j, double k, const Table& value) {
    const double* grid = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const Matrix& transition = model.chain.transition;
    const std::int32_t nz = model.calibration.nz;
    const double beta = model.calibration.beta;
    const double resources = resources_nolabor(model, k, model.chain.z[j - 1]);

    // The best grid point so far; its consumption is positive, so no floor.
    const std::int32_t m = std::max(l - 1, 1);
    const double p = grid[m - 1];
    double sum = 0.0;
    for (std::int32_t s = 1; s <= nz; ++s) sum = sum + transition(j, s) * value(m, s);
    const double v_p = scaled_payoff(model, resources - p) + beta * sum;

    // With l = 5 the bracket spans candidates 3 to 5 around m = 4; with l = 2 it is 1 to 2 with p
    // at its lower end, and l = nk + 1 cuts it to nk - 1 to nk.
    const std::int32_t lo = std::max(l - 2, 1);
    const std::int32_t hi = std::min(l, nk);
    const std::int32_t n = hi - lo + 1;
    RefinementBracket r{grid[lo - 1], grid[hi - 1], p, v_p};
    double x = r.a + section_weight_high * (r.b - r.a);

    std::vector<double> continuation(static_cast<std::size_t>(nz));
    while (true) {
        interpolate_value_columns(grid + (lo - 1), value, lo, n, x, continuation.data());
        double c = resources - x;
        // Only p is known to be affordable; a trial point above it may exceed the resources, and a
        // negative consumption need not have a real power or logarithm.
        if (c < 0.0) c = consumption_floor;
        sum = 0.0;
        for (std::int32_t s = 1; s <= nz; ++s) sum = sum + transition(j, s) * continuation[s - 1];
        narrow_bracket(r, x, scaled_payoff(model, c) + beta * sum);
        x = r.a + section_weight_high * (r.b - r.a);
        if (!bracket_search_continues(r.a, r.b, x, bracket_tolerance)) break;
    }
    // x was moved after the last evaluation, so r.v_p was not computed at this x.
    return {x, r.v_p};
}

}  // namespace growth::vfi_nolabor
